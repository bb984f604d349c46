// Raises the saturation of weakly saturated colours, most strongly around a reference
// saturation that depends on hue and brightness.
#pragma once

#include "libs/gfxlib/gfxfilter.h"

class FilterVibrance : public GfxFilter
{
public:
    static const char* const kDescription;

    void ProcessLine(int32_t x, int32_t y, int32_t width, ImageAccessor* dest) override;
    // Adjusts one pixel's first three 16-bit channels in place.
    static void AdjustPixel(uint16_t* channels, bool cmyk, double intensity);

    static GfxFilter* Create(GfxFilterHost* host, int instance)
    {
        return CreateGfxFilter<FilterVibrance>(host, instance);
    }
};
