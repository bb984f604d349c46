// Reads a WebP file: the container through libwebp's demuxer (canvas size, alpha, ICC
// profile), the pixels decoded whole into the row buffer at the header. Animations have a
// size but no pixels: the still-image decoder refuses them.
#pragma once

#include "formats/formatdecoder.h"

class WebPDecoder : public FormatDecoder
{
public:
    bool ReadHeader(int mode) override;
    bool BeginRead() override { return true; }
    bool ReadNativeRow(uint32_t row, ImageRow& out) override;
    bool SupportsRowSeek() override { return true; }

private:
    bool ReadMapped(int mode, const uint8_t* bytes, size_t size);
    bool decoded = false;
};
