// The main plug-in: the host's automation and export entries (from the host interface) over the
// whole application. Before the application first starts it puts the host behind the shell's
// hooks and installs the real views and dialogs, as the standalone program does.
#include <cstring>

#include <wx/string.h>

#include "host/automationentry.h"
#include "host/exportentry.h"
#include "host/psplugincodec.h"
#include "host/recordedparams.h"
#include "libs/guicontrols/sizeviews.h"
#include "libs/misc/neuralenlarge.h"
#include "libs/gpucheck/gpuoptimization.h"
#include "libs/printsys/printdialogs.h"
#include "libs/printsys/printercodec.h"
#include "src/resizers/savedialog.h"
#include "vell/oxp2app.h"
#include "vell/services/hostservices.h"
#include "vell/tesselapp.h"

namespace
{
bool AboutAsked()
{
    return AboutRequest != 0;
}

HostLayerSize PrepareRegion(int32_t layer, int32_t flag)
{
    const IntSizePair size = PrepareHostLayerRegion(layer, flag != 0);
    return {size.width, size.height};
}

bool HostImageModeSupported()
{
    return HostModeToPixelFormat(false, nullptr).GetTypeCode() != 0;
}

wxString ExportDocumentName()
{
    const HostExportRecord* r = GetExportRecord();
    if (!r) return wxString();
    const size_t length = r->documentName[0];
    return wxString::FromUTF8(reinterpret_cast<const char*>(r->documentName + 1), length);
}

void WriteRecorded(FilterDoc* job)
{
    WriteRecordedSettings(job);
}

void SetResult(int32_t result)
{
    if (ExportParameterBlock && ExportParameterBlock->result) *ExportParameterBlock->result = int16_t(result);
}

void InstallHost()
{
    static const HostServices services = {
        IsAutomationMode,    IsRecordedRunWithoutDialog, PrepareRegion,        ApplyRecordedSettings,
        WriteRecorded,       AboutAsked,               PsPluginCodec::Create, HostImageModeSupported,
        ExportDocumentName,  SetResult,
    };
    SetHostServices(&services);
    // The module's own copy of the shell makes the product's application when the entry starts
    // the toolkit.
    InstallProductAppFactory(true);
    InstallSizeViews();
    InstallSaveDialogs();
    InstallPrintDialog();
    RegisterNeuralFilters();
    InstallPrinterCodec();
    SetRecreateNetworkPoolHook([] {
        if (TesselApp* app = GetTesselApp()) app->RecreateNetworkPool();
    });
}

// Only a function pointer is set while the module loads; the installing waits for the first call.
struct Registration
{
    Registration() { SetHostStartHook(InstallHost); }
} registration;
} // namespace
