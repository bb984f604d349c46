/*
 * Builds a graph of ten sub-filters that sharpens an image through a mask made from its own
 * detail. Init creates the sub-filters and ConfigureGraph sets and links them, so Init has to run
 * first. The source passes through the cache to a blur; blur and source are combined, turned to
 * gray, blurred again and stretched into the mask. View then picks the output: the mask itself,
 * the mask shown with a solid colour, or the source blended with its sharpened copy.
 */
#include "libs/gfxlib/usmdetail.h"

#include "libs/gfxlib/cachefilter.h"
#include "libs/gfxlib/dru_blend.h"
#include "libs/gfxlib/dru_blendwithmask.h"
#include "libs/gfxlib/dru_gaussblur.h"
#include "libs/gfxlib/filterhost.h"
#include "libs/gfxlib/filtergrayscale.h"
#include "libs/gfxlib/solidcolor.h"
#include "libs/gfxlib/stretchcontrast.h"
#include "libs/gfxlib/subfilterhost.h"
#include "libs/gfxlib/unsharpmasking.h"

const char* const UsmDetail::kDescription =
    "\x01id\x02 0xD021"
    "\x01input_num\x02 1"
    "\x01name\x02 Enhanced Detail"
    "\x01params\x02 pct Amount; min=0;max=100;def=100;double UsmRadius; min=1; max=100; def=10;double "
    "UsmStrength; min=0; max=10; def=1.25;double BlurRadius; min=1; max=120; def=20;double MaskBlurRadius; "
    "min=1; max=140; def=10;double MaskMin; min=0;max=50.0;def=0;double MaskMax; min=0;max=50;def=50;opt "
    "View; items=Normal|MaskEffect|Mask; def=0;";

void UsmDetail::Init()
{
    blurA = AddSubFilter(Dru_GaussBlur::kDescription, &Dru_GaussBlur::Create, 1);
    blurB = AddSubFilter(Dru_GaussBlur::kDescription, &Dru_GaussBlur::Create, 1);
    sharpen = AddSubFilter(UnsharpMasking::kDescription, &UnsharpMasking::Create, 1);
    gray = AddSubFilter(FilterGrayScale::kDescription, &FilterGrayScale::Create, 1);
    stretch = AddSubFilter(StretchContrast::kDescription, &StretchContrast::Create, 1);
    maskedBlend = AddSubFilter(Dru_BlendWithMask::kDescription, &Dru_BlendWithMask::Create, 1);
    differenceBlend = AddSubFilter(Dru_Blend::kDescription, &Dru_Blend::Create, 1);
    finalBlend = AddSubFilter(Dru_Blend::kDescription, &Dru_Blend::Create, 1);
    solid = AddSubFilter(SolidColor::kDescription, &SolidColor::Create, 1);
    cache = AddSubFilter(CacheFilter::kDescription, &CacheFilter::Create, 1);
}

void UsmDetail::ConfigureGraph()
{
    GfxFilter* all[10] = {blurA, blurB, sharpen, gray, stretch, maskedBlend, differenceBlend, finalBlend, solid,
                          cache};
    // One missing sub-filter leaves the whole graph unset, since the calls below use all ten
    // without a check.
    for (GfxFilter* f : all)
        if (!f) return;
    FilterParams* p = host->params;
    // The source is read by four branches; the cache keeps them from each running the
    // producer upstream. Tagged by the job, so a new job never sees another one's rows.
    SetSubParamText(cache, "CacheName", "UsmDetailSource");
    SetSubParam(cache, "SizePow2", 6);
    SetSubParam(cache, "Prefill", 1);
    SetSubParamText(cache, "CacheTag", String::Hex(static_cast<uint32_t>(host->GetJobSerial()), false).c_str());
    SetSubParam(sharpen, "radius", p->GetDouble("UsmRadius"));
    // At a strength below 0.01, together with the blur of 0 set next, UnsharpMasking copies its
    // rows unchanged.
    SetSubParam(sharpen, "intensity", p->GetDouble("UsmStrength"));
    SetSubParam(sharpen, "blur", 0);
    SetSubParam(blurA, "Radius", p->GetDouble("BlurRadius"));
    SetSubParam(blurB, "Radius", p->GetDouble("MaskBlurRadius"));
    SetSubParam(gray, "Type", 2); // the largest channel
    SetSubParam(maskedBlend, "Invert Mask", 1);
    SetSubParam(differenceBlend, "Blend Method", 8);
    // Both mask limits are given as parts of 255 and passed on as fractions: the default MaskMax
    // of 50 becomes about 0.196.
    SetSubParam(stretch, "Black Point", p->GetDouble("MaskMin") / 255);
    SetSubParam(stretch, "White Point", p->GetDouble("MaskMax") / 255);
    // Multiplied before dividing because integer division drops the fraction: 50 gives 12750 / 100
    // = 127, where 50 / 100 first would give 0.
    SetSubParam(finalBlend, "Opacity", p->GetInt("Amount") * 255 / 100);
    SetSubParam(solid, "col", static_cast<int32_t>(0xFF0000));

    // The links differ by View, so they are rebuilt from none.
    ClearConnections();
    ConnectInput(0, cache, 0);
    Connect(cache, blurA, 0);
    Connect(blurA, differenceBlend, 0);
    Connect(cache, differenceBlend, 1);
    Connect(differenceBlend, gray, 0);
    Connect(gray, blurB, 0);
    Connect(blurB, stretch, 0);
    switch (p->GetInt("View"))
    {
    // The solid colour stands where the sharpened image would, so UsmRadius, UsmStrength and
    // Amount have no effect in this view.
    case kViewMaskEffect:
        Connect(cache, maskedBlend, 0);
        Connect(solid, maskedBlend, 1);
        Connect(stretch, maskedBlend, 2);
        Connect(maskedBlend, this, 0);
        break;
    case kViewMask:
        Connect(stretch, this, 0);
        break;
    // Also taken for a View value outside the list. The mask first blends source and sharpened
    // pixels, then Amount sets how far that result is mixed with the source.
    default:
        Connect(cache, maskedBlend, 0);
        Connect(cache, sharpen, 0);
        Connect(sharpen, maskedBlend, 1);
        Connect(stretch, maskedBlend, 2);
        Connect(cache, finalBlend, 0);
        Connect(maskedBlend, finalBlend, 1);
        Connect(finalBlend, this, 0);
        break;
    }
}
