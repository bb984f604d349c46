// One channel, or the mean, minimum or maximum of all channels, copied into every
// channel.
#pragma once

#include "libs/gfxlib/gfxfilter.h"

class FilterGrayScale : public GfxFilter
{
public:
    static const char* const kDescription;

    void ProcessLine(int32_t x, int32_t y, int32_t width, ImageAccessor* dest) override;

    static GfxFilter* Create(GfxFilterHost* host, int instance)
    {
        return CreateGfxFilter<FilterGrayScale>(host, instance);
    }
};
