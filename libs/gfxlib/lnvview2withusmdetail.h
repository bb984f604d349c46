// The Tessel XL scaler with enhanced detail: a graph of the Tessel XL scaler followed, when
// "Enhance Detail" is set, by the enhanced-detail filter over the enlarged rows.
#pragma once

#include "libs/gfxlib/combinedgfxfilter.h"

class LnvView2WithUsmDetail : public CombinedGfxFilter
{
public:
    static const char* const kDescription;

    GfxFilter* scaler = nullptr;
    GfxFilter* detail = nullptr;

    void Init() override;
    void ConfigureGraph() override;

    static GfxFilter* Create(GfxFilterHost* host, int instance)
    {
        return CreateGfxFilter<LnvView2WithUsmDetail>(host, instance);
    }
};
