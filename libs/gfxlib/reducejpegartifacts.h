// Smooths the block edges and ringing that JPEG compression leaves, on 16-bit data: flat
// areas get a light 3 x 3 blur, and where the neighbourhood holds a real edge the colour
// channels are smoothed along the edge and steepened across it, with any overshoot beyond
// the local range pulled back.
#pragma once

#include <vector>

#include "libs/gfxlib/gfxfilter.h"

class ReduceJpegArtifacts : public GfxFilter
{
public:
    static const char* const kDescription;

    ImageAccessor* source = nullptr;
    PixelFormat workFormat;
    ColourModel model = ColourModelNone;
    bool rgb = false;
    int32_t stride = 0; // 16-bit values per pixel
    int32_t channels = 0;
    int32_t colourChannels = 0;
    double amount = 0;
    int32_t firstColumn = 0;
    int32_t lastColumn = 0;

    void Init() override {}
    void Finish() override {}
    void Prepare() override;
    void ProcessLine(int32_t x, int32_t y, int32_t width, ImageAccessor* dest) override;
    void GetSourceArea(IntRect& rect, int input) override;

    // The light blur of one channel's 3 x 3 neighbourhood, p[r][c] with the centre at [2][2].
    static int32_t PreSmooth(const int32_t p[5][5]);
    // The result of one colour channel from its 5 x 5 neighbourhood p (rows top down, the
    // centre at [2][2]) and its pre-smoothed value, before the amount is applied.
    static int32_t FilterColourChannel(const int32_t p[5][5], int32_t smoothed);

    static GfxFilter* Create(GfxFilterHost* host, int instance)
    {
        return CreateGfxFilter<ReduceJpegArtifacts>(host, instance);
    }

private:
    std::vector<uint16_t> widened;
};
