/*
 * Decides whether saving a JPEG, PNG or TIFF file first shows a modal dialog with that format's
 * options, and builds that dialog around the matching page. Other formats pass the gate at once;
 * for these three the forced argument, the stored hidden flag and the Shift key decide. Confirming
 * the dialog applies the page, and only then does a shown dialog let the save go on.
 */
#include "libs/guicontrols/prefssaveoptions.h"

#include <wx/fileconf.h>
#include <wx/sizer.h>
#include <wx/utils.h>

#include "libs/guicontrols/base/tcsettingsbagsizer.h"
#include "libs/guicontrols/prefsformats.h"
#include "libs/i18n/translate.h"
#include "libs/settings/settingsstore.h"

namespace
{
const wchar_t* const kHiddenKey = L"/HiddenDialogs/SaveOptions";
// -1 not read yet, 0 shown, 1 hidden.
int hiddenCache = -1;
bool (*shiftState)() = nullptr;

bool ToolkitShiftDown()
{
    return wxGetKeyState(WXK_SHIFT);
}
} // namespace

bool HasSaveOptions(const wxString& formatKey)
{
    return formatKey == L"jpg" || formatKey == L"png" || formatKey == L"tif";
}

bool prefs::IsSaveOptionsDialogHidden()
{
    if (hiddenCache == -1)
    {
        int32_t value = 0;
        SharedConfigReadInt(kHiddenKey, &value);
        hiddenCache = value != 0 ? 1 : 0;
    }
    return hiddenCache != 0;
}

void prefs::SetSaveOptionsDialogHidden(bool hidden)
{
    // The comparison also loads the cache, and an unchanged flag touches no configuration.
    if (hidden == IsSaveOptionsDialogHidden()) return;
    if (hidden)
    {
        SharedConfigWriteInt(kHiddenKey, 1);
    }
    else
    {
        if (wxFileConfig* config = OpenSharedConfig()) config->DeleteEntry(kHiddenKey, true);
        CloseSharedConfig();
    }
    hiddenCache = hidden ? 1 : 0;
}

void prefs::ForgetSaveOptionsHiddenFlag()
{
    hiddenCache = -1;
}

void SetShiftStateFunction(bool (*isShiftDown)())
{
    shiftState = isShiftDown;
}

bool prefs::ShowSaveOptionsDialog(wxWindow* parent, const wxString& formatKey, bool forced,
                                  const tc::BasicImageInfo* info)
{
    // HasSaveOptions compares exactly, so "JPG" has to become "jpg" first.
    const wxString key = formatKey.Lower();
    if (!HasSaveOptions(key)) return true;
    const bool shift = (shiftState ? shiftState : &ToolkitShiftDown)();
    // For example, a hidden dialog with forced false and Shift up returns true here, and the save
    // goes on with the stored options.
    if (!forced && IsSaveOptionsDialogHidden() && !shift) return true;
    tcSavePrefsDialog dialog(parent, key, forced, info);
    dialog.Centre(wxBOTH);
    return dialog.ShowModal() == wxID_OK;
}

tcSavePrefsDialog::tcSavePrefsDialog(wxWindow* parent, const wxString& key, bool force, const tc::BasicImageInfo* info)
    : wxDialog(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE, "dialog"),
      forced(force)
{
    wxString word;
    if (key == L"jpg")
    {
        page = CreateJpegPrefsPanel(this);
        word = L"JPEG";
    }
    else if (key == L"png")
    {
        page = CreatePngPrefsPanel(this);
        word = L"PNG";
    }
    else if (key == L"tif")
    {
        page = CreateTiffPrefsPanel(this, info);
        word = L"TIFF";
    }
    else
    {
        // An unknown key leaves the page null, which TransferDataFromWindow allows for.
        return;
    }
    SetTitle(wxString::Format(Translate(L"%s Options"), word));
    auto* content = new wxBoxSizer(wxVERTICAL);
    content->Add(page, wxSizerFlags(1).Expand());
    wxSizer* sizer = CreateDialogButtons(this, content, forced);
    if (!forced)
    {
        sizer->AddSpacer(10);
        sizer->AddSpacer(GetDialogMargin());
    }
    SetSizerAndFit(sizer);
}

// The toolkit calls this when OK is pressed, not on Cancel, so cancelling leaves the options
// unapplied. Returning true lets the dialog close.
bool tcSavePrefsDialog::TransferDataFromWindow()
{
    if (page) page->Apply();
    return true;
}
