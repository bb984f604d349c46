// "Enhanced Detail": sharpens where the image has little local detail and leaves busy areas
// as they are. The mask is the stretched, blurred largest channel difference between the
// image and a blur of it; the unsharp-masked image is laid over the original through the
// inverted mask, and the result over the original again with the amount as opacity. The
// other two views show the mask over the image in red, or the mask alone.
#pragma once

#include "libs/gfxlib/combinedgfxfilter.h"

class UsmDetail : public CombinedGfxFilter
{
public:
    static const char* const kDescription;

    enum View : int32_t
    {
        kViewNormal = 0,
        kViewMaskEffect = 1,
        kViewMask = 2
    };

    GfxFilter* blurA = nullptr;
    GfxFilter* blurB = nullptr;
    GfxFilter* sharpen = nullptr;
    GfxFilter* gray = nullptr;
    GfxFilter* stretch = nullptr;
    GfxFilter* maskedBlend = nullptr;
    GfxFilter* differenceBlend = nullptr;
    GfxFilter* finalBlend = nullptr;
    GfxFilter* solid = nullptr;
    GfxFilter* cache = nullptr;

    void Init() override;
    void ConfigureGraph() override;

    static GfxFilter* Create(GfxFilterHost* host, int instance)
    {
        return CreateGfxFilter<UsmDetail>(host, instance);
    }
};
