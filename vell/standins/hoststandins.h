// The plain behaviour without a host: a standalone run is no automation run, has no recorded
// parameters and no host document to prepare.
#pragma once
#include <cstdint>

class FilterDoc;

bool StandInIsAutomationMode();
bool StandInIsRecordedRunWithoutDialog();
void StandInPrepareHostLayerRegion(int32_t layer, int32_t flag);
bool StandInApplyRecordedSettings(FilterDoc* job);
void StandInWriteRecordedSettings(FilterDoc* job);
