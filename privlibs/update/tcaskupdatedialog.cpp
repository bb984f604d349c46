/*
 * Asks in a modal dialog whether to look for a newer version and shows the reminder row beneath
 * the Yes and No buttons. Clicks on Yes, No and Cancel all reach one handler, which has the panel
 * write its setting and then ends the dialog. The caller gets wxID_YES or wxID_NO from ShowModal
 * and decides what follows.
 */
#include "privlibs/update/tcaskupdatedialog.h"

#include <wx/app.h>
#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "libs/i18n/translate.h"
#include "privlibs/update/tcupdateprefspanel.h"

tcAskUpdateDialog::tcAskUpdateDialog(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, wxTheApp ? wxTheApp->GetAppDisplayName() : wxString(), wxDefaultPosition,
               wxDefaultSize, wxCAPTION | wxCLOSE_BOX)
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* questionRow = new wxBoxSizer(wxHORIZONTAL);
    questionRow->Add(new wxStaticBitmap(this, wxID_ANY, wxArtProvider::GetBitmap(wxART_QUESTION, wxART_MESSAGE_BOX)),
                     0, wxRIGHT, 10);
    questionRow->Add(new wxStaticText(this, wxID_ANY, Translate(L"Do you want to check if there's a newer version available?")),
                     1, wxALIGN_CENTER_VERTICAL);
    top->Add(questionRow, 0, wxEXPAND | wxALL, 10);
    top->Add(CreateStdDialogButtonSizer(wxYES | wxNO), 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    panel = new tcUpdatePrefsPanel(this, false);
    top->Add(panel, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);

    // Escape and the close box act as a click on No, so they pass through OnAnswer too.
    SetEscapeId(wxID_NO);
    SetAffirmativeId(wxID_YES);
    SetSizerAndFit(top);
    CentreOnParent();

    Bind(wxEVT_BUTTON, &tcAskUpdateDialog::OnAnswer, this, wxID_YES);
    Bind(wxEVT_BUTTON, &tcAskUpdateDialog::OnAnswer, this, wxID_NO);
    Bind(wxEVT_BUTTON, &tcAskUpdateDialog::OnAnswer, this, wxID_CANCEL);
}

void tcAskUpdateDialog::OnAnswer(wxCommandEvent& event)
{
    // Applied before EndModal, so the new frequency is stored by the time ShowModal returns.
    panel->Apply();
    EndModal(event.GetId() == wxID_YES ? wxID_YES : wxID_NO);
}
