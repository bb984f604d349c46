#include "formats/raw/rawdecoder.h"

#include <cstring>
#include <memory>

#include <exiv2/exiv2.hpp>
#include <libraw/libraw.h>

#include "formats/metadata/tcexiv.h"
#include "zel/pixelformat.h"
#include "zel/zelfile.h"

namespace
{

// The library prints damaged-data notes to the standard error by default; the result codes
// say all the decoder needs.
void QuietDataError(void*, const char*, const int) {}

// The library's codes: 0 or a non-fatal negative code is success, except "unsupported file".
bool Succeeded(int code)
{
    return code == 0 || (code < 0 && code >= -100000 && code != LIBRAW_FILE_UNSUPPORTED);
}

} // namespace

struct RawDecoder::Library
{
    LibRaw processor{LIBRAW_OPTIONS_NONE};
    libraw_processed_image_t* developed = nullptr;
    // What a decoder sets for its development goes back to this before the next file.
    const libraw_output_params_t defaults = processor.imgdata.params;
    ~Library() { ClearDeveloped(); }
    void ClearDeveloped()
    {
        if (developed) LibRaw::dcraw_clear_mem(developed);
        developed = nullptr;
    }

    // A processor is three quarters of a megabyte that the library clears when it is made, and
    // every detection of a file's format probes for a raw file; the one a decoder lets go is kept,
    // emptied, for the thread's next file instead of being freed and made again.
    static Library* Take()
    {
        std::unique_ptr<Library>& spare = Spare();
        return spare ? spare.release() : new Library();
    }
    static void Give(Library* library)
    {
        if (!library) return;
        library->ClearDeveloped();
        library->processor.recycle();
        library->processor.imgdata.params = library->defaults;
        std::unique_ptr<Library>& spare = Spare();
        if (spare)
            delete library;
        else
            spare.reset(library);
    }

private:
    static std::unique_ptr<Library>& Spare()
    {
        thread_local std::unique_ptr<Library> spare;
        return spare;
    }
};

RawDecoder::~RawDecoder()
{
    Release();
}

void RawDecoder::Release()
{
    Library::Give(library);
    library = nullptr;
    if (mappedFile) mappedFile->Unmap();
    mappedFile = nullptr;
    failed = false;
}

void RawDecoder::CloseFormat(bool)
{
    Release();
}

void RawDecoder::RemoveOrientation(tcMetadata& metadata)
{
    Exiv2::ExifData* exif = nullptr;
    Exiv2::XmpData* xmp = nullptr;
    metadata.GetMetadata(&exif, nullptr, &xmp);
    if (exif)
    {
        // In every image directory (DNG files carry it in their sub-images too); maker-note
        // tags that share the number have other names and stay.
        for (auto it = exif->begin(); it != exif->end();)
        {
            if (it->tag() == 0x0112 && it->tagName() == "Orientation")
                it = exif->erase(it);
            else
                ++it;
        }
    }
    if (xmp)
    {
        auto it = xmp->findKey(Exiv2::XmpKey("Xmp.tiff.Orientation"));
        if (it != xmp->end()) xmp->erase(it);
    }
}

bool RawDecoder::ReadHeader(int mode)
{
    if (!file) return false;
    Release();
    const int64_t length = file->Length();
    if (length <= 0) return false;
    uint8_t* bytes = file->Map(1);
    mappedFile = file; // a failed mapping is released like a good one
    if (!bytes) return false;
    try
    {
        library = Library::Take();
        LibRaw* processor = &library->processor;
        processor->set_dataerror_handler(QuietDataError, nullptr);
        if (!Succeeded(processor->open_buffer(bytes, size_t(length))))
        {
            Release();
            return false;
        }
        if (mode == 0) return true;
        int width = 0, height = 0, colours = 0, bits = 0;
        processor->get_mem_image_format(&width, &height, &colours, &bits);
        if (!IsWithinPixelLimit(width, height))
        {
            Release();
            return ReportError("Unknown image type");
        }
        // The size as delivered: turned upright when the camera was held on its side.
        SetSizeAndFormat(width, height, PixelFormat(kPixelBgr48));
    }
    catch (...)
    {
        Release();
        return false;
    }
    if (mode == 1) return true;

    tcMetadata* metadata = CreateMetadata();
    if (metadata && metadata->Read(file))
    {
        RemoveOrientation(*metadata);
        imageInfo->SetMetadata(metadata);
    }
    else
        delete metadata;
    return true;
}

bool RawDecoder::Develop()
{
    if (!library || failed) return false;
    failed = true;
    LibRaw* processor = &library->processor;
    libraw_processed_image_t*& developed = library->developed;
    const libraw_image_sizes_t& sizes = processor->imgdata.sizes;
    const uint64_t width = uint64_t(imageInfo->width), height = uint64_t(imageInfo->height);
    // The raw samples, the library's four-channel working image and the developed copy.
    const uint64_t need = uint64_t(sizes.raw_width) * sizes.raw_height * 2 + width * height * (8 + 6);
    if (!FitsMemoryBudget(need)) return false;
    try
    {
        processor->imgdata.params.output_bps = imageInfo->pixelFormat.GetBitsPerChannel();
        if (!Succeeded(processor->unpack()) || !Succeeded(processor->dcraw_process())) return false;
        int code = 0;
        developed = processor->dcraw_make_mem_image(&code);
        if (!developed || !Succeeded(code)) return false;
    }
    catch (...)
    {
        return false;
    }
    // The rows are copied as they are: the developed image must be exactly the announced one.
    if (developed->type != LIBRAW_IMAGE_BITMAP || developed->colors != 3 || developed->bits != 16 ||
        developed->width != width || developed->height != height)
        return false;
    failed = false;
    return true;
}

bool RawDecoder::ReadNativeRow(uint32_t row, ImageRow& out)
{
    if (!imageInfo || row >= uint32_t(imageInfo->height)) return false;
    if (!library) return false;
    if (!library->developed && (row != 0 || !Develop())) return false;
    const libraw_processed_image_t* developed = library->developed;
    const size_t rowBytes = size_t(developed->width) * developed->colors * ((developed->bits + 7) / 8);
    if (!out.GetData() || out.GetByteCount() < rowBytes) return false;
    std::memcpy(out.GetData(), developed->data + size_t(row) * rowBytes, rowBytes);
    return true;
}
