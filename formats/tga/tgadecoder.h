// Reads Truevision TGA files: gray, true-colour and colour-mapped images, uncompressed or
// run-length encoded, in any of the four origins. The whole image is decoded with the
// header and rows are then copied out of memory.
#pragma once

#include <cstdint>

#include "formats/formatdecoder.h"

class TgaDecoder : public FormatDecoder
{
public:
    uint8_t idLength = 0;
    uint8_t colourMapType = 0;
    uint8_t imageType = 0;
    uint16_t colourMapFirst = 0;
    uint16_t colourMapLength = 0;
    uint8_t colourMapEntrySize = 0;
    uint16_t xOrigin = 0;
    uint16_t yOrigin = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t depth = 0;
    uint8_t descriptor = 0;
    uint8_t colourMap[256 * 4] = {};
    bool decoded = false;

    bool ReadHeader(int mode) override;
    bool BeginRead() override { return true; }
    bool ReadNativeRow(uint32_t row, ImageRow& out) override;

private:
    bool Decode();
};
