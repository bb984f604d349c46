// One row of pixels as it travels between a codec and its caller. The data holds
// (width * bits per pixel + 7) / 8 bytes; pixels below 8 bits are packed from the low bit.
#pragma once

#include <cstdint>

#include "formats/imagepalette.h"
#include "zel/pixelformat.h"

namespace tc
{
class BasicImageInfo;
}

class ImageRow
{
public:
    int32_t width = 0;
    PixelFormat pixelFormat;
    uint8_t* data = nullptr;
    bool ownsData = false;
    // Owned; only for paletted formats.
    ImagePalette* palette = nullptr;

    ImageRow();
    explicit ImageRow(const tc::BasicImageInfo& info);
    ImageRow(int width, const PixelFormat& format, void* buffer = nullptr,
             const ImagePalette* palette = nullptr);
    // A converted copy of another row; check GetData() for success.
    ImageRow(const ImageRow& other, const PixelFormat& format);
    ImageRow(const ImageRow&) = delete;
    ImageRow& operator=(const ImageRow&) = delete;
    ~ImageRow();

    // Uses the buffer without owning it, or allocates and owns the row's bytes; false when
    // that allocation fails.
    bool Create(int width, const PixelFormat& format, void* buffer, const ImagePalette* palette);
    // Takes the other row's width, format, pixels and palette, then converts into the format
    // unless it is type 0 or already the other's; false when a copy or the conversion fails.
    bool CopyFrom(const ImageRow& other, const PixelFormat& format);
    // Converts the pixels into a new owned buffer; false when the conversion fails, in which
    // case the row keeps its old pixels and format.
    bool ConvertTo(const PixelFormat& format);
    // Frees owned data and points the row at foreign memory.
    void SetData(void* foreign);

    uint64_t GetByteCount() const;
    const PixelFormat& GetPixelFormat() const { return pixelFormat; }
    int GetWidth() const { return width; }
    uint8_t* GetData() const { return data; }
    const uint8_t* GetConstData() const { return data; }
    ImagePalette* GetPalette() const { return palette; }

    static uint64_t ByteCount(int width, const PixelFormat& format);

private:
    void FreeData();
};
