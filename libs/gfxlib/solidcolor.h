// A filter without inputs that fills its destination with one 32-bit ARGB colour.
#pragma once

#include "libs/gfxlib/gfxfilter.h"

class SolidColor : public GfxFilter
{
public:
    static const char* const kDescription;

    void ProcessLine(int32_t x, int32_t y, int32_t width, ImageAccessor* dest) override;

    static GfxFilter* Create(GfxFilterHost* host, int instance)
    {
        return CreateGfxFilter<SolidColor>(host, instance);
    }
};
