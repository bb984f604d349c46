// Reads Windows bitmaps: 1, 4, 8, 16, 24 and 32 bits per pixel with 12-, 40- and 56-byte
// information headers, 8-bit run-length data and 16/32-bit bit fields.
#pragma once

#include <cstdint>

#include "formats/formatdecoder.h"

class BmpDecoder : public FormatDecoder
{
public:
    int32_t width = 0;
    int32_t height = 0;
    uint16_t planes = 0;
    uint16_t bits = 0;
    uint32_t compression = 0;
    uint32_t imageSize = 0;
    uint32_t xPixelsPerMetre = 0;
    uint32_t yPixelsPerMetre = 0;
    uint32_t coloursUsed = 0;
    uint32_t importantColours = 0;
    uint32_t redMask = 0;
    uint32_t greenMask = 0;
    uint32_t blueMask = 0;
    uint32_t alphaMask = 0;
    uint32_t pixelDataOffset = 0;
    uint32_t headerSize = 0;
    bool gray = false;
    ImagePalette* tempPalette = nullptr;
    bool bottomUp = true;
    // Set once the run-length image has been decoded into the row buffer.
    bool decoded = false;

    ~BmpDecoder() override;

    bool ReadHeader(int mode) override;
    bool BeginRead() override { return true; }
    bool ReadNativeRow(uint32_t row, ImageRow& out) override;
    bool SupportsRowSeek() override { return true; }
    void CloseFormat(bool finish) override;

private:
    uint64_t GetStride() const;
    uint64_t GetRowByteCount() const;
    bool ReadPalette();
    bool DecodeRle8();
    bool TestAlpha(PixelFormat& format);
    bool ReadExact(void* dst, uint32_t n);
    void ClearPalette();
};
