#include "formats/psd/psddecoder.h"

#include <atomic>
#include <cstring>
#include <string>

#include <magick/MagickCore.h>

#include "formats/metadata/tcexiv.h"
#include "zel/pixelformat.h"
#include "zel/zelfile.h"
#include "zel/zelthread.h"

static_assert(MAGICKCORE_QUANTUM_DEPTH == 16, "16-bit rows are the library's quanta as they are");

// One decoded document: the composite image alone (the layers are dropped after reading).
struct PsdDocument
{
    Image* image = nullptr;
    ~PsdDocument()
    {
        if (image) DestroyImageList(image);
    }
};

namespace
{

std::atomic<uint64_t> s_libraryReads{0};

// The last document read, by the name and length of its file. A document that failed to read
// is remembered too (with no image), so that it is not read again for every header call.
struct DocumentCache
{
    ZelThreadLock lock{"PsdDocumentCache"};
    bool libraryReady = false;
    std::string name;
    int64_t length = -1;
    std::shared_ptr<const PsdDocument> document;

    ~DocumentCache()
    {
        document.reset();
        if (libraryReady) MagickCoreTerminus();
    }
};

DocumentCache& Cache()
{
    static DocumentCache cache;
    return cache;
}

uint16_t Get16(const uint8_t* p)
{
    return uint16_t((p[0] << 8) | p[1]);
}

uint32_t Get32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// Little CMS colour spaces of the formats delivered.
constexpr uint32_t kSpaceRgb = 0x40000, kSpaceLab = 0xA0000, kSpaceCmyk = 0x60000;

// Decodes the mapped bytes. The coder is named explicitly and the library is given no file
// name, so that nothing in a name is ever read as the library's own syntax (a format prefix, a
// frame selection in brackets).
std::shared_ptr<const PsdDocument> ReadDocument(const uint8_t* bytes, size_t size)
{
    auto document = std::make_shared<PsdDocument>();
    ImageInfo* info = AcquireImageInfo();
    ExceptionInfo* exception = AcquireExceptionInfo();
    if (!info || !exception)
    {
        if (info) DestroyImageInfo(info);
        if (exception) DestroyExceptionInfo(exception);
        return document;
    }
    CopyMagickString(info->magick, "PSD", MaxTextExtent);
    info->filename[0] = '\0';
    // Only the composite: the coder then skips decoding the layers.
    info->scene = 0;
    info->number_scenes = 1;
    ++s_libraryReads;
    Image* images = BlobToImage(info, bytes, size, exception);
    if (images)
    {
        Image* rest = SplitImageList(images);
        if (rest) DestroyImageList(rest);
        document->image = images;
    }
    DestroyExceptionInfo(exception);
    DestroyImageInfo(info);
    return document;
}

} // namespace

uint64_t PsdDecoder::GetLibraryReadCount()
{
    return s_libraryReads.load();
}

PsdDecoder::~PsdDecoder() = default;

bool PsdDecoder::ParseHeader(const uint8_t* bytes, uint64_t size, Header& header)
{
    if (size < 26 || std::memcmp(bytes, "8BPS", 4) != 0) return false;
    header.version = Get16(bytes + 4);
    header.channels = Get16(bytes + 12);
    header.height = Get32(bytes + 14);
    header.width = Get32(bytes + 18);
    header.depth = Get16(bytes + 22);
    header.mode = Get16(bytes + 24);
    return true;
}

bool PsdDecoder::ReadHeader(int mode)
{
    if (!file) return false;
    if (mode == 0)
    {
        uint8_t head[4];
        if (file->Read(head, 4) != 4) return ReportError("File truncated");
        return std::memcmp(head, "8BPS", 4) == 0 || ReportError("Unknown header");
    }
    document.reset();

    const int64_t length = file->Length();
    if (length < 26) return ReportError("File truncated");
    const uint8_t* bytes = file->Map(1);
    if (!bytes)
    {
        file->Unmap();
        return ReportError("File read error");
    }
    Header header;
    if (!ParseHeader(bytes, uint64_t(length), header))
    {
        file->Unmap();
        return ReportError("Unknown header");
    }
    // The colour model, depth and channel count from the file's own header: a document this
    // codec cannot deliver is refused before the library decodes it.
    switch (header.mode)
    {
    case 3:
        colourChannels = 3, cmyk = false;
        break;
    case 9:
        colourChannels = 3, cmyk = false;
        break;
    case 4:
        colourChannels = 4, cmyk = true;
        break;
    default:
        file->Unmap();
        return ReportError("Unknown image type"); // gray, bitmap, indexed, duotone, multichannel
    }
    if ((header.depth != 8 && header.depth != 16 && header.depth != 32) ||
        (header.channels != colourChannels && header.channels != colourChannels + 1) ||
        (header.version != 1 && header.version != 2))
    {
        file->Unmap();
        return ReportError("Unknown image type");
    }
    // The library's pixel cache holds every pixel as a 16-bit quad, plus black for CMYK.
    const uint64_t pixelBytes = sizeof(PixelPacket) + (cmyk ? sizeof(IndexPacket) : 0);
    if (!IsWithinPixelLimit(header.width, header.height))
    {
        file->Unmap();
        return ReportError("Unknown image type");
    }
    if (!FitsMemoryBudget(uint64_t(header.width) * header.height * pixelBytes))
    {
        file->Unmap();
        return false;
    }

    const wxString wxName = file->GetName();
    const std::string name(wxName.utf8_str().data());
    {
        DocumentCache& cache = Cache();
        ZEL_LOCK_SCOPE(cache.lock);
        if (!cache.libraryReady)
        {
            MagickCoreGenesis(nullptr, MagickFalse); // no signal handlers of the library's own
            cache.libraryReady = true;
        }
        // A file without a name (a memory file) is never matched against the cache: two of
        // them of the same length need not hold the same document.
        if (name.empty())
            document = ReadDocument(bytes, size_t(length));
        else
        {
            if (cache.name != name || cache.length != length)
            {
                cache.document.reset();
                cache.document = ReadDocument(bytes, size_t(length));
                cache.name = name;
                cache.length = length;
            }
            document = cache.document;
        }
    }
    file->Unmap();
    if (!document || !document->image)
    {
        document.reset();
        return false;
    }
    const Image* image = document->image;
    uint32_t space = 0;
    switch (image->colorspace)
    {
    case RGBColorspace:
    case scRGBColorspace:
    case sRGBColorspace:
        space = header.mode == 3 ? kSpaceRgb : 0;
        break;
    case LabColorspace:
        space = header.mode == 9 ? kSpaceLab : 0;
        break;
    case CMYKColorspace:
        space = header.mode == 4 ? kSpaceCmyk : 0;
        break;
    default:
        break;
    }
    if (space == 0 || image->columns != header.width || image->rows != header.height)
    {
        document.reset();
        return ReportError("Unknown image type");
    }
    // One extra channel is transparency only when the document says so (the library then
    // reads it as its opacity); in a flat document it is a saved selection, which is left out.
    alpha = header.channels == colourChannels + 1 && image->matte != MagickFalse;
    // 32-bit documents come from the library's 16-bit quanta: they are delivered at 16 bits.
    const uint32_t bytesPerChannel = header.depth == 8 ? 1 : 2;
    const uint32_t word = space + uint32_t(colourChannels) * 8 + bytesPerChannel + (alpha ? 128u : 0u);
    SetSizeAndFormat(int(header.width), int(header.height), PixelFormat(int(word)));
    if (image->x_resolution > 0 && image->y_resolution > 0)
        SetResolution(8, 8, image->x_resolution, image->y_resolution);

    const StringInfo* profile = GetImageProfile(image, "icc");
    if (profile && GetStringInfoLength(profile) > 0 && GetStringInfoLength(profile) <= 0xFFFFFFFFu)
        imageInfo->SetIccProfile(GetStringInfoDatum(profile), uint32_t(GetStringInfoLength(profile)),
                                 "ICC Profile");

    if (mode >= 2)
    {
        tcMetadata* metadata = CreateMetadata();
        if (metadata && metadata->Read(file))
            imageInfo->SetMetadata(metadata);
        else
            delete metadata;
    }
    return true;
}

bool PsdDecoder::ReadNativeRow(uint32_t row, ImageRow& out)
{
    if (!document || !document->image || !imageInfo || row >= uint32_t(imageInfo->height)) return false;
    const Image* image = document->image;
    const size_t width = size_t(imageInfo->width);
    const int channels = colourChannels + (alpha ? 1 : 0);
    const bool wide = imageInfo->pixelFormat.GetBitsPerChannel() == 16;
    if (out.GetWidth() != int(width) || !out.GetData() ||
        out.GetByteCount() < width * size_t(channels) * (wide ? 2 : 1))
        return false;

    // A view of its own per read: the document may be shared by decoders on several threads.
    ExceptionInfo* exception = AcquireExceptionInfo();
    CacheView* view = exception ? AcquireVirtualCacheView(image, exception) : nullptr;
    bool ok = false;
    if (view)
    {
        const PixelPacket* pixels = GetCacheViewVirtualPixels(view, 0, ssize_t(row), width, 1, exception);
        const IndexPacket* black = pixels && cmyk ? GetCacheViewVirtualIndexQueue(view) : nullptr;
        // Every pixel written below comes from the one row of width pixels the library
        // returned; nothing past it is read.
        if (pixels && (!cmyk || black))
        {
            uint8_t* dst8 = out.GetData();
            uint16_t* dst16 = reinterpret_cast<uint16_t*>(out.GetData());
            for (size_t x = 0; x < width; ++x)
            {
                Quantum values[5];
                int n = 0;
                values[n++] = pixels[x].red;
                values[n++] = pixels[x].green;
                values[n++] = pixels[x].blue;
                if (cmyk) values[n++] = black[x];
                if (alpha) values[n++] = Quantum(QuantumRange - pixels[x].opacity);
                for (int c = 0; c < n; ++c)
                {
                    if (wide)
                        *dst16++ = uint16_t(values[c]);
                    else
                        *dst8++ = ScaleQuantumToChar(values[c]);
                }
            }
            ok = true;
        }
        DestroyCacheView(view);
    }
    if (exception) DestroyExceptionInfo(exception);
    return ok;
}
