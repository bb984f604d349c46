// The plain behaviour without a host: a standalone run is no automation run, has no recorded
// parameters and no host document to prepare.
#pragma once
#include <cstdint>
#include "vell/services/hostservices.h"

class FilterDoc;

bool StandInIsAutomationMode();
bool StandInIsRecordedRunWithoutDialog();
HostLayerSize StandInPrepareHostLayerRegion(int32_t layer, int32_t flag);
bool StandInApplyRecordedSettings(FilterDoc* job);
void StandInWriteRecordedSettings(FilterDoc* job);
