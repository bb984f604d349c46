#include "host/automationentry.h"

#include <cstdio>
#include <cstdlib>

#include <wx/app.h>
#include <wx/init.h>

#include "host/exportentry.h"
#include "host/hostautomationview.h"
#include "host/proxycommand.h"
#include "host/psplugincodec.h"
#include "host/suites/hostobjects.h"
#include "host/suites/hostsuiteholder.h"
#include "libs/wxapp/hostedmode.h"

HostPluginRef HostPluginReference = nullptr;
HostActionParameters* RecordedActionParameters = nullptr;
intptr_t AboutRequest = 0;

namespace
{
// Written by the suspended-history procedure, read and reset by its caller.
int32_t SuspendedHistoryResult = 0;
bool SuspendedProcRan = false;

bool IsEqual(const char* a, const char* b)
{
    if (!a || !b) return false;
    return HostBasicSuite && HostBasicSuite->IsEqual ? HostBasicSuite->IsEqual(a, b) != 0 : false;
}

void CheckBuildOnce(const char* programName)
{
    // Both entries share the check, each under its own name, once per process.
    static const char* checkedFor = nullptr;
    if (checkedFor) return;
    checkedFor = programName;
    wxApp::CheckBuildOptions(WX_BUILD_OPTIONS_SIGNATURE, programName);
}
} // namespace

namespace
{
HostStartHook startHook = nullptr;
bool started = false;
} // namespace

void SetHostStartHook(HostStartHook hook)
{
    startHook = hook;
}

void RunHostedApp(const char* programName)
{
    CheckBuildOnce(programName);
    if (!started && startHook) startHook();
    started = true;
    HostedMode::Enter();
    int argc = 0;
    HostedMode::BeforeToolkitStart();
    wxEntry(argc, static_cast<char**>(nullptr));
    // A start that never reached the application's initialisation gives the host its
    // environment back here.
    HostedMode::AfterToolkitStart();
    wxEntryCleanup();
    ReleaseHostSuites();
}

void RunAutomationApp(bool about)
{
    AboutRequest = about ? 1 : 0;
    RunHostedApp("Ornaxo Automation plug-in");
}

void RunExportApp(HostParameterBlock* block, HostAboutRecord* about)
{
    ExportParameterBlock = block;
    AboutRequest = reinterpret_cast<intptr_t>(about);
    RunHostedApp("Ornaxo Export plug-in");
}

bool IsRecordedRunWithoutDialog()
{
    return IsAutomationMode() && RecordedActionParameters &&
           RecordedActionParameters->playInfo != kHostPlayDialog;
}

extern "C" int32_t AutoPluginMain(const char* caller, const char* selector, void* message)
{
    auto* m = static_cast<HostAutomationMessage*>(message);
    int32_t result = 0;
    HostBasicSuite = m ? m->header.basic : nullptr;
    const bool doIt = IsEqual(caller, HOST_CALLER_HOST) && IsEqual(selector, HOST_SELECTOR_DO_IT);
    try
    {
        if (doIt && m) RecordedActionParameters = m->actionParameters;
    }
    catch (...)
    {
    }
    if (m) HostPluginReference = m->header.self;
    try
    {
        if (IsEqual(caller, HOST_CALLER_INTERFACE) && IsEqual(selector, HOST_SELECTOR_ABOUT))
            RunAutomationApp(true);
        if (doIt)
        {
            SetExportRecord(nullptr);
            AutomationFilterData data;
            result = RunWithSuspendedHistory(data, m);
        }
    }
    catch (...)
    {
        result = kHostErrParam;
    }
    ReleaseHostSuites();
    return result;
}

int32_t RunWithSuspendedHistory(AutomationFilterData& data, HostAutomationMessage* message)
{
    HostReferenceHandle reference(true);
    struct ZStringGuard
    {
        HostZString z = nullptr;
        ~ZStringGuard()
        {
            if (!z) return;
            try
            {
                ZStringProcs()->Release(z);
            }
            catch (...)
            {
            }
        }
    } name;
    HostErr err = UIHooksProcs()->GetPluginName(message ? message->header.self : nullptr, &name.z);
    if (err != kHostNoErr)
    {
        data.lastHostError = err;
        throw &data;
    }
    err = ReferenceProcs()->PutEnumerated(reference.Get(), HostCode("Dcmn"), HostCode("Ordn"),
                                          HostCode("Trgt"));
    if (err != kHostNoErr)
    {
        data.lastHostError = err;
        throw &data;
    }
    SuspendedHistoryResult = 0;
    SuspendedProcRan = false;
    const HostErr suspend =
        ControlProcs()->SuspendHistory(reference.Get(), OnSuspendedHistory, &data, name.z);
    int32_t result = SuspendedHistoryResult;
    // A host that refused the scope never ran the procedure: its own error is the answer, so a
    // refusal never reads as a finished run.
    if (!SuspendedProcRan) result = suspend != kHostNoErr ? suspend : kHostErrParam;
    data.lastHostError = result;
    SuspendedHistoryResult = 0;
    return result;
}

extern "C" HostErr OnSuspendedHistory(void* p)
{
    auto* data = static_cast<AutomationFilterData*>(p);
    SuspendedProcRan = true;
    if (!data)
    {
        SuspendedHistoryResult = kHostErrParam;
        return kHostErrParam;
    }
    int32_t result = 0;
    try
    {
        result = RunAutomationOnDocument(*data);
    }
    catch (AutomationFilterData* thrown)
    {
        result = thrown ? thrown->lastHostError : int32_t(HostCode("fbar"));
    }
    catch (int32_t code)
    {
        result = code;
    }
    catch (...)
    {
        result = int32_t(HostCode("fbar"));
    }
    if (result == 0)
    {
        if (data->targetLayer != -1) RestoreLayerSelection(*data);
        RestoreChannelSelection(*data);
    }
    SuspendedHistoryResult = result;
    return result;
}

int32_t RunAutomationOnDocument(AutomationFilterData& data)
{
    const HostErr read = ReadHostDocument(data);
    data.lastHostError = read;
    if (read != 0) throw &data;
    const int32_t probe = SendProxyCommand(kProxyDocumentInfo, nullptr);
    if (probe != 0) return probe;
    CurrentAutomationData = &data;
    // Each run starts on the whole document at 100 %: the regions and the scale the last job of
    // an earlier run left behind belong to that run's document, and the host image would be
    // opened as that job's layer.
    CurrentHostRegions = HostRegions();
    ProxySenderState.wholeDocument = true;
    AutomationScalePercent = AutomationScale();
    // The shell's batch sees the document through its own interface and clears it at its end.
    HostAutomationView view(data);
    SetCurrentAutomationData(&view);
    RowTransferFailure = 0;
    BandTransferTimes = HostBandTimes();
    RunAutomationApp(false);
    if (std::getenv("OV_BAND_TIMES"))
        std::fprintf(stderr, "band transfer: %d reads %.3f s, %d writes %.3f s\n", BandTransferTimes.reads,
                     BandTransferTimes.readSeconds, BandTransferTimes.writes, BandTransferTimes.writeSeconds);
    const bool completed = CurrentAutomationData == nullptr || GetCurrentAutomationData() == nullptr;
    CurrentAutomationData = nullptr;
    SetCurrentAutomationData(nullptr);
    if (completed) return 0;
    // A band that could not cross to the filter plug-in failed its job; the run says so apart
    // from a plain cancel.
    const int32_t transfer = RowTransferFailure;
    RowTransferFailure = 0;
    return transfer != 0 ? transfer : kHostErrCancelled;
}

void RestoreLayerSelection(AutomationFilterData& data)
{
    if (data.SelectLayer(data.targetLayer)) data.layerMadeCurrent = data.targetLayer;
    if (data.SelectLayer(-1)) data.layerMadeCurrent = -1;
}

void RestoreChannelSelection(AutomationFilterData& data)
{
    bool first = true;
    for (uint64_t i = 0; i < data.channels.Count(); ++i)
    {
        if (data.channels[i]->visible == 0) continue;
        SelectHostChannel(int32_t(i + 1), !first);
        first = false;
    }
}
