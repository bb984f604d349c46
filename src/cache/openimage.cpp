/*
 * Opens a source image by choosing a decoder, checking the header against the limits, allocating
 * the target and then filling it. PrepareOpen does everything up to the first row, and two paths
 * build on it. DoOpen reads all rows on the calling thread under the progress display, while
 * OpenSourcePixels hands decoder, row, image and file to a SourcePixels that reads later. The
 * ImageOpener carries these pieces between the steps, and whoever takes one out sets its pointer
 * to null so that it is freed once.
 */
#include "src/cache/openimage.h"

#include "formats/codecregistry.h"
#include "formats/formatdecoder.h"
#include "libs/apputil/imagebytesize.h"
#include "libs/i18n/translate.h"
#include "libs/units/numbertext.h"
#include "src/cache/lineimage.h"
#include "src/cache/openprogress.h"
#include "src/cache/sourcepixels.h"
#include "zel/zelfile.h"
#include "zel/zelimage.h"
#include "zel/zellog.h"

namespace
{

const char* const kSource = "src/cache/openimage";

// The row goes first, since it may hold a palette pointer taken from the decoder's info. The
// images are left alone, so a caller can still take them afterwards.
void ClearOpener(ImageOpener& opener)
{
    delete opener.row;
    opener.row = nullptr;
    CloseAndDeleteDecoder(&opener.decoder);
}

} // namespace

bool PrepareOpen(ImageOpener& opener, ZelFile* file, bool whole)
{
    ClearOpener(opener);
    // Images of an earlier read are only forgotten here, not deleted, so their owner must have
    // taken them before the opener is used again.
    opener.image = nullptr;
    opener.lineImage = nullptr;

    if (!opener.formatName.empty())
    {
        // Kept in a named buffer because data() points into it and must stay valid during the
        // lookup.
        const wxScopedCharBuffer narrow = opener.formatName.utf8_str();
        FormatCodec* codec = FindCodecByExtension(narrow.data());
        opener.decoder = codec ? CreateDecoderForFile(codec, file) : nullptr;
    }
    else
        opener.decoder = DetectDecoder(file);
    if (!opener.decoder)
    {
        OV_LOG(wxLOG_Error, kSource, "_DoOpen", Translate(L"Unrecognized file format"));
        return false;
    }
    if (!opener.decoder->Open()) return false;

    const tc::ImageInfo& info = *opener.decoder->GetImageInfo();
    const PixelFormat decoderFormat = info.GetPixelFormat();
    // Paletted sources are stored as Rgb24, so size, limits and allocation below follow the target
    // format and not the decoder's.
    const PixelFormat target = decoderFormat.IsPaletted() ? PixelFormat(kPixelRgb24) : decoderFormat;
    const int32_t width = info.GetWidth(), height = info.GetHeight();
    // Rounded up to whole bytes in 64 bits: 10 pixels of 1 bit give (10 + 7) / 8 = 2 bytes.
    const uint64_t rowBytes = (static_cast<uint64_t>(width) * target.GetBitsPerPixel() + 7) / 8;

    // Both stores hold every row, so the same limits guard both: a header's claim is held
    // against the pixel limit and the memory the program may use before anything is taken.
    const uint64_t needed = rowBytes * static_cast<uint64_t>(height > 0 ? height : 0);
    if (!FormatDecoder::IsWithinPixelLimit(width, height))
    {
        OV_LOG(wxLOG_Error, kSource, "_DoOpen",
               wxString::Format(Translate(L"The image of %u x %u pixels is larger than the %llu pixels an image "
                                          L"may have."),
                                static_cast<unsigned>(width), static_cast<unsigned>(height),
                                static_cast<unsigned long long>(FormatDecoder::GetPixelLimit())));
        return false;
    }
    if (needed > FormatDecoder::GetMemoryBudget())
    {
        OV_LOG(wxLOG_Error, kSource, "_DoOpen", wxString::FromUTF8(FormatDecoder::DescribeMemoryNeed(needed)));
        return false;
    }
    uint8_t* firstRow = nullptr;
    if (whole)
    {
        // The stride is a signed 32-bit field.
        if (width > 0 && height > 0 && rowBytes <= 0x7FFFFFFFull)
            opener.image = ZelImage::New(width, height, target, static_cast<int>(rowBytes));
        // An image object without pixel data counts as a failed allocation and takes the same path
        // as a null one.
        if (opener.image && !opener.image->data)
        {
            delete opener.image;
            opener.image = nullptr;
        }
        if (opener.image) firstRow = opener.image->data;
    }
    else
    {
        opener.lineImage = LineImage::Create(width, height, target);
        if (opener.lineImage) firstRow = opener.lineImage->GetPixelPtr(0, 0);
    }
    // Null here covers a refused stride as well as a failed allocation, for either kind of store.
    if (!firstRow)
    {
        OV_LOG(wxLOG_Error, kSource, "_DoOpen",
               wxString::Format(Translate(L"Out of memory (allocating %s%s, %u x %u pixels)"),
                                FormatByteSize(ImageByteSize(width, height, target)),
                                whole ? wxString() : wxString(" of lines"), static_cast<unsigned>(width),
                                static_cast<unsigned>(height)));
        return false;
    }

    // The palette is passed only for a paletted decoder, whose pixels differ in format from the
    // target row.
    opener.row =
        new ImageRow(width, target, firstRow, decoderFormat.IsPaletted() ? info.GetPalette() : nullptr);
    return true;
}

bool DoOpen(ImageOpener& opener, ZelFile* file, bool whole)
{
    // On failure the decoder may still be in the opener; the caller releases it with ClearOpener.
    if (!PrepareOpen(opener, file, whole)) return false;
    const int32_t height = whole ? int32_t(opener.image->height) : opener.lineImage->GetHeight();
    BeginOpenProgress(Translate(L"Opening image..."), kOpenProgressCanAbort);
    bool ok = true;
    for (int32_t i = 0; i < height && ok; ++i)
    {
        uint8_t* rowData = whole ? opener.image->Row(i) : opener.lineImage->GetPixelPtr(0, i);
        opener.row->SetData(rowData);
        // Progress is reported before the row is read, so a cancel skips that row. With 4 rows the
        // calls pass 0.25, 0.5, 0.75 and 1.
        if (UpdateOpenProgress(static_cast<float>(i + 1) / static_cast<float>(height)) == 0)
            ok = false;
        else if (!opener.decoder->ReadNextRow(*opener.row))
            ok = false;
    }
    EndOpenProgress();
    if (!ok)
    {
        // A partly read image is never handed out. One of the two pointers is null, which delete
        // accepts.
        delete opener.image;
        opener.image = nullptr;
        delete opener.lineImage;
        opener.lineImage = nullptr;
    }
    return ok;
}

namespace
{

// One read with the decoder and row released; the opener keeps the image that was read.
ImageOpener OpenAndRelease(ZelFile* file, const wxString& formatName, bool whole)
{
    ImageOpener opener;
    opener.formatName = formatName;
    // The result can be ignored: a read that breaks off midway leaves both image pointers null,
    // and the callers return those.
    DoOpen(opener, file, whole);
    ClearOpener(opener);
    return opener;
}

} // namespace

ZelImage* OpenImageFile(ZelFile* file, const wxString& formatName)
{
    return OpenAndRelease(file, formatName, true).image;
}

LineImage* OpenLineImageFile(ZelFile* file, const wxString& formatName)
{
    return OpenAndRelease(file, formatName, false).lineImage;
}

std::shared_ptr<SourcePixels> OpenSourcePixels(ZelFile* file, const wxString& formatName, const wxString& name,
                                               bool whole)
{
    if (!file) return nullptr;
    ImageOpener opener;
    opener.formatName = formatName;
    if (!PrepareOpen(opener, file, whole))
    {
        // The decoder was created on this file, so it is released before the file is closed.
        ClearOpener(opener);
        file->Close();
        return nullptr;
    }
    // The new object deletes the image in its destructor, hence the opener's pointers are cleared
    // next. The false marks the rows as not yet decoded.
    auto pixels = std::make_shared<SourcePixels>(opener.image, opener.lineImage, false);
    opener.image = nullptr;
    opener.lineImage = nullptr;
    // Moves decoder and row out of the opener and takes over the file. No row is read yet: the
    // decode begins in EnsureDecoding, which WaitForRows calls when rows are missing.
    pixels->StartDecoding(opener, file, name);
    return pixels;
}
