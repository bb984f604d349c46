// Reads the first frame of a GIF file through the toolkit's GIF decoder, which decodes the
// whole file at the header; rows are then served from memory in any order. A file that ends
// early, or whose picture data stops short, is read as far as it goes: the pixels the data
// does not reach are transparent when the frame has a transparent index, else the
// background colour.
#pragma once

#include <cstdint>
#include <vector>

#include "formats/formatdecoder.h"

class wxGIFDecoder;

class GifDecoder : public FormatDecoder
{
public:
    ~GifDecoder() override;

    bool ReadHeader(int mode) override;
    bool BeginRead() override { return true; }
    bool ReadNativeRow(uint32_t row, ImageRow& out) override;
    bool SupportsRowSeek() override { return true; }

    // What the file's own structure says about the first frame, found without decoding it:
    // its size and how many of its pixels the picture data can produce, and whether every
    // frame fits the pixel limit and all of them together the memory budget.
    struct Layout
    {
        bool found = false;
        uint32_t width = 0;
        uint32_t height = 0;
        bool interlaced = false;
        uint8_t backgroundIndex = 0;
        uint64_t decodablePixels = 0;
        uint64_t totalPixels = 0; // of every frame, each of which the toolkit keeps
        bool framesWithinLimit = true;
        // The toolkit's decoder indexes its tables with codes of any size it is given, and
        // takes the end of the file for a code size: it is shown the file only up to the first
        // frame without a code size the format allows (2 to 8 bits).
        uint64_t safeLength = 0;
        bool firstFrameUsable = false;
    };
    static Layout ScanLayout(const uint8_t* data, uint64_t size);

private:
    void FreeFrames();

    wxGIFDecoder* gif = nullptr;
    uint32_t frame = 0;
    int transparentIndex = -1;
    uint8_t fill[3] = {0, 0, 0}; // blue, green, red of the pixels the data does not reach
    // Per row, how many pixels from the left the picture data covers.
    std::vector<uint32_t> coveredPixels;
};
