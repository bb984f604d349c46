// The start-up question whether to check for a newer version, with the reminder row so that
// the user can change how often it comes back.
#pragma once

#include <wx/dialog.h>

class tcUpdatePrefsPanel;

class tcAskUpdateDialog : public wxDialog
{
public:
    explicit tcAskUpdateDialog(wxWindow* parent);

    tcUpdatePrefsPanel* GetPrefsPanel() const { return panel; }

private:
    // Every answer stores the reminder row first.
    void OnAnswer(wxCommandEvent& event);

    tcUpdatePrefsPanel* panel = nullptr;
};
