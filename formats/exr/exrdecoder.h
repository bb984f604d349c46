// Reads an OpenEXR file, scan line or tiled, through the library's RGBA interface: the data
// window is the image, its top scan line row 0; every row is read on demand and its half
// floats widened to 32-bit floats R, G, B, A. The library reads through the framework's own
// file, so memory files and archive members open as well as disk files. Its exceptions end
// at this class: the operation that met one fails.
#pragma once

#include <climits>
#include <cstdint>
#include <memory>

#include "formats/formatdecoder.h"

class ExrDecoder : public FormatDecoder
{
public:
    ExrDecoder();
    ~ExrDecoder() override;

    void CloseFormat(bool finish) override;
    bool ReadHeader(int mode) override;
    bool BeginRead() override { return true; }
    bool ReadNativeRow(uint32_t row, ImageRow& out) override;
    bool SupportsRowSeek() override { return true; }

    // R, G, B, A as 32-bit floats.
    static constexpr uint32_t kFloatRgbaWord = 0x44009C;

private:
    void Release();

    // The library's objects, behind a declaration of its own: the library's headers stay in
    // this codec.
    struct Library;
    std::unique_ptr<Library> library;
    int32_t minX = INT_MAX, minY = INT_MAX, maxX = INT_MIN, maxY = INT_MIN;
};
