// Writes a PNG file row by row, with pHYs and, when the image has one that fits, iCCP. Fatal
// libpng errors report the library's text and leave the library by longjmp back to the
// operation that called it.
#pragma once

#include <png.h>

#include "formats/formatencoder.h"

class PngEncoder : public FormatEncoder
{
public:
    ~PngEncoder() override;

    void CloseFormat(bool finish) override;
    bool StoresIccProfile() override { return true; }
    uint32_t GetFormatCount() override { return 9; }
    const PixelFormat* GetFormats() override;
    bool BeginWrite() override;
    bool WriteRow(const ImageRow& row) override;

private:
    bool WriteInfo(int colourType, int depth, bool bgr);
    bool WriteLibraryRow(const uint8_t* data, bool last);
    void DestroyLibrary();

    png_structp png = nullptr;
    png_infop info = nullptr;
    bool broken = false;
};
