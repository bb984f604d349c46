// Writes uncompressed 8-bit gray, 24-bit and 32-bit TGA files with the top-left origin.
#pragma once

#include "formats/formatencoder.h"

class TgaEncoder : public FormatEncoder
{
public:
    uint32_t GetFormatCount() override { return 4; }
    const PixelFormat* GetFormats() override;
    // The header holds 16-bit sides.
    bool SupportsLargeImages() override { return false; }
    bool BeginWrite() override;
    bool WriteRow(const ImageRow& row) override;
};
