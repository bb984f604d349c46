/*
 * Writes the 54-byte header and, for 8-bit images, a gray palette in BeginWrite; WriteRow then
 * appends one padded row per call. Nothing here seeks, so BeginWrite must come first and the rows
 * must arrive in file order. A failed write ends the call with the result of ReportError.
 */
#include "formats/bmpencoder.h"

#include <cstring>

static void Put16(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

static void Put32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// Rounds to the nearest whole number: 96 dpi gives 3779.53 + 0.5, stored as 3780. The negated test
// also turns NaN into 0, and the upper bound keeps the cast in range.
static uint32_t PixelsPerMetre(double dpi)
{
    double v = dpi * 100 / 2.54 + 0.5;
    if (!(v >= 0)) return 0;
    if (v >= 4294967295.0) return 0xFFFFFFFFu;
    return static_cast<uint32_t>(v);
}

const PixelFormat* BmpEncoder::GetFormats()
{
    static const PixelFormat formats[4] = {PixelFormat(10), PixelFormat(20), PixelFormat(21),
                                           PixelFormat(22)};
    return formats;
}

bool BmpEncoder::BeginWrite()
{
    const tc::ImageInfo& info = *imageInfo;
    const uint32_t bits = uint32_t(info.GetBitsPerPixel());
    const uint32_t entries = bits <= 8 ? (1u << bits) : 0;
    // Bits rounded up to whole 32-bit words: 5 pixels at 24 bits are 120 bits, so 16 bytes.
    // WriteRow must pad to the same length.
    const uint64_t stride = (uint64_t(uint32_t(info.width)) * bits + 31) / 32 * 4;
    const uint64_t size = stride * uint64_t(uint32_t(info.height));
    const uint64_t fileSize = 54 + 4 * uint64_t(entries) + size;
    // Sizes beyond 32 bits cannot be stored; 0 is what the format allows for an unknown
    // size of uncompressed data, and readers do not need the file size.
    const bool fits = fileSize <= 0xFFFFFFFFu;

    uint8_t head[54];
    std::memset(head, 0, sizeof(head));
    head[0] = 'B';
    head[1] = 'M';
    Put32(head + 2, fits ? uint32_t(fileSize) : 0);
    // The pixels start after the palette: at 54 + 4 * 256 = 1078 for 8 bits, at 54 without one.
    Put32(head + 10, 54 + 4 * entries);
    Put32(head + 14, 40);
    Put32(head + 18, uint32_t(info.width));
    Put32(head + 22, uint32_t(info.height));
    Put16(head + 26, 1);
    Put16(head + 28, bits);
    Put32(head + 34, fits ? uint32_t(size) : 0);
    Put32(head + 38, PixelsPerMetre(info.GetXDpi()));
    Put32(head + 42, PixelsPerMetre(info.GetYDpi()));
    Put32(head + 46, entries);
    if (!WriteAll(head, sizeof(head))) return ReportError("File write error");
    if (bits == 8)
    {
        uint8_t ramp[256 * 4];
        for (uint32_t i = 0; i < 256; ++i)
        {
            ramp[i * 4] = ramp[i * 4 + 1] = ramp[i * 4 + 2] = uint8_t(i);
            ramp[i * 4 + 3] = 0;
        }
        if (!WriteAll(ramp, sizeof(ramp))) return ReportError("File write error");
    }
    return true;
}

bool BmpEncoder::WriteRow(const ImageRow& row)
{
    const uint64_t bytes = row.GetByteCount();
    const uint64_t padded = (bytes + 3) & ~uint64_t(3);
    if (padded > 0xFFFFFFFFu) return ReportError("File write error");
    uint8_t* buffer = GetRowBuffer(padded);
    if (!buffer) return ReportError("File write error");
    std::memcpy(buffer, row.GetConstData(), bytes);
    // Clears the padding, so that no leftover buffer bytes reach the file.
    std::memset(buffer + bytes, 0, padded - bytes);
    if (!WriteAll(buffer, uint32_t(padded))) return ReportError("File write error");
    return true;
}
