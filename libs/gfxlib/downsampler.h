// Reduction by exact area averaging: every destination pixel is the coverage-weighted
// mean of the source pixels under its footprint, in 16-bit channels with weights in
// units of 1/16384 pixel.
#pragma once

#include "libs/gfxlib/gfxscalerfilter.h"

class DownSampler : public GfxScalerFilter
{
public:
    static const char* const kDescription;

    // Per destination pixel: n channel sums and one weight sum. 64 bits wide, so strong
    // reductions cannot overflow the sums.
    uint64_t* accumulator = nullptr;
    uint32_t accumulatorCapacity = 0;
    double scaleX = 0, scaleY = 0;
    double originX = 0, originY = 0;

    ~DownSampler() override;
    void Init() override;
    void Prepare() override;
    void ProcessLine(int32_t x, int32_t y, int32_t width, ImageAccessor* dest) override;
    void Finish() override;
    void GetSourceArea(IntRect& rect, int input) override;

    static GfxFilter* Create(GfxFilterHost* host, int instance)
    {
        return CreateGfxFilter<DownSampler>(host, instance);
    }
};
