/*
 * Manages a row's pixels, owned or borrowed, together with a palette the row owns. CopyFrom builds
 * on Create and then ConvertTo, which puts its new buffer in place only once the conversion has
 * succeeded. FreeData releases the bytes only when ownsData is set, so that flag must change
 * together with data.
 */
#include "formats/imagerow.h"

#include <cstring>

#include "formats/basicimageinfo.h"
#include "zel/rowconvert.h"
#include "zel/zelmem.h"

ImageRow::ImageRow() = default;

ImageRow::ImageRow(const tc::BasicImageInfo& info)
{
    Create(info.width, info.pixelFormat, nullptr, info.palette);
}

ImageRow::ImageRow(int w, const PixelFormat& format, void* buffer, const ImagePalette* pal)
{
    Create(w, format, buffer, pal);
}

ImageRow::ImageRow(const ImageRow& other, const PixelFormat& format)
{
    // A constructor cannot return the failure, so null data stands for it.
    if (!CopyFrom(other, format)) FreeData();
}

ImageRow::~ImageRow()
{
    FreeData();
    delete palette;
    palette = nullptr;
    width = 0;
    pixelFormat = PixelFormat();
}

uint64_t ImageRow::ByteCount(int w, const PixelFormat& format)
{
    if (w <= 0) return 0;
    // Rounds up to whole bytes: 10 pixels of 1 bit take (10 + 7) / 8 = 2 bytes.
    return (uint64_t(w) * uint64_t(format.GetBitsPerPixel()) + 7) / 8;
}

uint64_t ImageRow::GetByteCount() const
{
    return ByteCount(width, pixelFormat);
}

void ImageRow::FreeData()
{
    if (ownsData) ZelFree(data);
    data = nullptr;
    ownsData = false;
}

bool ImageRow::Create(int w, const PixelFormat& format, void* buffer, const ImagePalette* pal)
{
    FreeData();
    // The palette passed in must not be this row's own, which is gone before the copy further down
    // is made.
    delete palette;
    palette = nullptr;
    width = w;
    pixelFormat = format;
    bool ok = true;
    if (buffer)
        data = static_cast<uint8_t*>(buffer);
    else
    {
        uint64_t bytes = GetByteCount();
        data = static_cast<uint8_t*>(ZelMalloc(bytes ? bytes : 1));
        ownsData = data != nullptr;
        ok = data != nullptr;
    }
    if (pal && format.IsPaletted()) palette = new ImagePalette(*pal);
    return ok;
}

bool ImageRow::CopyFrom(const ImageRow& other, const PixelFormat& format)
{
    // A row copied onto itself must not reach Create, which would free the very pixels to be
    // copied.
    if (&other == this) return format.GetTypeCode() == 0 ? true : ConvertTo(format);
    if (!Create(other.width, other.pixelFormat, nullptr, other.palette)) return false;
    uint64_t bytes = GetByteCount();
    if (bytes && other.data) std::memcpy(data, other.data, bytes);
    if (format == kPixelNone || format == other.pixelFormat) return true;
    return ConvertTo(format);
}

bool ImageRow::ConvertTo(const PixelFormat& format)
{
    if (format == pixelFormat) return true;
    uint64_t bytes = ByteCount(width, format);
    uint8_t* converted = static_cast<uint8_t*>(ZelMalloc(bytes ? bytes : 1));
    if (!converted) return false;
    const Argb32* pal = (pixelFormat.IsPaletted() && palette) ? palette->AsArgb32() : nullptr;
    if (width > 0 && !ConvertPixelRowPaletted(data, converted, pixelFormat, format, false, false, width, pal))
    {
        ZelFree(converted);
        return false;
    }
    // Borrowed memory is neither freed nor overwritten; the row just lets go of it and owns its
    // pixels from here on.
    FreeData();
    data = converted;
    ownsData = true;
    pixelFormat = format;
    if (!format.IsPaletted())
    {
        delete palette;
        palette = nullptr;
    }
    return true;
}

// Width and format stay as they are, so the memory must hold GetByteCount() bytes and outlive its
// use by the row.
void ImageRow::SetData(void* foreign)
{
    FreeData();
    data = static_cast<uint8_t*>(foreign);
}
