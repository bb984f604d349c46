// Lays the first channel of an overlay image over a background with the overlay blend:
// overlay values above mid-grey lighten the background, values below it darken it, and
// mid-grey leaves it as it is.
#pragma once

#include "libs/gfxlib/gfxfilter.h"

class Dru_BrightnessOverlayFilter : public GfxFilter
{
public:
    static const char* const kDescription;

    void ProcessLine(int32_t x, int32_t y, int32_t width, ImageAccessor* dest) override;

    static GfxFilter* Create(GfxFilterHost* host, int instance)
    {
        return CreateGfxFilter<Dru_BrightnessOverlayFilter>(host, instance);
    }
};
