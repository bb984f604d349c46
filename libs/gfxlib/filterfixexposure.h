// Brightens shadows and pulls down highlights by their surroundings: the brightness of the
// source is blurred, mapped through the exposure curve and laid over the unchanged source
// with the overlay blend, so dark surroundings lift a pixel and bright ones lower it.
#pragma once

#include "libs/gfxlib/combinedgfxfilter.h"

class FilterFixExposure : public CombinedGfxFilter
{
public:
    static const char* const kDescription;

    GfxFilter* dummy = nullptr;
    GfxFilter* brightness = nullptr;
    GfxFilter* blur = nullptr;
    GfxFilter* curve = nullptr;
    GfxFilter* overlay = nullptr;

    void Init() override;
    void ConfigureGraph() override;
    // Grows the rectangle by the blur radius; the graph is not walked.
    void GetSourceArea(IntRect& rect, int input) override;

    static GfxFilter* Create(GfxFilterHost* host, int instance)
    {
        return CreateGfxFilter<FilterFixExposure>(host, instance);
    }
};
