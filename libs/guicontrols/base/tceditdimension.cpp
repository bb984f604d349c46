/*
 * Fits the decimals and the allowed range of a numeric field to the unit it shows. The constructor
 * takes the category's default unit and SetUnit switches it later; both derive the digits through
 * UpdateDigits, which leaves the text alone until it is next redrawn.
 */
#include "libs/guicontrols/base/tceditdimension.h"

#include "libs/units/units.h"

tcEditDimension::tcEditDimension(wxWindow* parent, int category, uint32_t maxPx, bool horiz)
    : tcEditRange(parent, wxID_ANY, 0, 2, 4, 0, 0, 100, 1, wxString()), unit(Units::GetDefault(category)),
      unitCategory(category), maxPixels(maxPx), horizontal(horiz)
{
    UpdateDigits();
    SetRange(1, maxPixels);
    UpdateText();
}

void tcEditDimension::UpdateDigits()
{
    // The range test relies on the numeric order of the Units constants from kPrintPercent to
    // kPoint.
    if (unitCategory == Units::kCategoryResolution || (unit >= Units::kPrintPercent && unit <= Units::kPoint))
        SetDigits(0, 0, 4);
    else if (unit == Units::kPixelPercent || unit == Units::kResolutionPercent)
        SetDigits(0, 1, 2);
    else
        SetDigits(0, 0, 0);
}

void tcEditDimension::SetUnit(int u, double reference, double resolution)
{
    unit = u;
    UpdateDigits();
    switch (unit)
    {
    case Units::kPixelPercent:
    case Units::kPrintPercent:
    case Units::kResolutionPercent:
        // With 30000 pixels at most and a reference of 6000 the limit is 500 percent. The
        // reference is also a divisor in the two resolution cases, so it must not be zero.
        SetRange(0, maxPixels * 100.0 / reference);
        break;
    case Units::kPixelsPerInch:
        SetRange(1, resolution * 1000000.0 / reference);
        break;
    case Units::kPixelsPerCentimetre:
        // An inch has 2.54 centimetres: a limit of 254 per inch becomes 100 per centimetre.
        SetRange(1, resolution * 1000000.0 / reference / 2.54);
        break;
    case Units::kInch:
    case Units::kMillimetre:
    case Units::kCentimetre:
    case Units::kPica:
    case Units::kPoint:
        SetRange(0, Units::PixelsToLength(unit, maxPixels, resolution));
        break;
    case Units::kPixels:
        SetRange(1, maxPixels);
        break;
    default:
        break;
    }
}

int tcEditDimension::GetSizeValueIndex() const
{
    return Units::GetSizeValueIndex(unit, horizontal);
}
