// Nearest-neighbour scaling, used to exercise the filter run: it copies the nearest source
// pixel and can mark each instance's output, coarsen values and slow itself down.
#pragma once

#include "libs/gfxlib/gfxfilter.h"

class SimpleScaler : public GfxFilter
{
public:
    static const char* const kDescription;

    int32_t seed;

    SimpleScaler();
    void Init() override;
    void GetSourceArea(IntRect& rect, int input) override;
    void ProcessLine(int32_t x, int32_t y, int32_t width, ImageAccessor* dest) override;

    static GfxFilter* Create(GfxFilterHost* host, int instance)
    {
        return CreateGfxFilter<SimpleScaler>(host, instance);
    }
};
