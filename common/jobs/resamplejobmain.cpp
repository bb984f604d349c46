#include "common/jobs/resamplejobmain.h"

wxIMPLEMENT_DYNAMIC_CLASS(ResampleJobMain, FilterDoc);

void ResampleJobMain::SetPrintWidth(int unit, double value)
{
    SetValue(kPrintWidth, 11, value);
    if (unit != 11)
    {
        SetUnit(kPrintWidth, unit);
        SetUnit(kPrintHeight, unit);
    }
}

void ResampleJobMain::SetPrintHeight(int unit, double value)
{
    SetValue(kPrintHeight, 11, value);
    if (unit != 11)
    {
        SetUnit(kPrintWidth, unit);
        SetUnit(kPrintHeight, unit);
    }
}
