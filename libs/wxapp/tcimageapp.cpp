#include "libs/wxapp/tcimageapp.h"

#include <algorithm>

#include <gtk/gtk.h>

#include <wx/checkbox.h>
#include <wx/filedlg.h>
#include <wx/image.h>
#include <wx/sizer.h>
#include <wx/stdpaths.h>

#include "formats/codecregistry.h"
#include "formats/standardcodecs.h"
#include "libs/i18n/translate.h"
#include "libs/settings/settingsstore.h"
#include "libs/wxfuncs/openclloader.h"
#include "libs/wxapp/services/aboutdialog.h"
#include "libs/wxapp/services/saveoptionsdialog.h"

namespace
{
// The remembered folders, read from the settings on first use.
wxString fileDirs[2];

const wxChar* FileDirKey(int index)
{
    return index == 0 ? wxS("FileDirSave") : wxS("FileDir");
}

wxString ToWx(const String& text)
{
    return wxString(text.c_str());
}
} // namespace

void OpenAtStartupTask::Run(tcImageApp& app)
{
    app.OpenFile(path, flags);
}

tcImageApp::tcImageApp() = default;

tcImageApp::~tcImageApp()
{
    // Tasks that never ran (no event loop came) are the queue's: they go without running.
    for (DoAtStartupTask* task : startupTasks)
        delete task;
    startupTasks.clear();
    // The application's exit has destroyed the network pool that used the manager.
    delete openclManager;
    openclManager = nullptr;
}

bool tcImageApp::OnInit()
{
    // The start-up builds the network pool over it. Processor devices are left out: they
    // share the cores the engine already uses.
    openclManager = new OpenCLManager(false);
    const bool result = tcApp::OnInit();
    // The tasks run once the loop processes pending events: in a product whose initialisation
    // shows a modal main window, that is inside the window's loop.
    const wxWindowID id = wxWindow::NewControlId();
    Bind(wxEVT_MENU, &tcImageApp::RunStartupTasks, this, id);
    wxCommandEvent event(wxEVT_MENU, id);
    event.SetEventObject(this);
    AddPendingEvent(event);
    return result;
}

void tcImageApp::RunStartupTasks(wxCommandEvent&)
{
    while (!startupTasks.empty())
    {
        // The first queued of the highest priority.
        size_t pick = 0;
        for (size_t i = 1; i < startupTasks.size(); ++i)
            if (startupTasks[i]->priority > startupTasks[pick]->priority) pick = i;
        DoAtStartupTask* task = startupTasks[pick];
        task->Run(*this);
        // Run may have queued further tasks, or taken this one out (and deleted it) itself.
        const auto it = std::find(startupTasks.begin(), startupTasks.end(), task);
        if (it == startupTasks.end()) continue;
        startupTasks.erase(it);
        delete task;
    }
    startupDone = true;
}

void tcImageApp::AddStartupTask(DoAtStartupTask* task)
{
    if (!task) return;
    if (startupDone)
    {
        task->Run(*this);
        delete task;
        return;
    }
    startupTasks.push_back(task);
}

void tcImageApp::RemoveStartupTask(DoAtStartupTask* task)
{
    const auto it = std::find(startupTasks.begin(), startupTasks.end(), task);
    if (it == startupTasks.end()) return;
    startupTasks.erase(it);
    delete task;
}

void tcImageApp::MacOpenFiles(const wxArrayString& paths)
{
    for (const wxString& path : paths)
    {
        if (!wxFileName::FileExists(path)) continue;
        OpenFile(path, 0);
        return;
    }
}

wxString tcImageApp::GetBuildDate() const
{
    return wxString();
}

void tcImageApp::CancelPreview() {}

void tcImageApp::EnableAutoRender(bool) {}

void tcImageApp::SpareHook() {}

int32_t tcImageApp::PrintImage()
{
    return 2;
}

bool tcImageApp::AskSaveFileName(wxFileName& file, wxString& formatKey, bool withOptions)
{
    const wxString key = formatKey.empty() ? ToWx(GetSaveFilterExtension(0)) : formatKey;
    wxFileName proposed = file;
    proposed.SetExt(key);
    wxString folder;
    if (!GetFileDir(folder, 0)) GetFileDir(folder, 1);

    wxFileDialog dialog(GetTopWindow(), Translate(L"Save As"), folder, proposed.GetFullName(),
                        BuildSaveFileFilter(true), wxFD_SAVE | wxFD_OVERWRITE_PROMPT, wxDefaultPosition,
                        wxDefaultSize, wxS("filedlg"));
    if (withOptions) dialog.SetExtraControlCreator(&SavePanel::Create);
    dialog.SetWildcard(BuildSaveFileFilter(false));
    const int index = GetSaveFilterIndex(String(key.utf8_str().data()));
    if (index >= 0) dialog.SetFilterIndex(index);
    dialog.Centre(wxBOTH);
    if (dialog.ShowModal() != wxID_OK) return false;

    wxFileName chosen(dialog.GetPath());
    if (!chosen.IsOk() || chosen.GetFullName().empty()) return false;
    SetFileDir(chosen, 0);
    // The type chosen in the dialog decides, whatever the typed name says.
    const wxString chosenKey = ToWx(GetSaveFilterExtension(dialog.GetFilterIndex()));
    if (!chosen.HasExt()) chosen.SetExt(chosenKey);
    if (withOptions)
    {
        auto* panel = dynamic_cast<SavePanel*>(dialog.GetExtraControl());
        if (panel) SetSaveOptionsDialogHidden(!panel->GetCheckBox()->GetValue());
    }
    formatKey = chosenKey;
    file = chosen;
    return true;
}

void tcImageApp::ShowAbout(wxWindow* parent, const wxString& productName, const wxString& credits,
                           const wxArrayString& texts)
{
    ShowAboutDialog(parent, productName, GetVersionText(*this, wxString()), 7, credits, GetBuildDate(),
                    texts);
}

bool GetFileDir(wxString& folder, int index)
{
    index = index == 0 ? 0 : 1;
    bool stored = true;
    if (fileDirs[index].empty())
    {
        wxString text;
        if (ProductConfigReadString(FileDirKey(index), &text, wxString()))
        {
            fileDirs[index] = text;
        }
        else
        {
            fileDirs[index] = wxStandardPaths::Get().GetDocumentsDir();
            stored = false;
        }
    }
    folder = fileDirs[index];
    return stored;
}

void SetFileDir(const wxFileName& file, int index)
{
    index = index == 0 ? 0 : 1;
    fileDirs[index] = file.GetPath(wxPATH_GET_VOLUME);
    ProductConfigWriteString(FileDirKey(index), fileDirs[index]);
}

void ForgetFileDirs()
{
    fileDirs[0].clear();
    fileDirs[1].clear();
}

void RegisterImageCodecs()
{
    // Adding a handler the toolkit already has is harmless: it keeps the first.
    wxInitAllImageHandlers();
    RegisterFileFormatCodecs();
}

SavePanel::SavePanel(wxWindow* fileDialog)
    : wxPanel(fileDialog, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER,
              wxS("panel")),
      dialog(dynamic_cast<wxFileDialog*>(fileDialog))
{
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    check = new wxCheckBox(this, wxID_ANY, Translate(L"Display save options next"), wxDefaultPosition,
                           wxDefaultSize, 0, wxDefaultValidator, wxS("check"));
    check->SetValue(!IsSaveOptionsDialogHidden());
    // A horizontal box centres its items across only; along it the item keeps its place.
    sizer->Add(check, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    SetSizerAndFit(sizer);
    check->Bind(wxEVT_UPDATE_UI, &SavePanel::OnUpdateCheck, this);
    // The native chooser runs no idle updates of its own while the user picks a type: the box
    // is brought up to date whenever the chooser's type changes.
    if (dialog && dialog->GetHandle())
        g_signal_connect_swapped(dialog->GetHandle(), "notify::filter", G_CALLBACK(&SavePanel::OnTypeChanged),
                                 this);
}

SavePanel::~SavePanel()
{
    if (dialog && dialog->GetHandle()) g_signal_handlers_disconnect_by_data(dialog->GetHandle(), this);
}

void SavePanel::OnTypeChanged(SavePanel* panel)
{
    panel->UpdateWindowUI(wxUPDATE_UI_RECURSE);
}

wxWindow* SavePanel::Create(wxWindow* fileDialog)
{
    return new SavePanel(fileDialog);
}

void SavePanel::OnUpdateCheck(wxUpdateUIEvent& event)
{
    if (!dialog) return;
    // wxGTK leaves the toolkit's "currently selected" type unset (-1) for good, but its filter
    // index is read from the chooser's own selection, so it follows the user's choice live.
    int index = dialog->GetCurrentlySelectedFilterIndex();
    if (index == -1) index = dialog->GetFilterIndex();
    if (index == -1) return;
    const wxString ext = ToWx(GetSaveFilterExtension(index));
    event.Enable(ext == wxS("jpg") || ext == wxS("tif") || ext == wxS("png"));
}
