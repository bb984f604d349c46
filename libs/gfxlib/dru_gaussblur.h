// Gaussian blur: a separable convolution with a normalised Gaussian kernel of the radius
// parameter.
#pragma once

#include "libs/gfxlib/dru_separableconvolution2d.h"

class Dru_GaussBlur : public Dru_SeparableConvolution2D
{
public:
    static const char* const kDescription;

    void MakeKernel() override;

    // The normalised kernel for a radius: 2H + 1 weights, H = min(ceil(r), 60).
    static void BuildKernel(double radius, ValueArray<double>& kernel);

    static GfxFilter* Create(GfxFilterHost* host, int instance)
    {
        return CreateGfxFilter<Dru_GaussBlur>(host, instance);
    }
};
