/*
 * Writes an 18-byte header and then each row's bytes unchanged, so BeginWrite must come before the
 * first WriteRow. The header declares the top row first, and rows have to arrive in that order.
 */
#include "formats/tga/tgaencoder.h"

#include <cstring>

const PixelFormat* TgaEncoder::GetFormats()
{
    static const PixelFormat formats[4] = {PixelFormat(kPixelGray8), PixelFormat(kPixelRgb24),
                                           PixelFormat(kPixelRgb32), PixelFormat(kPixelArgb32)};
    return formats;
}

bool TgaEncoder::BeginWrite()
{
    const tc::ImageInfo& info = *imageInfo;
    const PixelFormat& format = info.GetPixelFormat();
    uint8_t head[18];
    std::memset(head, 0, sizeof(head));
    head[2] = format == kPixelGray8 ? 3 : 2;
    // Sides are stored low byte first: 600 becomes 0x58, 0x02.
    head[12] = uint8_t(info.width);
    head[13] = uint8_t(info.width >> 8);
    head[14] = uint8_t(info.height);
    head[15] = uint8_t(info.height >> 8);
    head[16] = uint8_t(format.GetBitsPerPixel());
    // 0x20 sets the top-left origin; 0x28 adds a count of eight alpha bits.
    head[17] = format.HasAlpha() ? 0x28 : 0x20;
    if (!WriteAll(head, sizeof(head))) return ReportError("File write error");
    return true;
}

bool TgaEncoder::WriteRow(const ImageRow& row)
{
    const uint64_t bytes = uint64_t(row.GetWidth()) * uint64_t(row.GetPixelFormat().GetBytesPerPixel());
    if (bytes > 0xFFFFFFFFu || !WriteAll(row.GetConstData(), uint32_t(bytes)))
        return ReportError("File write error");
    return true;
}
