/*
 * The application object joins the settings layer, the calls from worker threads and the event
 * filter. Its constructor registers an adapter through which settings code asks about the product,
 * and its destructor withdraws it first of all. Start-up migrates old settings before it reads the
 * appearance, then hands over to OnAppInit. Event eaters raise and lower two counters that the
 * filter reads to drop or queue events, and the queue is replayed when no eater is left. The free
 * functions build version and title texts, cache the OEM code and look for the help file.
 */
#include "libs/wxapp/tcapp.h"

#include <wx/filefn.h>
#include <wx/log.h>
#include <wx/msgdlg.h>

#include "libs/guicontrols/base/openurl.h"
#include "libs/i18n/translate.h"
#include "libs/settings/appinfo.h"
#include "libs/settings/bundlepath.h"
#include "libs/settings/settingskeys.h"
#include "libs/settings/settingsstore.h"
#include "libs/settings/tcproduct.h"
#include "libs/settings/weblinks.h"
#include "libs/wxapp/appearance.h"
#include "libs/wxapp/runfunc.h"
#include "libs/wxapp/settingsmigration.h"
#include "zel/rowconvert.h"
#include "zel/zelsystem.h"
#include "zel/zelthread.h"

namespace
{
// Cleared for the rest of the process by "--noversion"; a later run in the same host keeps
// the short title.
bool showFullVersion = true;

// Cached for the process, not per application: the first application that asks decides the value
// until ForgetOemCode.
int32_t oemCode = 'B';
bool oemCodeRead = false;
} // namespace

// What the settings layer asks about the running application, answered by the application.
class tcApp::Info : public AppInfo
{
public:
    explicit Info(const tcApp& application) : app(application) {}

    int32_t GetProductId() const override { return app.GetProductId(); }
    wxString GetVersionString() const override { return app.GetVersionString(); }
    wxString GetAlternateConfigName() const override { return app.GetAlternateConfigName(); }
    // The leading :: picks the free function; without it this method would call itself without
    // end.
    wxString GetPlatformString() const override { return ::GetPlatformString(); }
    int32_t GetOemCode() const override { return ::GetOemCode(app); }
    wxString GetVendorName() const override { return app.GetVendorName(); }
    wxString GetAppName() const override { return app.GetAppName(); }
    wxString GetBundlePath() const override { return ::GetBundlePath().GetFullPath(); }

private:
    const tcApp& app;
};

// clang-format off
wxBEGIN_EVENT_TABLE(tcApp, HostedToolkitApp)
    EVT_TC_RUN_FUNCTION(tcApp::OnRunFunction)
wxEND_EVENT_TABLE()
    // clang-format on

    tcApp::tcApp()
    : blockLock(std::make_unique<ZelThreadLock>("tcApp::m_blockLock")), info(std::make_unique<Info>(*this))
{
    InitColourManagement();
    // Registered while the object is still being built: overrides in a derived class answer only
    // once that class's own construction has begun.
    SetAppInfo(info.get());
    SetInputBlockHandler(&InputBlockHook);
}

tcApp::~tcApp()
{
    // From here on the product's part of the object is gone: the settings layer must not ask
    // it anything more.
    SetAppInfo(nullptr);
    // The input-block hook's blocker belongs to this application's blocking state.
    InputBlockHook(false);
    settingsKeys.reset();
    blockedEvents.clear();
    // The lock goes last because ending the blocker above can enter RemoveEater, which takes it.
    blockLock.reset();
}

void tcApp::SetSettingsKeys(SettingsKeys* keys)
{
    // Takes ownership; the keys set before are released.
    settingsKeys.reset(keys);
}

bool tcApp::OnInit()
{
    const int32_t id = GetProductId();
    if (id != kNoRegisteredProduct)
    {
        // Older files may be missing or damaged; that is no news to the user.
        wxLogNull quiet;
        MigrateSettings(id);
    }
    // Only the first argument is looked at.
    if (argc >= 2 && wxString(argv[1]).IsSameAs(wxS("--noversion"), false)) showFullVersion = false;
    // Comes after the migration, so whatever that copied is in place when the appearance is read.
    if (id != kNoRegisteredProduct) ApplyAppearance(GetAppearance());
    return OnAppInit();
}

int tcApp::FilterEvent(wxEvent& event)
{
    // With one command eater alive a button click is swallowed while a paint event passes. A
    // run-function call is a command event too, so either kind of eater holds it back.
    const bool swallow = liveAllEventEaters > 0 || (liveCommandEventEaters > 0 && event.IsCommandEvent());
    if (!swallow) return Event_Skip;
    if (blockMode == 1)
    {
        ZelLockGuard guard(*blockLock);
        // A clone, because the toolkit's event does not outlive its dispatch. The clone of a
        // run-function call shares the call's lock and status, so its waiting caller gets no
        // answer while it is queued.
        blockedEvents.emplace_back(event.Clone());
        return Event_Ignore;
    }
    // Dropped for good: a caller waiting for this call learns so now, not when its thread is
    // stopped.
    AnswerSwallowedRunFunction(event);
    return Event_Ignore;
}

void tcApp::OnRunFunction(tcRunFuncEvent& event)
{
    HandleRunFunctionEvent(event);
}

void tcApp::AddEater(bool commandsOnly, int32_t mode)
{
    ZelLockGuard guard(*blockLock);
    // One mode serves all live eaters: the latest to register sets it.
    blockMode = mode;
    ++(commandsOnly ? liveCommandEventEaters : liveAllEventEaters);
}

void tcApp::RemoveEater(bool commandsOnly)
{
    ZelLockGuard guard(*blockLock);
    --(commandsOnly ? liveCommandEventEaters : liveAllEventEaters);
    // Taken out first: a replayed event may start an eater of its own, which must find the
    // queue empty.
    std::vector<std::unique_ptr<wxEvent>> kept = std::move(blockedEvents);
    blockedEvents.clear();
    // ProcessEvent asks the filter again, so a replay with an eater still alive could have its
    // events swallowed once more.
    if (liveAllEventEaters == 0 && liveCommandEventEaters == 0)
    {
        for (std::unique_ptr<wxEvent>& copy : kept)
        {
            // Back to the object that sent the event, or to the application when that is no event
            // handler. A run-function event names the application as its object and so reaches
            // OnRunFunction.
            auto* handler = dynamic_cast<wxEvtHandler*>(copy->GetEventObject());
            (handler ? handler : static_cast<wxEvtHandler*>(this))->ProcessEvent(*copy);
        }
    }
    blockMode = -1;
}

wxString tcApp::GetProductName() const
{
    return GetAppDisplayName();
}

wxWindow* tcApp::GetMainWindow() const
{
    return GetTopWindow();
}

wxFileName tcApp::GetOemFilePath() const
{
    return wxFileName(GetProductResourcesDir(kRunningProductId).GetPath(), wxS("Oem"));
}

wxString tcApp::GetVersionString() const
{
    return wxString();
}

wxString tcApp::GetAlternateConfigName() const
{
    return wxString();
}

wxString GetProductNameOf(const tcApp& app)
{
    return app.GetProductName();
}

wxString GetVersionText(const tcApp& app, const wxString& text)
{
    wxString version = text.empty() ? app.GetVersionString() : text;
    // Drops one trailing ".0" only: "9.0" gives "9", "9.0.0" gives "9.0", and "9.0.2" stays.
    if (version.EndsWith(wxS(".0"))) version = version.BeforeLast('.');
    return version;
}

wxString GetTitleText(const tcApp& app)
{
    wxString title = app.GetProductName();
    const wxString version = GetVersionText(app, wxString());
    if (showFullVersion)
    {
        title += wxS(" ") + version;
    }
    else if (!version.empty() && version[0] != '1')
    {
        // The generation alone: "9.0.2" gives 9; 1.3 and 10.1 would mislead, so they give none.
        title += wxS(" ");
        title += version[0];
    }
    return title;
}

bool IsSuiteEdition(const tcApp& app)
{
    return app.GetAlternateConfigName().IsSameAs(GetProductName(kSuiteProductId), false);
}

wxString GetPlatformString()
{
    // Asks the default info, not the registered one: the adapter's own method calls this function,
    // and the two would recurse.
    return GetDefaultAppInfo().GetPlatformString();
}

int32_t GetOemCode(const tcApp& app)
{
    if (!oemCodeRead)
    {
        // Set before the read, so a request made during it returns the current value instead of
        // reading again. The result is kept whatever it is.
        oemCodeRead = true;
        oemCode = ReadOemCodeFile(app.GetProductId(), app.GetOemFilePath().GetFullPath());
    }
    return oemCode;
}

void ForgetOemCode()
{
    oemCodeRead = false;
    oemCode = 'B';
}

namespace
{
bool FindHelpFileIn(const wxString& folder, const wxString& language, wxFileName& out)
{
    // Gives one separator whether or not the folder ends in one: "/opt/app" and "/opt/app/" both
    // become "/opt/app/Help/".
    const wxString help = wxFileName(folder, wxString()).GetPathWithSep() + wxS("Help/");
    std::vector<wxString> candidates;
    if (!language.empty())
    {
        candidates.push_back(help + language + wxS("/index.html"));
        candidates.push_back(help + wxS("modules/index_") + language + wxS(".html"));
        candidates.push_back(help + wxS("content/index_") + language + wxS(".html"));
    }
    candidates.push_back(help + wxS("index.html"));
    for (const wxString& candidate : candidates)
    {
        if (wxFileName::FileExists(candidate))
        {
            // Written only on a hit; otherwise the caller's name stays as it was.
            out = wxFileName(candidate);
            return true;
        }
    }
    return false;
}
} // namespace

bool FindHelpFile(wxFileName& out, const wxFileName* folder)
{
    std::vector<wxString> folders;
    if (folder)
    {
        // A given folder replaces the standard ones. GetPath drops a file name, so the folder must
        // be built as a directory name.
        folders.push_back(folder->GetPath());
    }
    else
    {
        const wxString installed = GetProductInstallFolder(kRunningProductId);
        if (!installed.empty()) folders.push_back(installed);
        folders.push_back(GetProductResourcesDir(kRunningProductId).GetPath());
        folders.push_back(wxGetCwd());
    }
    wxString language = GetLanguageCode(kCurrentLanguage).Lower();
    // "pt_br" is cut to "pt"; a code shorter than two letters leaves only the common index.html.
    language = language.length() < 2 ? wxString() : language.Left(2);
    // The folder outranks the language: a plain index.html in the first folder beats a translated
    // page in the second.
    for (const wxString& candidate : folders)
        if (FindHelpFileIn(candidate, language, out)) return true;
    return false;
}

void ShowHelp(const wxFileName* folder)
{
    // With this code the web page is opened at once, and local files are not searched, not even in
    // the folder passed in.
    if (GetAppInfo().GetOemCode() == 'M')
    {
        OpenUrl(GetHelpPageUrl(kRunningProductId));
        return;
    }
    wxFileName file;
    // The caller's folder is only a fallback, tried when the standard folders hold no help file.
    if (FindHelpFile(file) || (folder && FindHelpFile(file, folder)))
    {
        OpenUrl(file.GetFullPath());
        return;
    }
    wxMessageBox(Translate(L"Could not find help file."), wxS("Message"), wxOK | wxCENTRE, nullptr);
}
