#include "formats/bmp/bmpencoder.h"

#include <algorithm>
#include <cstring>

#include "zel/zelfile.h"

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

static uint32_t PixelsPerMetre(double dpi)
{
    double v = dpi * 100 / 2.54 + 0.5;
    if (!(v >= 0)) return 0;
    if (v >= 4294967295.0) return 0xFFFFFFFFu;
    return static_cast<uint32_t>(v);
}

const PixelFormat* BmpEncoder::GetFormats()
{
    static const PixelFormat formats[4] = {PixelFormat(kPixelGray8), PixelFormat(kPixelRgb24),
                                           PixelFormat(kPixelRgb32), PixelFormat(kPixelArgb32)};
    return formats;
}

bool BmpEncoder::BeginWrite()
{
    const tc::ImageInfo& info = *imageInfo;
    const uint32_t bits = uint32_t(info.GetBitsPerPixel());
    const uint32_t entries = bits <= 8 ? (1u << bits) : 0;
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

    rowStride = stride;
    pixelStart = file->Tell();
    holdPixels = false;
    if (info.height <= 1) return true;
    // Rows are put in place by moving back through the file. One whose position cannot be set
    // (a stream) stays where it is on the probe, and the pixels wait in memory instead.
    if (file->Seek(0, 0) == 0)
    {
        if (!file->SeekExact(pixelStart, 0)) return ReportError("File seek failure");
        return true;
    }
    if (file->Tell() != pixelStart) return ReportError("File seek failure");
    if (uint64_t(size_t(size)) != size || !GetRowBuffer(size_t(size))) return ReportError("File write error");
    holdPixels = true;
    return true;
}

bool BmpEncoder::ExtendWithZeros(int64_t target)
{
    static const uint8_t zeros[65536] = {};
    int64_t at = file->Seek(0, 2);
    if (at < 0 || at > target) return ReportError("File seek failure");
    while (at < target)
    {
        const uint32_t n = uint32_t(std::min<int64_t>(target - at, int64_t(sizeof(zeros))));
        if (!WriteAll(zeros, n)) return ReportError("File write error");
        at += n;
    }
    return true;
}

bool BmpEncoder::SeekStoredRow(uint64_t stored)
{
    const int64_t target = pixelStart + int64_t(stored * rowStride);
    if (file->Tell() == target) return true;
    if (target <= file->Length())
    {
        if (!file->SeekExact(target, 0)) return ReportError("File seek failure");
        return true;
    }
    // Only the first row given, the last one stored, lies past the end. A disk file moves
    // there and the rows still to come fill the gap; a file that stops a seek at its end, as
    // memory files do, is lengthened with zeros that those rows overwrite.
    if (file->Seek(target, 0) == target) return true;
    return ExtendWithZeros(target);
}

bool BmpEncoder::WriteRow(const ImageRow& row)
{
    const uint64_t bytes = row.GetByteCount();
    if (bytes > rowStride || rowStride > 0xFFFFFFFFu) return ReportError("File write error");
    const uint64_t stored = uint64_t(uint32_t(imageInfo->height)) - 1 - rowCounter;
    if (holdPixels)
    {
        uint8_t* area = GetRowBuffer(0);
        uint8_t* place = area + stored * rowStride;
        std::memcpy(place, row.GetConstData(), bytes);
        std::memset(place + bytes, 0, rowStride - bytes);
        if (!IsLastRow()) return true;
        const uint64_t size = rowStride * uint64_t(uint32_t(imageInfo->height));
        for (uint64_t done = 0; done < size;)
        {
            const uint32_t n = uint32_t(std::min<uint64_t>(size - done, 0x40000000u));
            if (!WriteAll(area + done, n)) return ReportError("File write error");
            done += n;
        }
        return true;
    }
    uint8_t* buffer = GetRowBuffer(rowStride);
    if (!buffer) return ReportError("File write error");
    std::memcpy(buffer, row.GetConstData(), bytes);
    std::memset(buffer + bytes, 0, rowStride - bytes);
    if (!SeekStoredRow(stored)) return false;
    if (!WriteAll(buffer, uint32_t(rowStride))) return ReportError("File write error");
    // Left at its end, the file is where a sequential writer would have left it.
    if (IsLastRow()) file->Seek(0, 2);
    return true;
}
