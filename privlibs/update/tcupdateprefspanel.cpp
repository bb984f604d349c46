/*
 * Builds the reminder row from one translated sentence and writes its state back as a number of
 * days. The sentence is cut at "%d", so the spin control sits where the translation puts the
 * number, and spin and after stay null if there is nothing to build them from. A frequency of 0
 * stands for an unchecked box, both when the row is filled and when Apply stores it. The same row
 * serves the preferences and the question dialog, chosen by inPreferences.
 */
#include "privlibs/update/tcupdateprefspanel.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>

#include "libs/guicontrols/base/tcsettingsbagsizer.h"
#include "libs/i18n/translate.h"
#include "privlibs/update/updatecheck.h"

tcUpdatePrefsPanel::tcUpdatePrefsPanel(wxWindow* parent, bool inPrefs) : tcPrefsPanel(parent), inPreferences(inPrefs)
{
    BuildLayout();
}

void tcUpdatePrefsPanel::CreateControls()
{
    const wxString text = Translate(L"Remind me at startup every %d days");
    // "Remind me at startup every %d days" gives "Remind me at startup every" and "days"; the 2
    // added below skips the placeholder itself.
    const int split = text.Find(wxS("%d"));
    wxString before = split == wxNOT_FOUND ? text : text.Left(split);
    wxString behind = split == wxNOT_FOUND ? wxString() : text.Mid(split + 2);
    before.Trim(true).Trim(false);
    behind.Trim(true).Trim(false);

    const int32_t freq = updatecheck::GetUpdateReminderFreq();
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    check = new wxCheckBox(this, wxID_ANY, before, wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, wxS("check"));
    row->Add(check, 0, wxALIGN_CENTER_VERTICAL);
    if (split != wxNOT_FOUND)
    {
        // A stored 0 is outside the spin's range and shows as 1, while the unchecked box carries
        // the "off".
        spin = new wxSpinCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, 1, 99,
                              std::clamp<int32_t>(freq, 1, 99), wxS("wxSpinCtrl"));
        // As wide as eight characters of text, plus the arrows.
        const int textWidth = GetTextExtent(wxS("########")).x;
        spin->SetMinSize(wxSize(std::max(spin->GetBestSize().x, textWidth), -1));
        row->Add(spin, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 5);
        if (!behind.empty())
        {
            after = new wxStaticText(this, wxID_ANY, behind, wxDefaultPosition, wxDefaultSize, 0, wxS("staticText"));
            row->Add(after, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 5);
        }
    }
    check->SetValue(freq != 0);
    // SetValue sends no checkbox event, so the first enabled state is set by hand.
    EnableNumber(freq != 0);
    check->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& e) { EnableNumber(e.IsChecked()); });

    if (inPreferences)
    {
        checkNow = new wxButton(this, wxID_ANY, Translate(L"Check Now"), wxDefaultPosition, wxDefaultSize, 0,
                                wxDefaultValidator, wxS("button"));
        row->AddSpacer(GetDialogSpacing().x);
        row->Add(checkNow, 0, wxALIGN_CENTER_VERTICAL);
        checkNow->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { updatecheck::RunCheckForUpdatesCommand(this); });
        settingsSizer->AddLabel(Translate(L"Check for update:"));
        settingsSizer->AddSizer(row);
    }
    else
    {
        // Without the label column the settings sizer has no use; the row itself becomes the
        // panel's outer sizer.
        delete settingsSizer;
        settingsSizer = nullptr;
        outerSizer = row;
    }
}

void tcUpdatePrefsPanel::EnableNumber(bool on)
{
    if (spin) spin->Enable(on);
    if (after) after->Enable(on);
}

void tcUpdatePrefsPanel::Apply()
{
    int32_t days = 0;
    if (check->GetValue())
    {
        const int32_t freq = updatecheck::GetUpdateReminderFreq();
        // With no spin control a checked box keeps the stored interval, or takes 30 days if the
        // reminder was off.
        days = spin ? spin->GetValue() : (freq != 0 ? freq : 30);
    }
    updatecheck::SetUpdateReminderFreq(std::clamp<int32_t>(days, 0, 99));
}

tcPrefsPanel* CreateUpdatePrefsPanel(wxWindow* parent)
{
    return new tcUpdatePrefsPanel(parent, true);
}
