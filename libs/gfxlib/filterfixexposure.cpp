#include "libs/gfxlib/filterfixexposure.h"

#include <cmath>

#include "libs/gfxlib/dru_brightnessoverlayfilter.h"
#include "libs/gfxlib/dru_extractbrightnessfilter.h"
#include "libs/gfxlib/dru_fixexposurecurve.h"
#include "libs/gfxlib/dru_gaussblur.h"
#include "libs/gfxlib/dummyfilter.h"
#include "libs/gfxlib/filterhost.h"

const char* const FilterFixExposure::kDescription =
    "\x01id\x02 0x1098"
    "\x01name\x02 Fix Exposure"
    "\x01params\x02 pct Brighten; def=50;pct Darken; def=50;double Radius; min=0; max=50; def=21;";

void FilterFixExposure::Init()
{
    dummy = AddSubFilter(DummyFilter::kDescription, DummyFilter::Create, 1);
    brightness =
        AddSubFilter(Dru_ExtractBrightnessFilter::kDescription, Dru_ExtractBrightnessFilter::Create, 1);
    blur = AddSubFilter(Dru_GaussBlur::kDescription, Dru_GaussBlur::Create, 1);
    curve = AddSubFilter(Dru_FixExposureCurve::kDescription, Dru_FixExposureCurve::Create, 1);
    overlay = AddSubFilter(Dru_BrightnessOverlayFilter::kDescription, Dru_BrightnessOverlayFilter::Create, 1);
}

void FilterFixExposure::ConfigureGraph()
{
    ClearConnections();
    // The dummy fans the source out: once to the brightness branch, once as the
    // background of the overlay.
    ConnectInput(0, dummy, 0);
    Connect(dummy, brightness, 0);
    Connect(brightness, blur, 0);
    Connect(blur, curve, 0);
    Connect(dummy, overlay, 0);
    Connect(curve, overlay, 1);
    Connect(overlay, this, 0);
    // Copied at every run, so the curve sees a new value block exactly when Brighten or
    // Darken change and only then makes its curve again.
    const FilterParams* p = host ? host->params : nullptr;
    SetSubParam(blur, "Radius", p ? p->GetDouble("Radius") : 0);
    SetSubParam(curve, "Brighten", p ? p->GetDouble("Brighten") : 0);
    SetSubParam(curve, "Darken", p ? p->GetDouble("Darken") : 0);
}

void FilterFixExposure::GetSourceArea(IntRect& rect, int)
{
    const float radius = static_cast<float>(host && host->params ? host->params->GetDouble("Radius") : 0);
    const int32_t grow = static_cast<int32_t>(std::ceil(radius));
    rect.Inflate(grow, grow, grow, grow);
}
