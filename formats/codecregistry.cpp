/*
 * Keeps the codecs in one list and answers questions about them by walking it in registration
 * order, so the first match wins nearly everywhere. What a codec can do is found by asking it for
 * a decoder or encoder and seeing whether one comes back. Detection lets each non-internal codec
 * probe the file; LoadImageFromFile and ReadImageInfo build on it. The three save-filter functions
 * number codecs by the same test, so an index from one fits the others. The list has no lock.
 */
#include "formats/codecregistry.h"

#include <wx/filename.h>

#include "formats/metadata/tcexiv.h"
#include "zel/ptrlist.h"
#include "zel/memfile.h"
#include "zel/zelimage.h"

// Destroyed at exit without deleting its codecs: UnregisterAllCodecs does that first.
static DynList<FormatCodec> s_codecs;

void RegisterCodec(CodecFactory factory)
{
    if (!factory) return;
    FormatCodec* codec = factory();
    // Null never enters the list, so the loops below use its entries without a test.
    if (codec) s_codecs.Add(codec);
}

void UnregisterAllCodecs()
{
    while (s_codecs.Count() > 0)
        s_codecs.DeleteLast();
    s_codecs.Clear();
    ShutdownMetadataBridge();
}

uint32_t GetCodecCount()
{
    return static_cast<uint32_t>(s_codecs.Count());
}

FormatCodec* GetCodec(uint32_t index)
{
    return index < s_codecs.Count() ? s_codecs[index] : nullptr;
}

Strings GetCodecExtensions(const FormatCodec& codec)
{
    Strings list;
    // The scan below points into this string, so it must live until the loop ends.
    String all = codec.GetExtensions();
    const char* p = all.c_str();
    for (;;)
    {
        const char* end = p;
        while (*end && *end != ';')
            ++end;
        list.Add(String(p, static_cast<int>(end - p)).c_str());
        // A trailing ";" adds no empty entry: "tif;tiff;" gives two. At least one entry is added
        // in every case, which lets the filter functions take entry 0.
        if (!*end || !end[1]) break;
        p = end + 1;
    }
    return list;
}

FormatCodec* FindCodecByExtension(const char* text)
{
    if (!text) return nullptr;
    for (uint64_t i = 0; i < s_codecs.Count(); ++i)
    {
        Strings exts = GetCodecExtensions(*s_codecs[i]);
        if (exts.Find(text, 0, false) >= 0) return s_codecs[i];
    }
    return nullptr;
}

FormatDecoder* CreateDecoderForFile(FormatCodec* codec, ZelFile* file)
{
    if (!codec) return nullptr;
    FormatDecoder* decoder = codec->CreateDecoder();
    if (decoder) decoder->Attach(file);
    return decoder;
}

FormatEncoder* CreateEncoderForExtension(const char* key)
{
    FormatCodec* codec = FindCodecByExtension(key);
    return codec ? codec->CreateEncoder() : nullptr;
}

// Makes an encoder and throws it away; a codec that returns null from CreateEncoder counts as
// read-only.
bool CodecCanWrite(const FormatCodec& codec)
{
    FormatEncoder* encoder = codec.CreateEncoder();
    bool can = encoder != nullptr;
    DeleteFormat(&encoder);
    return can;
}

bool CodecCanRead(const FormatCodec& codec)
{
    FormatDecoder* decoder = codec.CreateDecoder();
    bool can = decoder != nullptr;
    DeleteFormat(&decoder);
    return can;
}

// An unknown extension and a codec without an encoder both give false.
bool FormatSupportsLargeImages(const String& key)
{
    FormatEncoder* encoder = CreateEncoderForExtension(key.c_str());
    if (!encoder) return false;
    bool large = encoder->SupportsLargeImages();
    DeleteFormat(&encoder);
    return large;
}

static bool ListsExtension(const FormatCodec& codec, const char* ext)
{
    return GetCodecExtensions(codec).Find(ext, 0, false) >= 0;
}

FormatCodec* DetectCodec(ZelFile* file)
{
    if (!file || s_codecs.Count() == 0) return nullptr;
    int64_t position = file->Tell();
    FormatCodec* matches[2] = {nullptr, nullptr};
    int found = 0;
    // Stops at the second match, which is as many as the array holds and as the tie-break below
    // looks at. Codecs registered later are then not probed.
    for (uint64_t i = 0; i < s_codecs.Count() && found < 2; ++i)
    {
        FormatCodec* codec = s_codecs[i];
        // Internal codecs are left out of detection, though FindCodecByExtension still finds them.
        if (codec->IsInternal()) continue;
        FormatDecoder* decoder = CreateDecoderForFile(codec, file);
        if (!decoder) continue;
        if (decoder->Probe()) matches[found++] = codec;
        DeleteFormat(&decoder);
    }
    // The first match wins by default. The tie-break works only while the codec listing "dng" is
    // registered before the one listing "tif".
    FormatCodec* result = matches[0];
    if (found == 2 && ListsExtension(*matches[0], "dng") && ListsExtension(*matches[1], "tif"))
    {
        // Camera raw and TIFF both accept a TIFF-structured file: the name decides.
        wxString ext = wxFileName(file->GetName()).GetExt();
        // A file without an extension, or with one the TIFF codec lists, goes to TIFF; any other
        // name stays with the camera raw codec.
        if (ext.empty() || ListsExtension(*matches[1], WxStringToCString(ext))) result = matches[1];
    }
    // Probing reads from the file, so the caller's position is put back here.
    file->Seek(position, 0);
    return result;
}

// The decoders used for probing are already deleted, so the winner gets a new one, which the
// caller must delete.
FormatDecoder* DetectDecoder(ZelFile* file)
{
    FormatCodec* codec = DetectCodec(file);
    return codec ? CreateDecoderForFile(codec, file) : nullptr;
}

bool ReadImageInfo(ZelFile* file, tc::ImageInfo& out, int mode, const String& formatName)
{
    if (!file) return false;
    FormatDecoder* decoder = nullptr;
    if (!formatName.IsEmpty())
    {
        FormatCodec* codec = FindCodecByExtension(formatName.c_str());
        // A named format that no codec lists fails here; detection by content is not tried
        // instead.
        if (!codec) return false;
        decoder = CreateDecoderForFile(codec, file);
    }
    else
        decoder = DetectDecoder(file);
    if (!decoder) return false;
    // Starts from an empty description, so nothing set earlier can show up in the result.
    delete decoder->imageInfo;
    decoder->imageInfo = new tc::ImageInfo();
    int64_t position = file->Tell();
    bool ok = decoder->ReadHeader(mode);
    // Copied before the decoder is deleted; on failure the caller's structure stays as it was.
    if (ok) out = *decoder->imageInfo;
    decoder->Close();
    delete decoder;
    file->Seek(position, 0);
    return ok;
}

// Rows: the source's colour model, columns: the candidate's (1 paletted .. 8 Lab).
static const uint8_t kModelCost[8][8] = {
    {9, 3, 4, 0, 0, 1, 5, 8}, // paletted
    {9, 0, 1, 2, 2, 3, 5, 8}, // gray
    {9, 2, 0, 3, 3, 1, 5, 8}, // gray + alpha
    {9, 4, 5, 0, 0, 1, 3, 8}, // RGB
    {9, 4, 5, 0, 0, 2, 3, 8}, // BGR
    {9, 5, 4, 1, 2, 0, 3, 8}, // RGB + alpha
    {9, 4, 5, 1, 3, 2, 0, 8}, // CMYK
    {9, 5, 6, 1, 2, 3, 4, 0}, // Lab
};

// Builds one number from three ranks: colour model first, then extra channels, then depth. From
// 8-bit RGB, 8-bit RGB + alpha costs 1 * 65536 + 256 = 65792 and 8-bit gray 4 * 65536 = 262144, so
// the alpha format is chosen.
uint32_t PixelFormatCost(const PixelFormat& source, const PixelFormat& candidate)
{
    int src = source.GetColourModel(true);
    int cand = candidate.GetColourModel(true);
    // A model outside 1 to 8 has no table entry and costs more than any pair in the table.
    uint32_t modelCost =
        (src >= 1 && src <= 8 && cand >= 1 && cand <= 8) ? kModelCost[src - 1][cand - 1] : 999;
    int32_t depth = int32_t(candidate.GetBitsPerChannel()) - int32_t(source.GetBitsPerChannel());
    // Losing depth costs more than gaining it: 8 to 16 bits costs 8, 16 to 8 bits costs 256 - 8 =
    // 248.
    uint32_t depthCost = depth >= 0 ? uint32_t(depth) : uint32_t(256 + depth);
    int32_t srcExtra = int32_t(source.GetChannelCount()) - int32_t(source.GetColourChannelCount());
    int32_t candExtra = int32_t(candidate.GetChannelCount()) - int32_t(candidate.GetColourChannelCount());
    int32_t extra = candExtra - srcExtra;
    // One channel too many costs 256, one lost costs 65536 - 256 = 65280. With a depth cost of at
    // most 255 the sum stays below one step of the colour model.
    uint32_t alphaCost = extra >= 0 ? uint32_t(256 * extra) : uint32_t(65536 + 256 * extra);
    return modelCost * 65536u + alphaCost + depthCost;
}

PixelFormat FindBestPixelFormat(const PixelFormat* list, uint32_t count, const PixelFormat& source)
{
    if (!list || count == 0) return source;
    // A single entry of 0 puts no limit on the format, so the source is kept.
    if (count == 1 && list[0] == 0) return source;
    // Exact matches must be looked for first. The cost table cannot find them: a paletted source
    // costs 9 against itself, and RGB against BGR costs 0, so a BGR entry listed earlier would win
    // over RGB.
    for (uint32_t i = 0; i < count; ++i)
        if (list[i] == source) return list[i];
    uint32_t best = 0;
    uint32_t bestCost = PixelFormatCost(source, list[0]);
    for (uint32_t i = 1; i < count; ++i)
    {
        uint32_t cost = PixelFormatCost(source, list[i]);
        // Strictly less, so between equal costs the earlier entry of the list is kept.
        if (cost < bestCost)
        {
            bestCost = cost;
            best = i;
        }
    }
    return list[best];
}

// BuildSaveFileFilter, GetSaveFilterExtension and GetSaveFilterIndex must all use this test, or
// their positions would no longer agree.
static bool IsSaveFilterCodec(const FormatCodec& codec)
{
    return !codec.IsInternal() && CodecCanWrite(codec);
}

wxString BuildSaveFileFilter(bool withPatterns)
{
    wxString filter;
    for (uint64_t i = 0; i < s_codecs.Count(); ++i)
    {
        const FormatCodec& codec = *s_codecs[i];
        if (!IsSaveFilterCodec(codec)) continue;
        Strings exts = GetCodecExtensions(codec);
        wxString patterns;
        for (uint64_t k = 0; k < exts.Count(); ++k)
        {
            if (k) patterns += ";";
            patterns += wxString("*.") + wxString(exts[k].c_str());
        }
        wxString entry = wxString(codec.GetDescription().c_str());
        if (withPatterns) entry += " (" + patterns + ")";
        entry += "|" + patterns;
        // With several extensions the first pattern is repeated at the end: "jpg;jpeg" gives
        // "*.jpg;*.jpeg;*.jpg".
        if (exts.Count() > 1) entry += wxString(";*.") + wxString(exts[0].c_str());
        if (!filter.empty()) filter += "|";
        filter += entry;
    }
    return filter;
}

String GetSaveFilterExtension(int index)
{
    int n = 0;
    for (uint64_t i = 0; i < s_codecs.Count(); ++i)
    {
        if (!IsSaveFilterCodec(*s_codecs[i])) continue;
        // Counts only the codecs shown in the filter, from 0.
        if (n++ == index) return String(GetCodecExtensions(*s_codecs[i])[0].c_str());
    }
    if (s_codecs.Count() == 0) return String();
    // An index outside the filter falls back to the first registered codec, even if that one is
    // internal or cannot write.
    return String(GetCodecExtensions(*s_codecs[0])[0].c_str());
}

int GetSaveFilterIndex(const String& extension)
{
    int n = 0;
    for (uint64_t i = 0; i < s_codecs.Count(); ++i)
    {
        if (!IsSaveFilterCodec(*s_codecs[i])) continue;
        if (ListsExtension(*s_codecs[i], extension.c_str())) return n;
        // Reached only for codecs in the filter, so n stays the position of the entry in the
        // dialog.
        ++n;
    }
    return -1;
}

ZelImage* LoadImageFromFile(ZelFile* file, const PixelFormat& format)
{
    FormatDecoder* decoder = DetectDecoder(file);
    if (!decoder) return nullptr;
    if (!decoder->Open())
    {
        DeleteFormat(&decoder);
        return nullptr;
    }
    // Refers to data held by the decoder, so it must not be used once the decoder is deleted.
    const tc::ImageInfo& info = *decoder->GetImageInfo();
    PixelFormat target = (format == kPixelNone) ? info.GetPixelFormat() : format;
    // Rows are packed without padding. The 64-bit product is checked against the int range below,
    // because ZelImage::New takes the stride as an int.
    uint64_t stride = uint64_t(target.GetBytesPerPixel()) * uint64_t(info.width);
    ZelImage* image = nullptr;
    // The whole image is held at once, so it obeys the same limits as a decoder's buffer.
    if (stride > 0 && stride <= 0x7FFFFFFFu && FormatDecoder::IsWithinPixelLimit(info.width, info.height) &&
        decoder->FitsMemoryBudget(stride * uint64_t(info.height)))
        image = ZelImage::New(info.width, info.height, target, static_cast<int>(stride));
    if (!image)
    {
        CloseAndDeleteDecoder(&decoder);
        return nullptr;
    }
    ImageRow* row = new ImageRow(info.width, target, image->data, info.palette);
    bool complete = true;
    for (int y = 0; y < info.height && complete; ++y)
    {
        // Points the one row object at line y of the image, so the decoder writes straight into
        // it. The offset is taken in 64 bits, since y * stride can pass 2 GB.
        row->SetData(static_cast<uint8_t*>(image->data) + int64_t(y) * image->stride);
        complete = decoder->ReadNextRow(*row);
    }
    CloseAndDeleteDecoder(&decoder);
    delete row;
    // The rows after a failed one were never read: an image with them would be made up.
    if (!complete)
    {
        delete image;
        image = nullptr;
    }
    return image;
}

ZelImage* LoadImageFromMemory(const void* data, int size, const PixelFormat& format)
{
    if (!data || size <= 0) return nullptr;
    ZelFile* file = MemFile::CreateReadOnly(data, static_cast<uint32_t>(size));
    if (!file) return nullptr;
    ZelImage* image = LoadImageFromFile(file, format);
    // Closed whether or not loading worked; LoadImageFromFile has deleted its decoder by then.
    file->Close();
    return image;
}

const char* WxStringToCString(const wxString& text)
{
    return text.c_str().AsChar();
}
