// Mixes two inputs through a third, the mask: a full mask gives the second input, an empty
// one the first (the other way round with Invert Mask).
#pragma once

#include "libs/gfxlib/gfxfilter.h"

class Dru_BlendWithMask : public GfxFilter
{
public:
    static const char* const kDescription;

    void ProcessLine(int32_t x, int32_t y, int32_t width, ImageAccessor* dest) override;

    static GfxFilter* Create(GfxFilterHost* host, int instance)
    {
        return CreateGfxFilter<Dru_BlendWithMask>(host, instance);
    }
};
