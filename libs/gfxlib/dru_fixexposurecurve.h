// The exposure curve: dark input levels map above mid-grey, bright ones below it, so laid
// over an image with the overlay blend it lifts shadows and pulls down highlights.
#pragma once

#include "libs/gfxlib/dru_curvefilter.h"

class Dru_FixExposureCurve : public Dru_CurveFilter
{
public:
    static const char* const kDescription;

    bool MakeCurve() override;

    static GfxFilter* Create(GfxFilterHost* host, int instance)
    {
        return CreateGfxFilter<Dru_FixExposureCurve>(host, instance);
    }
};
