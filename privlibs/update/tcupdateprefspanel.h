// The reminder row: "Remind me at startup every [n] days" as a check box, a spin control and a
// label. In the preferences it stands under "Check for update:" with a "Check Now" button; in
// the start-up question it is the panel's only content.
#pragma once

#include "libs/guicontrols/base/tcprefspanel.h"

class wxButton;
class wxCheckBox;
class wxSpinCtrl;
class wxStaticText;

class tcUpdatePrefsPanel : public tcPrefsPanel
{
public:
    tcUpdatePrefsPanel(wxWindow* parent, bool inPreferences);

    // Stores the spin value (0-99) when the box is checked, else 0.
    void Apply() override;
    void CreateControls() override;

    wxCheckBox* GetCheckBox() const { return check; }
    wxSpinCtrl* GetSpinCtrl() const { return spin; }
    // Null when the text has nothing after the number.
    wxStaticText* GetAfterLabel() const { return after; }
    // Null outside the preferences.
    wxButton* GetCheckNowButton() const { return checkNow; }

private:
    void EnableNumber(bool on);

    bool inPreferences;
    wxCheckBox* check = nullptr;
    wxSpinCtrl* spin = nullptr;
    wxStaticText* after = nullptr;
    wxButton* checkNow = nullptr;
};

// The update page of the preferences dialog.
tcPrefsPanel* CreateUpdatePrefsPanel(wxWindow* parent);
