// Reads baseline TIFF: gray, RGB, CMYK and CIELab at 8 and 16 bits and a few other depths
// directly by scanlines, everything else the library can decode through its RGBA interface.
#pragma once

#include <cstdint>

#include "formats/formatdecoder.h"
#include "formats/tiff/tifcodec.h"

class TifDecoder : public FormatDecoder
{
public:
    TifDecoder();
    ~TifDecoder() override;

    void CloseFormat(bool finish) override;
    bool SupportsRandomAccess() override { return compression == 1 || rgbaMode; }
    bool ReadHeader(int mode) override;
    bool BeginRead() override { return true; }
    bool ReadNativeRow(uint32_t row, ImageRow& out) override;

private:
    bool ChooseFormat(PixelFormat* format, bool* valueChange) const;
    // The resolution rational of a tag as stored in the directory, for values the library
    // reports as 0 because of a zero denominator. False when the entry is not there.
    bool ReadStoredRational(uint16_t tag, uint32_t* numerator, uint32_t* denominator);
    void ApplyPhotoshopResolution();
    // Whether the strips or tiles lie in the file and their bytes can hold the pixels the
    // header claims; reports the error when not.
    bool CheckStoredData(uint32_t width, uint32_t height);
    void CloseLibrary();

    TiffClientFile client;
    TIFF* tif = nullptr;
    bool rgbaMode = false;
    // Set when a scanline read failed; every later row fails too.
    bool readFailed = false;
    uint16_t photometric = 0;
    uint16_t compression = 0;
    uint16_t sampleFormat = 1;
    int extraSamples = 0;
    uint16_t samplesPerPixel = 1;
    uint16_t bitsPerSample = 1;
    // Rows go straight into the caller's row; otherwise through the scanline buffer.
    bool direct = true;
    uint8_t* scanline = nullptr;
    uint64_t scanlineSize = 0;
    // Scale of float gray samples to 16 bits.
    double floatScale = 65535.0;
};
