// The base of every preferences page: the page makes its controls into the settings grid (or
// into an outer sizer of its own) and stores their values when the dialog is confirmed. Also
// the small layout pieces the pages share.
#pragma once

#include <vector>

#include <wx/panel.h>

class wxRadioButton;
class wxBoxSizer;
class tcSettingsBagSizer;

class tcPrefsPanel : public wxPanel
{
public:
    explicit tcPrefsPanel(wxWindow* parent);

    // Stores the page's values into the in-memory settings and the configuration.
    virtual void Apply() = 0;
    // Makes the page's controls, normally into the settings grid.
    virtual void CreateControls() = 0;

    // The last step of every page's constructor.
    void BuildLayout();

    wxSizer* GetOuterSizer() const { return outerSizer; }
    tcSettingsBagSizer* GetSettingsSizer() const { return settingsSizer; }

protected:
    // Set by a page with a layout of its own.
    wxSizer* outerSizer = nullptr;
    // Made by BuildLayout before CreateControls; a page that builds its own layout deletes it
    // and clears the field.
    tcSettingsBagSizer* settingsSizer = nullptr;
};

// One radio button per label in a vertical sizer; the first starts the group.
wxBoxSizer* BuildRadioGroup(wxWindow* page, wxRadioButton** buttons, const std::vector<wxString>& labels);
wxBoxSizer* BuildRadioGroup(wxWindow* page, wxRadioButton** buttons, const wxString* labels, size_t count);
// The first set button, or 0 when none is.
int GetCheckedRadioIndex(wxRadioButton* const* buttons, size_t count);
// The standard page margins: 12 pixels left, right and below.
wxBoxSizer* WrapWithPageMargins(wxSizer* inner);
