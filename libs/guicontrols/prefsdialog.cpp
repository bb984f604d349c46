#include "libs/guicontrols/prefsdialog.h"

#include <wx/notebook.h>
#include <wx/sizer.h>

#include "formats/basicimageinfo.h"
#include "formats/savesettings.h"
#include "libs/guicontrols/base/tcsettingsbagsizer.h"
#include "libs/guicontrols/methodview.h"
#include "libs/guicontrols/prefsabout.h"
#include "libs/guicontrols/prefscpu.h"
#include "libs/guicontrols/prefsformats.h"
#include "libs/guicontrols/prefspresets.h"
#include "libs/guicontrols/prefssaveoptions.h"
#include "libs/guicontrols/prefsview.h"
#include "libs/i18n/translate.h"
#include "libs/wxapp/assignmnemonics.h"
#include "libs/wxapp/services/aboutdialog.h"
#include "libs/wxapp/services/saveoptionsdialog.h"
#include "privlibs/update/tcupdateprefspanel.h"
#include "vell/services/uiservices.h"

namespace
{
int lastSelectedPage = 0;

// The main window's method view, while there is one.
int ViewSelectedMethod()
{
    oxMethodView* view = GetCurrentMethodView();
    return view ? view->GetSelectedMethodIndex() : -1;
}

void RefreshViewPresets()
{
    if (oxMethodView* view = GetCurrentMethodView()) view->RefreshPresets();
}

PrefsMethodViewHooks methodViewHooks;

UpdatePageFactory updatePageFactory = &CreateUpdatePrefsPanel;

bool ShowSaveOptionsFromShell(wxWindow* parent, const wxString& formatKey, bool force, const tc::BasicImageInfo& info)
{
    return prefs::ShowSaveOptionsDialog(parent, formatKey, force, &info);
}
} // namespace

void SetPrefsMethodViewHooks(const PrefsMethodViewHooks& hooks)
{
    methodViewHooks = hooks;
}

PrefsMethodViewHooks GetPrefsMethodViewHooks()
{
    PrefsMethodViewHooks h = methodViewHooks;
    if (!h.selectedMethodIndex) h.selectedMethodIndex = &ViewSelectedMethod;
    if (!h.refreshPresets) h.refreshPresets = &RefreshViewPresets;
    return h;
}

void SetUpdatePageFactory(UpdatePageFactory factory)
{
    updatePageFactory = factory ? factory : &CreateUpdatePrefsPanel;
}

oxPrefsDialog::oxPrefsDialog(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, Translate(L"Preferences"), wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE,
               "dialog")
{
    notebook = new wxNotebook(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "notebook");
    presetsPage = new oxPresetPrefsPanel(notebook);
    notebook->AddPage(presetsPage, Translate(L"Presets"), false);
    formatsPage = new oxFormatPrefsPanel(notebook);
    notebook->AddPage(formatsPage, Translate(L"Image Formats"), false);
    cpuPage = new oxCpuPrefsPanel(notebook);
    notebook->AddPage(cpuPage, Translate(L"Processing"), false);
    viewPage = new oxViewPrefsPanel(notebook);
    notebook->AddPage(viewPage, Translate(L"View"), false);
    updatePage = updatePageFactory(notebook);
    notebook->AddPage(updatePage, Translate(L"Check for Updates"), false);
    if (lastSelectedPage >= 0 && size_t(lastSelectedPage) < notebook->GetPageCount())
        notebook->SetSelection(size_t(lastSelectedPage));

    auto* content = new wxBoxSizer(wxVERTICAL);
    content->Add(notebook, wxSizerFlags(1).Expand());
    SetSizerAndFit(CreateDialogButtons(this, content, true));
    AssignMnemonics(this, wxString());
}

bool oxPrefsDialog::TransferDataFromWindow()
{
    lastSelectedPage = notebook->GetSelection();
    viewPage->Apply();
    presetsPage->Apply();
    formatsPage->Apply();
    updatePage->Apply();
    cpuPage->Apply();
    GetPrefsMethodViewHooks().refreshPresets();
    return true;
}

int prefs::GetLastSelectedPage()
{
    return lastSelectedPage;
}

void prefs::SetLastSelectedPage(int page)
{
    lastSelectedPage = page;
}

void prefs::ShowPreferencesDialog(wxWindow* parent)
{
    oxPrefsDialog dialog(parent);
    dialog.Centre(wxBOTH);
    dialog.ShowModal();
}

void prefs::LoadPreferences()
{
    LoadSaveFormatSettings();
    LoadDisabledPresets();
}

void prefs::InstallPreferences()
{
    UiServices services = GetUiServices();
    services.showPreferencesDialog = &prefs::ShowPreferencesDialog;
    services.loadPreferences = &prefs::LoadPreferences;
    services.loadProcessingSettings = &prefs::LoadProcessingSettings;
    services.showSaveOptionsDialog = &ShowSaveOptionsFromShell;
    SetUiServices(&services);
    SetSaveOptionsDialogHiddenHandlers(&prefs::IsSaveOptionsDialogHidden, &prefs::SetSaveOptionsDialogHidden);
    SetAboutDialogFunction(&ShowAboutDialogFromShell);
}
