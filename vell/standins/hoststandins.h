// The plain behaviour without a host: a standalone run is no automation run, has no recorded
// parameters and no host document to prepare; it asks for no about box, its host codec is the
// codec framework's stand-in that reports itself unavailable, and it has no export record.
#pragma once
#include <cstdint>
#include <wx/string.h>
#include "vell/services/hostservices.h"

class FilterDoc;
class FormatCodec;

bool StandInIsAutomationMode();
bool StandInIsRecordedRunWithoutDialog();
HostLayerSize StandInPrepareHostLayerRegion(int32_t layer, int32_t flag);
bool StandInApplyRecordedSettings(FilterDoc* job);
void StandInWriteRecordedSettings(FilterDoc* job);
bool StandInIsAboutRequest();
FormatCodec* StandInCreateHostCodec();
bool StandInIsHostImageModeSupported();
wxString StandInGetExportDocumentName();
void StandInSetHostResult(int32_t result);
