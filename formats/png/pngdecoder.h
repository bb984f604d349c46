// Reads a PNG file: non-interlaced files row by row in file order, interlaced ones whole at
// the header so that any row can be asked for. Fatal libpng errors leave the library by
// longjmp back to the operation that called it.
#pragma once

#include <vector>

#include <png.h>

#include "formats/formatdecoder.h"

class PngDecoder : public FormatDecoder
{
public:
    ~PngDecoder() override;

    void CloseFormat(bool finish) override;
    bool ReadHeader(int mode) override;
    bool BeginRead() override { return true; }
    bool ReadNativeRow(uint32_t row, ImageRow& out) override;

    // Called by the library's error and read routines.
    void SetLibraryMessage(const char* text);
    void MarkShortRead() { shortRead = true; }
    ZelFile* GetInputFile() const { return file; }

private:
    bool ReadInfo(int mode);
    bool ReadLibraryRow(uint8_t* data);
    bool FailWithLibraryMessage();
    void DestroyLibrary();

    png_structp png = nullptr;
    png_infop info = nullptr;
    std::vector<png_bytep> rowPointers;
    bool interlaced = false;
    bool broken = false;
    bool shortRead = false;
    size_t libraryRowBytes = 0;
    char message[200] = {};
};
