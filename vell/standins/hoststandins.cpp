/*
 * Supplies the default entries of the host table, with fixed answers and no state.
 */
#include "vell/standins/hoststandins.h"

#include "formats/standins/pluginstandincodec.h"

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
    // Value-initialised to 0 x 0, the size that stands for no host.
    return {};
}

bool StandInApplyRecordedSettings(FilterDoc*)
{
    return false;
}

void StandInWriteRecordedSettings(FilterDoc*) {}

bool StandInIsAboutRequest()
{
    return false;
}

FormatCodec* StandInCreateHostCodec()
{
    return PluginStandInCodec::Create();
}

bool StandInIsHostImageModeSupported()
{
    // True, unlike the other yes/no answers here, so a caller's mode check passes without a host.
    return true;
}

wxString StandInGetExportDocumentName()
{
    return wxString();
}

void StandInSetHostResult(int32_t) {}
