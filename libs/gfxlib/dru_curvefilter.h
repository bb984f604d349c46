// Maps every channel value through a lookup table built from a curve: values 0..1 at
// evenly spaced input levels. A derived filter only says what its curve looks like. The
// curve is made again only when the parameter values change, the table only when the curve
// or the source's channel depth changes, so repeated runs cost one lookup per channel.
#pragma once

#include <cstdint>

#include "libs/gfxlib/gfxfilter.h"
#include "libs/gfxlib/valuearray.h"
#include "zel/bytebuffer.h"

class Dru_CurveFilter : public GfxFilter
{
public:
    ValueArray<double> curve;
    bool interpolate = true;
    ByteBuffer table;
    int32_t tableBits = 0;
    int32_t paramsHash = 0;
    bool curveValid = false;

    void Init() override;
    void Prepare() override;
    void ProcessLine(int32_t x, int32_t y, int32_t width, ImageAccessor* dest) override;

    // Fills curve from the filter's parameters; false when no curve can be made.
    virtual bool MakeCurve() = 0;

    // Builds the table for channels of the given depth from the current curve.
    void BuildTable(int32_t bits);
};
