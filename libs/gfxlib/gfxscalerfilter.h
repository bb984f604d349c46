#pragma once

#include "libs/gfxlib/gfxfilter.h"

// The base of the scalers: eight area parameters map a source rectangle (in source pixels)
// onto a destination rectangle (in destination pixels).
class FilterParams;

class GfxScalerFilter : public GfxFilter
{
public:
    static void SetAreaParams(FilterParams* params, int32_t destX, int32_t destY, int32_t destW,
                              int32_t destH, double sourceX, double sourceY, double sourceW, double sourceH);
    static void SetAreaParamsFromRects(FilterParams* params, const DoubleRect& source, const IntRect& dest);
    static void SetAreaParamsSnapped(FilterParams* params, double sourceX, double sourceY, double sourceW,
                                     double sourceH, double destX, double destY, double destW, double destH);
    static void SnapDestRect(IntRect& out, DoubleRect& source, const DoubleRect& dest);
    static void SourceRectForDest(DoubleRect& out, GfxFilter* filter, const IntRect& dest);
};
