// Darkens pixels in proportion to a power of the local gradient, so edges read like
// pencil strokes.
#pragma once

#include "libs/gfxlib/gfxfilter.h"

class FilterSketchEdge3 : public GfxFilter
{
public:
    static const char* const kDescription;

    void ProcessLine(int32_t x, int32_t y, int32_t width, ImageAccessor* dest) override;
    void GetSourceArea(IntRect& rect, int input) override;

    static GfxFilter* Create(GfxFilterHost* host, int instance)
    {
        return CreateGfxFilter<FilterSketchEdge3>(host, instance);
    }
};
