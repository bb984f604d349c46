#include "vell/standins/hoststandins.h"

bool StandInIsAutomationMode()
{
    return false;
}

bool StandInIsRecordedRunWithoutDialog()
{
    return false;
}

HostLayerSize StandInPrepareHostLayerRegion(int32_t, int32_t)
{
    return {};
}

bool StandInApplyRecordedSettings(FilterDoc*)
{
    return false;
}

void StandInWriteRecordedSettings(FilterDoc*) {}
