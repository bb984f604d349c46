/*
 * Lays out a preferences page around the controls the derived class creates, and provides helpers
 * for radio groups and margins. BuildLayout makes the grid, lets the page fill or replace it, then
 * fits the page to the result.
 */
#include "libs/guicontrols/base/tcprefspanel.h"

#include <wx/radiobut.h>
#include <wx/sizer.h>

#include "libs/guicontrols/base/tcsettingsbagsizer.h"

tcPrefsPanel::tcPrefsPanel(wxWindow* parent)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER, wxS("panel"))
{
}

// Calls the pure virtual CreateControls, so it belongs in the derived constructor and cannot run
// from this class's own.
void tcPrefsPanel::BuildLayout()
{
    settingsSizer = new tcSettingsBagSizer(this, 0);
    CreateControls();
    auto* box = new wxBoxSizer(wxVERTICAL);
    if (outerSizer)
    {
        // Without the grid, the page's own sizer gets space above it and takes all the height.
        // With the grid kept, still only the outer sizer is added here.
        if (!settingsSizer) box->AddSpacer(GetDialogSpacing().y);
        box->Add(outerSizer, settingsSizer ? 0 : 1, wxEXPAND, 0);
    }
    else
        box->Add(settingsSizer, 0, wxEXPAND, 0);
    SetSizerAndFit(box);
}

// The caller's array needs room for one pointer per label.
wxBoxSizer* BuildRadioGroup(wxWindow* page, wxRadioButton** buttons, const std::vector<wxString>& labels)
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    for (size_t i = 0; i < labels.size(); ++i)
    {
        buttons[i] = new wxRadioButton(page, wxID_ANY, labels[i], wxDefaultPosition, wxDefaultSize,
                                       i == 0 ? wxRB_GROUP : 0, wxDefaultValidator, wxS("radioButton"));
        sizer->Add(buttons[i], 0, wxBOTTOM, 5);
    }
    return sizer;
}

wxBoxSizer* BuildRadioGroup(wxWindow* page, wxRadioButton** buttons, const wxString* labels, size_t count)
{
    return BuildRadioGroup(page, buttons, std::vector<wxString>(labels, labels + count));
}

int GetCheckedRadioIndex(wxRadioButton* const* buttons, size_t count)
{
    // Null entries are passed over, so a partly filled array is accepted.
    for (size_t i = 0; i < count; ++i)
        if (buttons[i] && buttons[i]->GetValue()) return int(i);
    return 0;
}

wxBoxSizer* WrapWithPageMargins(wxSizer* inner)
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(inner, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 12);
    return sizer;
}
