#include "vell/tesselapp.h"

#include <wx/app.h>
#include <wx/fileconf.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/module.h>
#include <wx/renderer.h>
#include <wx/socket.h>
#include <wx/time.h>

#include "common/gfxlibinterface/externalscaler.h"
#include "common/jobs/cmdlinesetup.h"
#include "common/methodregistry.h"
#include "common/oximage.h"
#include "common/sizepresets.h"
#include "formats/codecmessages.h"
#include "formats/codecregistry.h"
#include "formats/zelimagecodec.h"
#include "libs/gfxlib/spanlist.h"
#include "libs/guicontrols/base/openprogressdialog.h"
#include "libs/i18n/translate.h"
#include "libs/misc/neuralnetwork.h"
#include "libs/misc/oclnetworkpool.h"
#include "libs/settings/bundlepath.h"
#include "libs/settings/settingskeys.h"
#include "libs/settings/settingsstore.h"
#include "libs/units/units.h"
#include "libs/wxapp/runfunc.h"
#include "src/cache/cachedimage.h"
#include "src/cache/memcache.h"
#include "vell/appsettings.h"
#include "vell/batchdoc.h"
#include "vell/codechooks.h"
#include "vell/hostlayerjobs.h"
#include "vell/launcharguments.h"
#include "vell/mainframe.h"
#include "vell/openpaths.h"
#include "vell/oxdocmanager.h"
#include "vell/services/hostservices.h"
#include "vell/services/uiservices.h"
#include "vell/services/updateservices.h"

wxFileName* HostDocumentName = nullptr;
int64_t StartTime = 0;
const void* ModuleImageHandle = nullptr;
bool ShowImageSizeDetails = true;

namespace
{
FormatCodec* MakeHostCodec()
{
    return HostCalls::CreateHostCodec();
}

// The toolkit's GTK renderer hands what it does not draw itself (the pane's disclosure button,
// among others) to the generic renderer, which the toolkit's clean-up frees at the end of a run
// while the GTK renderer keeps pointing at it. A host may run the application several times in
// one process: from the second run on, drawing goes to that run's own generic renderer. A
// module, so that every entry into the toolkit counts, whichever application it makes.
class RendererOfThisRun : public wxModule
{
public:
    bool OnInit() override
    {
        static int runs = 0;
        if (++runs > 1) delete wxRendererNative::Set(new wxDelegateRendererNative(wxRendererNative::GetGeneric()));
        return true;
    }
    void OnExit() override {}

private:
    wxDECLARE_DYNAMIC_CLASS(RendererOfThisRun);
};
wxIMPLEMENT_DYNAMIC_CLASS(RendererOfThisRun, wxModule);

bool RunRecordedBatch(void* app)
{
    return static_cast<TesselApp*>(app)->RunRecordedBatchAndExit();
}
} // namespace

RunMode GetRunMode()
{
    if (!HostedMode::IsOn()) return RunMode::standalone;
    return HostCalls::IsAutomationMode() ? RunMode::automation : RunMode::exporter;
}

TesselApp::TesselApp()
{
    SetVendorName(wxS("Telmarc"));
    SetAppName(wxS("Ornaxo Vell 9"));
    wxLog::SetTimestamp(wxString());
    // Size controls offer every size unit; the remembered units start from that category.
    Units::SetSizeCategory(Units::kCategoryAllSizes);
    SetSizeUnit(Units::GetDefault(Units::kCategoryAllSizes));
    SetDensityUnit(Units::PixelsPerInch());
    auto* keys = new SettingsKeys;
    InitSettingsStore(keys, kAppSettingsKeyNames, kAppSettingsKeyCount, wxString(), wxString());
    SetSettingsKeys(keys);
    // While this object lives its parser is the one every job set-up reads.
    SetApplicationCommandLineParser(&parser);
}

TesselApp::~TesselApp()
{
    ReleaseExternalScalerCache();
    delete HostDocumentName;
    HostDocumentName = nullptr;
    // The batch closes its jobs through the document manager, which goes after it.
    SetBatch(nullptr);
    SetDocManager(nullptr);
    // Decodes still running on a source read only in part are stopped while the codecs are
    // there.
    ResetImageCaches();
    FreeSizePresets();
    UnregisterAllCodecs();
    UnregisterMethods();
    if (&GetApplicationCommandLineParser() == &parser) SetApplicationCommandLineParser(nullptr);
}

bool TesselApp::OnAppInit()
{
    ModuleImageHandle = reinterpret_cast<const void*>(&GetTesselApp);
    RegisterModuleImage(ModuleImageHandle);
    StartTime = wxGetUTCTimeMillis().GetValue();
    SetImageChangedCallback(&ReleaseExternalScalerCache);
    // Opened images are not kept between opens.
    GetOpenedImageCache().Clear();
    GetOpenedImageCache().SetMaxBytes(0);
    const RunMode mode = GetRunMode();
    ShowImageSizeDetails = mode != RunMode::automation;
    SetShowByteSizes(ShowImageSizeDetails);
    SetMaxPixelSize(1000000);

    if (HostCalls::IsAboutRequest())
    {
        wxInitAllImageHandlers();
        ShowAbout(nullptr, GetProductName(), wxString(), wxArrayString());
        ExitMainLoop();
        return false;
    }

    SelectLanguage(wxString());

    HostDocumentName = new wxFileName;
    if (mode == RunMode::exporter)
    {
        if (!HostCalls::IsHostImageModeSupported())
        {
            HostCalls::SetHostResult(-30201);
            return false;
        }
        wxString name = HostCalls::GetExportDocumentName();
        if (name.empty()) name = Translate(L"Untitled");
        HostDocumentName->SetFullName(name);
    }

    BuildSizePresetList(nullptr, 0);

    CodecWarningHook = &IgnoreCodecWarning;
    CodecErrorHook = &ImageCodecLogError;
    CodecWriteRetryHook = &AskRetryWrite;
    // Long reads and folder scans show their progress in the interface's dialog.
    InstallOpenProgressDialog();

    RegisterCodec(&MakeHostCodec);
    RegisterImageCodecs();
    RegisterCodec(&ZelImageCodec::Create);

    if (wxFileConfig* config = OpenProductConfig())
    {
        RegisterResizeMethods(this, config);
        delete config;
    }
    else
        RegisterResizeMethods(this, nullptr);

    LoadPreferences();
    RecreateNetworkPool();

    AddJobCommandLineOptions(parser);
    AddApplicationCommandLineOptions(parser);
    parser.SetLogo(wxString::Format(wxS("%s %s\nBuild date: %s"), GetAppName(), GetVersionText(*this, wxString()),
                                    wxString::FromAscii(__DATE__)));

    filesToOpen.clear();
    if (mode == RunMode::standalone)
    {
        wxArrayString arguments;
        for (int i = 1; i < argc; ++i)
            arguments.Add(argv[i]);
        filesToOpen = ClassifyLaunch(arguments).paths;
    }
    else
        filesToOpen.Add(wxS("plugin"));

    if (mode != RunMode::standalone && HostCalls::IsRecordedRunWithoutDialog())
    {
        SetBatch(new BatchDoc);
        FilterDoc* job = CreateJobDocument(this, batch);
        if (job && HostCalls::ApplyRecordedSettings(job))
        {
            batch->SetCurrentDocument(job, true);
            RunOnGuiThread(&RunRecordedBatch, this, 0);
            return true;
        }
        if (job) CloseJobDocument(job);
        // Nothing of the recorded run stays behind for the window run.
        SetBatch(nullptr);
    }

    GetAppSettingString(kKeyOutputFormat, &outputFormat, wxString());

    auto* frame = new MainFrame(nullptr, wxDefaultPosition, wxDefaultSize);
    mainWindow = frame;
    CancelPreview();
    SetBatch(new BatchDoc);
    MainFrame::AttachBatch(frame, batch);
    batch->UpdateAllViews();
    LoadProcessingSettings();
    UpdateMainWindowTitle();
    CancelPreview();
    if (mode != RunMode::standalone) HostCalls::PrepareHostLayerRegion(-1, 0);

    if (!filesToOpen.empty() && batch->GetDocCount() == 0)
    {
        if (mode == RunMode::standalone)
            AddStartupTask(new OpenPathsAtStartupTask(filesToOpen));
        else
            AddStartupTask(new OpenAtStartupTask(filesToOpen[0], 0));
    }
    AddStartupTask(new ShowCheckForUpdatesTask);
    CallAfter(&TesselApp::ShowMainWindowModal);
    return true;
}

int TesselApp::OnExit()
{
    SaveDefaultPresetNames();
    // The tile generator's worker and the OpenCL networks go while the locks still lock: once
    // threading is off, a worker still running would share state unguarded.
    ReleaseExternalScalerCache();
    DestroyOCLNetworkPool();
    ZelThreadLock::DisableThreading();
    SpanList::FreeElementPool();
    while (wxSocketBase::IsInitialized())
        wxSocketBase::Shutdown();
    SetLanguage(-1);
    return oxAppBase::OnExit();
}

void TesselApp::MacOpenFiles(const wxArrayString& paths)
{
    OpenPaths(paths);
}

wxString TesselApp::GetVersionString() const
{
    return wxString::FromUTF8("9.0.2");
}

MainFrame* TesselApp::GetMainFrame() const
{
    return dynamic_cast<MainFrame*>(mainWindow);
}

void TesselApp::CancelPreview()
{
    if (MainFrame* frame = GetMainFrame(); frame && frame->GetNavigator()) frame->GetNavigator()->CancelRender();
}

void TesselApp::EnableAutoRender(bool on)
{
    if (MainFrame* frame = GetMainFrame(); frame && frame->GetNavigator()) frame->GetNavigator()->EnableAutoRender(on);
}

void TesselApp::SetBatch(BatchDoc* newBatch)
{
    if (newBatch == batch) return;
    delete batch;
    batch = newBatch;
}

void TesselApp::ShowMainWindowModal()
{
    MainFrame* frame = GetMainFrame();
    if (!frame) return;
    frame->ShowModal();
    frame->Close(true);
    frame->Destroy();
    mainWindow = nullptr;
}

bool TesselApp::RunRecordedBatchAndExit()
{
    StartAutomationBatch(this);
    SetBatch(nullptr);
    SetDocManager(nullptr);
    ExitMainLoop();
    return true;
}

void TesselApp::RecreateNetworkPool()
{
    CreateOCLNetworkPool(GetOpenCLManager(), reinterpret_cast<const int32_t*>(kBuiltinNetworkBlob));
}

TesselApp* GetTesselApp()
{
    return dynamic_cast<TesselApp*>(wxTheApp);
}

void ShowCheckForUpdatesTask::Run(tcImageApp& app)
{
    auto* tessel = dynamic_cast<TesselApp*>(&app);
    if (!tessel || !ShowUpdateReminder()) return;
    if (wxWindow* frame = tessel->GetMainWindow())
    {
        wxCommandEvent event(wxEVT_MENU, kMenuCheckForUpdates);
        event.SetEventObject(frame);
        frame->GetEventHandler()->AddPendingEvent(event);
    }
}

void OpenPathsAtStartupTask::Run(tcImageApp& app)
{
    app.MacOpenFiles(paths);
}
