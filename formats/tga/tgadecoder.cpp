/*
 * Parses the 18-byte header, picks a pixel format from image type and depth, and for a full read
 * unpacks the whole image into the row buffer. ReadHeader has to run first and stops early in
 * modes 0, 1 and 2; other modes go on to Decode. Decode works from the header fields and colour
 * map that ReadHeader left in the members and sets decoded once the last row is in place.
 * ReadNativeRow refuses until then and afterwards just copies out of the buffer.
 */
#include "formats/tga/tgadecoder.h"

#include <cstring>

#include "formats/bytesource.h"
#include "zel/zelfile.h"

// Low byte first whatever the host's order: bytes 0x58 0x02 give 600.
static uint16_t Get16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

bool TgaDecoder::ReadHeader(int mode)
{
    // Cleared before anything can fail, so a failed read cannot leave ReadNativeRow serving rows
    // of an earlier image.
    decoded = false;
    uint8_t head[18];
    if (file->Read(head, 18) != 18) return ReportError("File truncated");
    idLength = head[0];
    colourMapType = head[1];
    imageType = head[2];
    colourMapFirst = Get16(head + 3);
    colourMapLength = Get16(head + 5);
    colourMapEntrySize = head[7];
    xOrigin = Get16(head + 8);
    yOrigin = Get16(head + 10);
    width = Get16(head + 12);
    height = Get16(head + 14);
    depth = head[16];
    descriptor = head[17];

    if (width == 0 || height == 0) return ReportError("Unknown header");
    const int alphaBits = descriptor & 0x0F;
    if (depth == 0 || depth > 32) return ReportError("Unknown image type");
    if (alphaBits != 0 && alphaBits != 1 && alphaBits != 4 && alphaBits != 8)
        return ReportError("Unknown image type");
    if ((descriptor & 0x40) || colourMapType > 1 || imageType >= 16) return ReportError("Unknown image type");
    if (mode == 0) return true;

    // The image id lies between the header and the colour map, so it must be skipped even when
    // nobody wants it.
    if (!file->SeekExact(idLength, 1)) return ReportError("File seek failure");

    // The low three bits hold the kind (1 mapped, 2 true colour, 3 gray) and bit 3 marks
    // run-length coding: type 10 is kind 2 with runs.
    const int kind = imageType & 7;
    if (colourMapType == 1)
    {
        // Bits round up to whole bytes, so a 15-bit entry takes 2.
        const uint32_t entryBytes = (colourMapEntrySize + 7u) / 8u;
        if (kind == 1)
        {
            // These two sizes give entries of 3 or 4 bytes, which fit e and supply the three
            // colour bytes Decode copies.
            if (colourMapEntrySize != 24 && colourMapEntrySize != 32)
                return ReportError("Unknown image type");
            std::memset(colourMap, 0, sizeof(colourMap));
            // The decoder holds 256 entries: entries beyond them are read past and dropped.
            for (uint32_t i = 0; i < colourMapLength; ++i)
            {
                uint8_t e[4] = {0, 0, 0, 0};
                if (file->Read(e, entryBytes) != entryBytes) return ReportError("File truncated");
                // With a first index of 250 and 10 entries, 250 to 255 are stored and the last
                // four are read but dropped, leaving the file at the pixel data.
                uint32_t index = uint32_t(colourMapFirst) + i;
                if (index < 256) std::memcpy(colourMap + index * 4, e, 4);
            }
        }
        else if (!file->SeekExact(int64_t(colourMapLength) * entryBytes, 1))
            return ReportError("File seek failure");
    }

    PixelFormat format;
    if (kind == 3)
    {
        if (depth == 8)
            format = PixelFormat(kPixelGray8);
        else if (depth == 16)
            format = PixelFormat(alphaBits != 0 ? kPixelGrayAlpha8 : kPixelGray16);
        else
            return ReportError("Unknown image type");
    }
    else if (kind == 2)
    {
        if (depth == 32)
            format = PixelFormat(kPixelArgb32);
        else if (depth == 24)
            format = PixelFormat(kPixelRgb24);
        else if (depth == 16 && alphaBits != 8)
            format = PixelFormat(alphaBits == 4   ? kPixelArgb4444
                                 : alphaBits == 1 ? kPixelArgb1555
                                                  : kPixelRgb555);
        else
            return ReportError("Unknown image type");
    }
    else if (kind == 1)
        format = PixelFormat(kPixelRgb24);
    else
        return ReportError("Unknown image type");

    SetSizeFormatAndDpi(width, height, format, 96, 96);
    if (mode == 1 || mode == 2) return true;
    return Decode();
}

bool TgaDecoder::Decode()
{
    const uint64_t rowBytes = imageInfo->GetRowBytes();
    const uint64_t total = rowBytes * height;
    const uint32_t pixelBytes = (depth + 7u) / 8u;
    const bool rle = (imageType & 8) != 0;
    const bool mapped = (imageType & 7) == 1;

    // Check the whole-image buffer against the pixel limit and against what the rest of the
    // file can possibly hold before allocating it.
    const uint64_t packetsPerRow = (uint64_t(width) + 127) / 128;
    // The least the file must hold. A packet covers at most 128 pixels, so a row of 300 needs at
    // least 3 packets, each a header byte and one pixel.
    const uint64_t needed =
        rle ? uint64_t(height) * packetsPerRow * (1 + pixelBytes) : uint64_t(width) * height * pixelBytes;
    if (!FitsInFile(needed, uint64_t(GetRemainingBytes()), width, height)) return false;
    if (!IsWithinPixelLimit(width, height)) return ReportError("Unknown image type");
    if (!FitsMemoryBudget(total)) return false;

    uint8_t* buffer = GetRowBuffer(total);
    if (!buffer) return false;

    const uint32_t outBytes = uint32_t(imageInfo->GetPixelFormat().GetBytesPerPixel());
    const bool topDown = (descriptor & 0x20) != 0;
    const bool rightToLeft = (descriptor & 0x10) != 0 && (imageType & 7) != 3;

    ByteSource in(file);
    uint8_t pixel[4] = {0, 0, 0, 0};
    for (uint32_t fileRow = 0; fileRow < height; ++fileRow)
    {
        // Bottom-up files are turned over here: with height 3, file row 0 lands in buffer row 2.
        const uint32_t bufferRow = topDown ? fileRow : height - 1 - fileRow;
        uint8_t* rowStart = buffer + uint64_t(bufferRow) * rowBytes;
        // Both counts restart with the row, so every row begins with a packet header, as
        // packetsPerRow assumes.
        uint32_t rawPending = 0;
        uint32_t runPending = 0;
        for (uint32_t x = 0; x < width; ++x)
        {
            if (!rle)
            {
                if (!in.Read(pixel, pixelBytes)) return ReportError("File truncated");
            }
            else if (rawPending)
            {
                if (!in.Read(pixel, pixelBytes)) return ReportError("File truncated");
                --rawPending;
            }
            else if (runPending)
                --runPending;
            else
            {
                // The packet's first pixel is read together with its header, so the low seven bits
                // are what remains: 0x83 is a run of four, this pixel and three more. During a
                // run, pixel keeps its value from here.
                uint8_t header;
                if (!in.ReadByte(header) || !in.Read(pixel, pixelBytes)) return ReportError("File truncated");
                if (header & 0x80)
                    runPending = header & 0x7F;
                else
                    rawPending = header & 0x7F;
            }
            const uint32_t column = rightToLeft ? width - 1 - x : x;
            uint8_t* dst = rowStart + uint64_t(column) * outBytes;
            if (mapped)
                std::memcpy(dst, colourMap + pixel[0] * 4, 3);
            else
                std::memcpy(dst, pixel, pixelBytes);
        }
    }
    decoded = true;
    return true;
}

bool TgaDecoder::ReadNativeRow(uint32_t row, ImageRow& out)
{
    if (!decoded || !rowBuffer || row >= height || !out.GetData()) return false;
    // The length of out also serves as the stride into the buffer, so out must have the same row
    // length as the decoded image.
    const uint64_t bytes = out.GetByteCount();
    if (uint64_t(row + 1) * bytes > rowBufferSize) return false;
    std::memcpy(out.GetData(), rowBuffer + uint64_t(row) * bytes, bytes);
    return true;
}
