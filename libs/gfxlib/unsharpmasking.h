// Sharpening and blurring in one pass: a 2-D integer kernel in units of 1/4096 made of a
// Gaussian blur plus an unsharp mask, with the overshoot at edges held back so that
// sharpened edges get no bright or dark halos beyond a fraction of the local range.
#pragma once

#include <vector>

#include "libs/gfxlib/gfxfilter.h"

class UnsharpMasking : public GfxFilter
{
public:
    static const char* const kDescription;

    int32_t sourceBytesPerPixel = 0;
    int32_t sourceChannels = 0;
    int32_t sourceBits = 0;
    int32_t kernelRadius = 0;
    int32_t kernelSize = 0;
    bool noSharpening = true;
    bool noBlur = true;
    bool identity = true;
    // (2K + 1)^2 weights, row by row; they sum to exactly 4096.
    std::vector<int32_t> kernel;
    int32_t xOffset = 0;
    int32_t yOffset = 0;

    void Init() override;
    void Prepare() override;
    void Finish() override;
    void ProcessLine(int32_t x, int32_t y, int32_t width, ImageAccessor* dest) override;
    void GetSourceArea(IntRect& rect, int input) override;

    // Fills kernel, kernelRadius and kernelSize for blur w, radius R and intensity D.
    void BuildKernel(double w, double R, double D);

    static GfxFilter* Create(GfxFilterHost* host, int instance)
    {
        return CreateGfxFilter<UnsharpMasking>(host, instance);
    }

private:
    template <class T> void FilterRow(uint8_t** rows, uint8_t* out, int32_t width);
    template <class T, class A> void Accumulate(uint8_t** rows, int32_t width, std::vector<A>& sums) const;

    // Kernel sums of one row, value by value; 32 bits when the kernel cannot overflow them.
    std::vector<int32_t> sums32;
    std::vector<int64_t> sums64;
};
