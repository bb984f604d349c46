#include "vell/standins/hoststandins.h"

bool StandInIsAutomationMode()
{
    return false;
}

bool StandInIsRecordedRunWithoutDialog()
{
    return false;
}

void StandInPrepareHostLayerRegion(int32_t, int32_t) {}

bool StandInApplyRecordedSettings(FilterDoc*)
{
    return false;
}

void StandInWriteRecordedSettings(FilterDoc*) {}
