// The preferences dialog: one notebook with the presets, image formats, processing, view and
// update pages. Each page builds its controls when the dialog is made and stores its values
// when the dialog is confirmed.
#pragma once

#include <wx/dialog.h>

class wxNotebook;
class tcPrefsPanel;
class oxViewPrefsPanel;
class oxPresetPrefsPanel;
class oxFormatPrefsPanel;
class oxCpuPrefsPanel;

class oxPrefsDialog : public wxDialog
{
public:
    explicit oxPrefsDialog(wxWindow* parent);

    // Remembers the page in front and applies every page, then has the method view refill its
    // presets.
    bool TransferDataFromWindow() override;

    wxNotebook* GetNotebook() const { return notebook; }

private:
    oxViewPrefsPanel* viewPage = nullptr;
    oxPresetPrefsPanel* presetsPage = nullptr;
    oxFormatPrefsPanel* formatsPage = nullptr;
    tcPrefsPanel* updatePage = nullptr;
    oxCpuPrefsPanel* cpuPage = nullptr;
    wxNotebook* notebook = nullptr;
};

// The shell reaches these through its hooks; the names there are the shell's own dispatchers.
namespace prefs
{
// Modal; destroyed when it returns.
void ShowPreferencesDialog(wxWindow* parent);
// At start-up, once codecs and methods are registered: the format save settings, then the
// disabled presets.
void LoadPreferences();
// Puts the dialog, the start-up loaders, the save-options gate and the about box into the
// shell's hooks.
void InstallPreferences();

// The notebook page the next dialog opens on.
int GetLastSelectedPage();
void SetLastSelectedPage(int page);
} // namespace prefs

// What the dialog needs of the main window's method view: which method it shows (-1: none)
// and refilling its preset lists after presets were switched off or on. Null puts back the
// real ones, which ask the current method view (none: no method, nothing to refill); tests
// put in their own.
struct PrefsMethodViewHooks
{
    int (*selectedMethodIndex)() = nullptr;
    void (*refreshPresets)() = nullptr;
};
void SetPrefsMethodViewHooks(const PrefsMethodViewHooks& hooks);
PrefsMethodViewHooks GetPrefsMethodViewHooks();

// Makes the update check's page; null puts back the update check's own. Tests put in their own.
using UpdatePageFactory = tcPrefsPanel* (*)(wxWindow* parent);
void SetUpdatePageFactory(UpdatePageFactory factory);
