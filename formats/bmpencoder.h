// Writes uncompressed 8-bit gray, 24-bit and 32-bit bitmaps with the 40-byte header,
// bottom row first.
#pragma once

#include "formats/formatencoder.h"

class BmpEncoder : public FormatEncoder
{
public:
    bool IsBottomUp() override { return true; }
    uint32_t GetFormatCount() override { return 4; }
    const PixelFormat* GetFormats() override;
    bool BeginWrite() override;
    bool WriteRow(const ImageRow& row) override;
};
