/*
 * Fills in missing resolution values and units, and maps units to and from file codes, with per
 * inch as the result for whatever is not per centimetre.
 */
#include "formats/resolution.h"

#include <cmath>

#include "libs/units/units.h"

// A value that truncates to 0 counts as missing; so does a NaN.
static bool IsMissing(double v)
{
    // Comparisons with NaN are false, so the negation catches it; 0.9 is missing, -96 is not.
    return !(std::fabs(v) >= 1.0);
}

void NormalizeResolution(double* xres, int* xunit, double* yres, int* yunit)
{
    double x = *xres, y = *yres;
    int xu = *xunit, yu = *yunit;
    if (xu == Units::kNone) xu = Units::kPixelsPerInch;
    if (yu == Units::kNone) yu = Units::kPixelsPerInch;
    if (IsMissing(x))
    {
        if (!IsMissing(y))
            x = Units::ConvertResolution(yu, xu, y);
        else
        {
            x = y = kDefaultResolution;
            xu = yu = Units::kPixelsPerInch;
        }
    }
    // After the double default y is already 96, so this conversion runs only when x alone was
    // given.
    if (IsMissing(y)) y = Units::ConvertResolution(xu, yu, x);
    *xres = x;
    *xunit = xu;
    *yres = y;
    *yunit = yu;
}

int TiffResolutionUnitFromUnit(int unit)
{
    return unit == Units::kPixelsPerCentimetre ? 3 : 2;
}

int UnitFromDensityUnit(int densityUnit)
{
    return densityUnit == 2 ? Units::kPixelsPerCentimetre : Units::kPixelsPerInch;
}

int DensityUnitFromUnit(int unit)
{
    return unit == Units::kPixelsPerCentimetre ? 2 : 1;
}
