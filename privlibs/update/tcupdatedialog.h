// The dialog that announces an update: the question whether to go to the download page, and
// the service's details behind a toggle.
#pragma once

#include <wx/dialog.h>

class wxButton;
class wxTextCtrl;

class tcUpdateDialog : public wxDialog
{
public:
    // Every "<br>" of the details becomes a line break. Ends with wxID_YES or wxID_NO.
    tcUpdateDialog(const wxString& message, const wxString& details);

    wxButton* GetDetailsButton() const { return detailsButton; }
    wxTextCtrl* GetDetailsText() const { return detailsText; }

private:
    void OnToggleDetails(wxCommandEvent& event);
    void OnAnswer(wxCommandEvent& event);

    wxButton* detailsButton = nullptr;
    wxTextCtrl* detailsText = nullptr;
};
