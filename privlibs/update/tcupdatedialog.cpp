/*
 * Shows a message with Yes and No and keeps a longer read-only text folded away until the user
 * asks for it. The constructor builds both parts and hides the text before the first fit, so the
 * dialog opens at its small size. The toggle handler then switches the text's visibility, the
 * button's label and the dialog's size together. Answers end the modal loop with one of two ids.
 */
#include "privlibs/update/tcupdatedialog.h"

#include <wx/app.h>
#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "libs/i18n/translate.h"

namespace
{
wxString ShownLabel()
{
    return wxS("<< ") + wxString(Translate(L"Details"));
}
wxString HiddenLabel()
{
    return wxString(Translate(L"Details")) + wxS(" >>");
}
} // namespace

tcUpdateDialog::tcUpdateDialog(const wxString& message, const wxString& details)
    : wxDialog(nullptr, wxID_ANY, wxTheApp ? wxTheApp->GetAppDisplayName() : wxString(), wxDefaultPosition,
               wxDefaultSize, wxCAPTION, wxS("dialog"))
{
    auto* top = new wxBoxSizer(wxVERTICAL);

    auto* messageRow = new wxBoxSizer(wxHORIZONTAL);
    messageRow->Add(new wxStaticBitmap(this, wxID_ANY, wxArtProvider::GetBitmap(wxART_QUESTION, wxART_MESSAGE_BOX)),
                    0, wxRIGHT, 10);
    messageRow->Add(new wxStaticText(this, wxID_ANY, message), 1, wxALIGN_CENTER_VERTICAL);
    top->Add(messageRow, 0, wxEXPAND | wxALL, 10);
    top->Add(new wxStaticLine(this), 0, wxEXPAND | wxLEFT | wxRIGHT, 10);

    auto* buttonRow = new wxBoxSizer(wxHORIZONTAL);
    buttonRow->Add(CreateStdDialogButtonSizer(wxYES | wxNO), 0, wxALIGN_CENTER_VERTICAL);
    buttonRow->AddStretchSpacer(1);
    detailsButton = new wxButton(this, wxID_ANY, HiddenLabel());
    buttonRow->Add(detailsButton, 0, wxALIGN_CENTER_VERTICAL);
    top->Add(buttonRow, 0, wxEXPAND | wxALL, 10);

    // Works on a copy because details is const: "a<br>b" is shown as two lines, "a" and "b".
    wxString text = details;
    text.Replace(wxS("<br>"), wxS("\n"));
    detailsText = new wxTextCtrl(this, wxID_ANY, text, wxDefaultPosition, wxDefaultSize,
                                 wxTE_MULTILINE | wxTE_READONLY);
    // Room for about 82 average characters by 8 lines; the sizer counts this minimum once the text
    // is shown.
    detailsText->SetMinSize(wxSize(detailsText->GetCharWidth() * 82, detailsText->GetCharHeight() * 8));
    top->Add(detailsText, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    // Sizers skip hidden windows, so this has to come before SetSizerAndFit or the dialog would
    // open at full height.
    detailsText->Hide();

    SetEscapeId(wxID_NO);
    SetAffirmativeId(wxID_YES);
    SetSizerAndFit(top);
    Centre();

    detailsButton->Bind(wxEVT_BUTTON, &tcUpdateDialog::OnToggleDetails, this);
    Bind(wxEVT_BUTTON, &tcUpdateDialog::OnAnswer, this, wxID_YES);
    Bind(wxEVT_BUTTON, &tcUpdateDialog::OnAnswer, this, wxID_NO);
    Bind(wxEVT_BUTTON, &tcUpdateDialog::OnAnswer, this, wxID_CANCEL);
}

void tcUpdateDialog::OnToggleDetails(wxCommandEvent&)
{
    // The control's own visibility is the only state of the toggle, so label and text can't drift
    // apart.
    const bool show = !detailsText->IsShown();
    detailsText->Show(show);
    detailsButton->SetLabel(show ? ShownLabel() : HiddenLabel());
    // The dialog grows for the details and shrinks back without them.
    GetSizer()->SetSizeHints(this);
    Layout();
}

void tcUpdateDialog::OnAnswer(wxCommandEvent& event)
{
    // An id other than wxID_YES, wxID_CANCEL included, counts as No.
    EndModal(event.GetId() == wxID_YES ? wxID_YES : wxID_NO);
}
