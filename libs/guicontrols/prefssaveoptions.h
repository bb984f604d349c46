// The save-options dialog: the JPEG, PNG or TIFF option page just before such a file is
// written, and the gate that decides whether it is shown (a stored flag the user can set,
// overridden for one save by holding Shift).
#pragma once

#include <wx/dialog.h>

class tcPrefsPanel;

namespace tc
{
class BasicImageInfo;
}

// Exactly "jpg", "png" and "tif".
bool HasSaveOptions(const wxString& formatKey);

namespace prefs
{
// The stored "/HiddenDialogs/SaveOptions" flag, read once per process.
bool IsSaveOptionsDialogHidden();
void SetSaveOptionsDialogHidden(bool hidden);
// True when the save may go on: nothing had to be shown, or the user confirmed.
bool ShowSaveOptionsDialog(wxWindow* parent, const wxString& formatKey, bool forced, const tc::BasicImageInfo* info);
// For tests: the next read takes the stored flag again.
void ForgetSaveOptionsHiddenFlag();
} // namespace prefs

// Whether Shift is held right now; tests put in their own. Null puts back the toolkit's.
void SetShiftStateFunction(bool (*isShiftDown)());

class tcSavePrefsDialog : public wxDialog
{
public:
    tcSavePrefsDialog(wxWindow* parent, const wxString& formatKey, bool forced, const tc::BasicImageInfo* info);
    bool TransferDataFromWindow() override;
    tcPrefsPanel* GetPage() const { return page; }

private:
    tcPrefsPanel* page = nullptr;
    bool forced = false;
};
