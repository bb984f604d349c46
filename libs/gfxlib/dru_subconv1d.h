// A pass of a separable convolution: it convolves with its owner's kernel.
#pragma once

#include "libs/gfxlib/dru_convolution1d.h"

class Dru_SeparableConvolution2D;

class Dru_SubConv1D : public Dru_Convolution1D
{
public:
    static const char* const kDescription;

    Dru_SeparableConvolution2D* owner = nullptr;

    void LoadKernel() override;

    static GfxFilter* Create(GfxFilterHost* host, int instance)
    {
        return CreateGfxFilter<Dru_SubConv1D>(host, instance);
    }
};
