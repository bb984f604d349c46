/*
 * Keeps the value and its limits in pixels and converts them for display, so switching units
 * starts from the pixel numbers and not from rounded text.
 */
#include "libs/guicontrols/base/tceditrangepd.h"

#include "libs/units/units.h"

tcEditRangePD::tcEditRangePD(wxWindow* parent, int id)
    : tcEditRange(parent, id, 0, 2, 4, 0, 0, 100, 1, wxS("pixels"))
{
    UpdateUnit();
}

void tcEditRangePD::SetUnit(int u)
{
    if (u == unit) return;
    unit = u;
    SetUnitLabel(Units::GetName(unit, false));
    UpdateUnit();
}

void tcEditRangePD::UpdateUnit()
{
    double v = valuePixels, mn = minPixels, mx = maxPixels;
    if (unit == Units::kPixels)
    {
        SetDigits(0, 0, 0);
        SetStep(1);
    }
    else
    {
        v = Units::PixelsToLength(unit, v, resolution);
        mn = Units::PixelsToLength(unit, mn, resolution);
        mx = Units::PixelsToLength(unit, mx, resolution);
        SetDigits(0, 1, 2);
        SetStep(0.1);
    }
    // The range comes first because ShowValue clamps against it. Without notification
    // OnValueChanged does not run, and valuePixels stays exact.
    SetRange(mn, mx);
    ShowValue(v, false);
    Refresh();
}

bool tcEditRangePD::OnValueChanged()
{
    const double v =
        unit == Units::kPixels ? GetValue() : Units::LengthToInches(unit, GetValue()) * resolution;
    // The fraction is cut off: 1.255 inches at 300 gives 376. Returning false lets the base post
    // its event after the pixel value is stored.
    valuePixels = static_cast<int32_t>(v);
    return false;
}
