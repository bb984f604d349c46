// A two-dimensional convolution done as a horizontal pass followed by a vertical one, both
// sharing the kernel this filter makes at every run.
#pragma once

#include "libs/gfxlib/combinedgfxfilter.h"
#include "libs/gfxlib/valuearray.h"

class Dru_SubConv1D;

class Dru_SeparableConvolution2D : public CombinedGfxFilter
{
public:
    ValueArray<double> kernel;
    Dru_SubConv1D* horizontalPass = nullptr;
    Dru_SubConv1D* verticalPass = nullptr;

    ~Dru_SeparableConvolution2D() override { kernel.Free(); }

    void Init() override;
    void ConfigureGraph() override { MakeKernel(); }

    virtual void MakeKernel() = 0;
};
