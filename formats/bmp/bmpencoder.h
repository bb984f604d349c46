// Writes uncompressed 8-bit gray, 24-bit and 32-bit bitmaps with the 40-byte header. Rows
// arrive top first and the file keeps the bottom row first, so each row is put in its place.
#pragma once

#include <cstdint>

#include "formats/formatencoder.h"

class BmpEncoder : public FormatEncoder
{
public:
    uint32_t GetFormatCount() override { return 4; }
    const PixelFormat* GetFormats() override;
    bool BeginWrite() override;
    bool WriteRow(const ImageRow& row) override;

private:
    bool SeekStoredRow(uint64_t stored);
    bool ExtendWithZeros(int64_t target);

    int64_t pixelStart = 0;
    uint64_t rowStride = 0;
    // A file that cannot be positioned gets its pixels held in the row buffer, in file order,
    // and written in one go with the last row.
    bool holdPixels = false;
};
