// A plain copy of its input moved by an offset; it fans one input out to several consumers.
#pragma once

#include "libs/gfxlib/gfxfilter.h"

class DummyFilter : public GfxFilter
{
public:
    static const char* const kDescription;

    void ProcessLine(int32_t x, int32_t y, int32_t width, ImageAccessor* dest) override;
    void GetSourceArea(IntRect& rect, int input) override;

    static GfxFilter* Create(GfxFilterHost* host, int instance)
    {
        return CreateGfxFilter<DummyFilter>(host, instance);
    }
};
