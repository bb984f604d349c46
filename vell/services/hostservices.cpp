#include "vell/services/hostservices.h"

#include "vell/standins/hoststandins.h"

namespace
{
AutomationData* currentAutomationData = nullptr;
// The order must follow the declaration of HostServices. Four entries share the type bool (*)(),
// so two of them swapped would still compile.
const HostServices standIns = {&StandInIsAutomationMode, &StandInIsRecordedRunWithoutDialog,
                               &StandInPrepareHostLayerRegion, &StandInApplyRecordedSettings,
                               &StandInWriteRecordedSettings, &StandInIsAboutRequest,
                               &StandInCreateHostCodec, &StandInIsHostImageModeSupported,
                               &StandInGetExportDocumentName, &StandInSetHostResult};
HostServices services = standIns;
} // namespace

AutomationData* GetCurrentAutomationData()
{
    return currentAutomationData;
}

// Stores only the pointer. Whoever sets a record must set null or another one before destroying
// it, as GetCurrentAutomationData returns the last value set.
void SetCurrentAutomationData(AutomationData* data)
{
    currentAutomationData = data;
}

namespace HostCalls
{
bool IsAutomationMode()
{
    return services.isAutomationMode();
}

bool IsRecordedRunWithoutDialog()
{
    return services.isRecordedRunWithoutDialog();
}

HostLayerSize PrepareHostLayerRegion(int32_t layer, int32_t flag)
{
    return services.prepareHostLayerRegion(layer, flag);
}

bool ApplyRecordedSettings(FilterDoc* job)
{
    return services.applyRecordedSettings(job);
}

void WriteRecordedSettings(FilterDoc* job)
{
    services.writeRecordedSettings(job);
}

bool IsAboutRequest()
{
    return services.isAboutRequest();
}

FormatCodec* CreateHostCodec()
{
    return services.createHostCodec();
}

bool IsHostImageModeSupported()
{
    return services.isHostImageModeSupported();
}

wxString GetExportDocumentName()
{
    return services.getExportDocumentName();
}

void SetHostResult(int32_t result)
{
    services.setHostResult(result);
}

} // namespace HostCalls

void SetHostServices(const HostServices* table)
{
    services = table ? *table : standIns;
    // A table may leave entries it has nothing for; those keep the plain behaviour.
    if (!services.isAutomationMode) services.isAutomationMode = standIns.isAutomationMode;
    // A new member of HostServices needs such a line too, or its forwarding function could call
    // through null.
    if (!services.isRecordedRunWithoutDialog) services.isRecordedRunWithoutDialog = standIns.isRecordedRunWithoutDialog;
    if (!services.prepareHostLayerRegion) services.prepareHostLayerRegion = standIns.prepareHostLayerRegion;
    if (!services.applyRecordedSettings) services.applyRecordedSettings = standIns.applyRecordedSettings;
    if (!services.writeRecordedSettings) services.writeRecordedSettings = standIns.writeRecordedSettings;
    if (!services.isAboutRequest) services.isAboutRequest = standIns.isAboutRequest;
    if (!services.createHostCodec) services.createHostCodec = standIns.createHostCodec;
    if (!services.isHostImageModeSupported) services.isHostImageModeSupported = standIns.isHostImageModeSupported;
    if (!services.getExportDocumentName) services.getExportDocumentName = standIns.getExportDocumentName;
    if (!services.setHostResult) services.setHostResult = standIns.setHostResult;
}
