// Stretches the levels between a black point and a white point over the whole range;
// levels outside them clip. A black point above the white point inverts the range.
#pragma once

#include "libs/gfxlib/dru_curvefilter.h"

class StretchContrast : public Dru_CurveFilter
{
public:
    static const char* const kDescription;

    bool MakeCurve() override;

    static GfxFilter* Create(GfxFilterHost* host, int instance)
    {
        return CreateGfxFilter<StretchContrast>(host, instance);
    }
};
