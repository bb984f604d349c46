// The brightness of each pixel, the mean of its colour channels, written into every
// channel of the destination pixel.
#pragma once

#include "libs/gfxlib/gfxfilter.h"

class Dru_ExtractBrightnessFilter : public GfxFilter
{
public:
    static const char* const kDescription;

    void ProcessLine(int32_t x, int32_t y, int32_t width, ImageAccessor* dest) override;

    static GfxFilter* Create(GfxFilterHost* host, int instance)
    {
        return CreateGfxFilter<Dru_ExtractBrightnessFilter>(host, instance);
    }
};
