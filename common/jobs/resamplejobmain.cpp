/*
 * Stores a print width or height, and when a unit other than kNone comes with it, sets that unit
 * on both entries so the pair agrees.
 */
#include "common/jobs/resamplejobmain.h"

wxIMPLEMENT_DYNAMIC_CLASS(ResampleJobMain, FilterDoc);

void ResampleJobMain::SetPrintWidth(int unit, double value)
{
    SetValue(kPrintWidth, Units::kNone, value);
    if (unit != Units::kNone)
    {
        SetUnit(kPrintWidth, unit);
        SetUnit(kPrintHeight, unit);
    }
}

void ResampleJobMain::SetPrintHeight(int unit, double value)
{
    SetValue(kPrintHeight, Units::kNone, value);
    if (unit != Units::kNone)
    {
        SetUnit(kPrintWidth, unit);
        SetUnit(kPrintHeight, unit);
    }
}
