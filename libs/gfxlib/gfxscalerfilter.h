#pragma once

#include "libs/gfxlib/gfxfilter.h"

// The base of the scalers: eight area parameters map a source rectangle (in source pixels)
// onto a destination rectangle (in destination pixels).
class FilterParams;

// The definitions of the eight area parameters as the scalers' descriptions spell them.
#define OV_SCALER_AREA_PARAMS                                                                       \
    "double sourceX; min=0; max=-1;"                                                                \
    "double sourceY; min=0; max=-1;"                                                                \
    "double sourceWidth; min=0; max=-1;"                                                            \
    "double sourceHeight; min=0; max=-1;"                                                           \
    "int destX; min=0; max=-1;"                                                                     \
    "int destY; min=0; max=-1;"                                                                     \
    "int destWidth; min=0; max=-1;"                                                                 \
    "int destHeight; min=0; max=-1;"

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
