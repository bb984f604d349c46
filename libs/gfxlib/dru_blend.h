// Lays the second input over the first with one of the blend modes and an opacity.
#pragma once

#include "libs/gfxlib/gfxfilter.h"

class Dru_Blend : public GfxFilter
{
public:
    static const char* const kDescription;

    void ProcessLine(int32_t x, int32_t y, int32_t width, ImageAccessor* dest) override;

    static GfxFilter* Create(GfxFilterHost* host, int instance)
    {
        return CreateGfxFilter<Dru_Blend>(host, instance);
    }
};
