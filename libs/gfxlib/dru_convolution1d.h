// One-dimensional convolution along the row or the column, with integer results truncated
// and clamped to the channel range. The kernel comes from LoadKernel, which the derived
// pass fills before every source-area question.
#pragma once

#include <vector>

#include "libs/gfxlib/gfxfilter.h"
#include "libs/gfxlib/valuearray.h"

class Dru_Convolution1D : public GfxFilter
{
public:
    ValueArray<double> kernel;
    double bias = 0;
    int32_t vertical = 0;

    ~Dru_Convolution1D() override { kernel.Free(); }

    void GetSourceArea(IntRect& rect, int input) override;
    void ProcessLine(int32_t x, int32_t y, int32_t width, ImageAccessor* dest) override;

    virtual void LoadKernel() = 0;

private:
    // The running sums of a stretch of one output row, one per sample.
    std::vector<double> sums;
};
