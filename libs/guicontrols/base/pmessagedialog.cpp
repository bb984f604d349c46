/*
 * Asks a question in a modal dialog, unless the configuration already holds an answer to it.
 * wxPMessageBox moves the configuration into the group derived from the name, reads the stored
 * number, and either returns an answer from it or runs wxPMessageDialog and stores the new one.
 * The options carry the preset choice in and the user's choice out. Button ids are turned into
 * message-box flags before they leave the dialog, and ConfigGroupChanger puts the old
 * configuration path back on each return.
 */
#include "libs/guicontrols/base/pmessagedialog.h"

#include <wx/artprov.h>
#include <wx/checkbox.h>
#include <wx/config.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "libs/i18n/translate.h"

namespace
{

// An id without a case of its own counts as cancel, so an unexpected way out is not taken for
// consent.
int AnswerOf(int id)
{
    switch (id)
    {
    case wxID_OK:
        return wxOK;
    case wxID_YES:
        return wxYES;
    case wxID_NO:
        return wxNO;
    default:
        return wxCANCEL;
    }
}

wxArtID IconOf(long flags)
{
    // The bits are compared as a whole, so flags with two icon bits, or with none, get the
    // information icon.
    const long icons = flags & (wxICON_EXCLAMATION | wxICON_HAND | wxICON_QUESTION | wxICON_INFORMATION);
    if (icons == wxICON_EXCLAMATION) return wxART_WARNING;
    if (icons == wxICON_HAND) return wxART_ERROR;
    if (icons == wxICON_QUESTION) return wxART_QUESTION;
    return wxART_INFORMATION;
}

} // namespace

MessageDialogOptions::MessageDialogOptions() : checkLabel(TranslateLabel(L"Don't show this message again "))
{
}

ConfigGroupChanger::ConfigGroupChanger(const wxString& name, const wxString& group, wxConfigBase* cfg)
    : config(cfg ? cfg : wxConfigBase::Get())
{
    const int slash = name.Find('/', true);
    // With the group HiddenDialogs, "b" gives the path "/HiddenDialogs/" and the entry "b", "a/b"
    // gives "/HiddenDialogs/a" and "b", and "/a/b" gives "/a" and "b".
    const wxString head = slash == wxNOT_FOUND ? wxString() : name.Left(size_t(slash));
    entry = slash == wxNOT_FOUND ? name : name.Mid(size_t(slash) + 1);
    groupPath = name.StartsWith(wxS("/")) ? head : wxS("/") + group + wxS("/") + head;
    // A name such as "/b" has nothing before its only slash; its group is the root.
    if (groupPath.empty()) groupPath = wxS("/");
}

ConfigGroupChanger::~ConfigGroupChanger()
{
    // Restores the path on early returns too; after an explicit Leave it does nothing.
    Leave();
}

void ConfigGroupChanger::Enter()
{
    if (!config) return;
    // A second Enter without a Leave keeps the path saved first, so Leave still goes back to where
    // the caller was.
    if (!pathChanged)
    {
        restorePath = config->GetPath();
        pathChanged = true;
    }
    config->SetPath(groupPath);
}

void ConfigGroupChanger::Leave()
{
    if (!config || !pathChanged) return;
    config->SetPath(restorePath);
    pathChanged = false;
}

wxPMessageDialog::wxPMessageDialog(wxWindow* parent, const wxString& message, const wxString& caption,
                                   long flags, const MessageDialogOptions& options)
    : wxDialog(parent, wxID_ANY, caption, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE,
               wxS("dialog")),
      yesOnly(options.yesOnly)
{
    // Made before the check box part, because EnableChoices looks for the No button among the
    // dialog's children.
    wxSizer* buttons = CreateButtonSizer(flags);
    const wxBitmap icon = wxArtProvider::GetBitmap(IconOf(flags), wxART_OTHER);

    auto* iconRow = new wxBoxSizer(wxHORIZONTAL);
    iconRow->Add(
        new wxStaticBitmap(this, wxID_ANY, icon, wxDefaultPosition, wxDefaultSize, 0, wxS("staticBitmap")), 0,
        wxRIGHT, 5);
    iconRow->Add(
        new wxStaticText(this, wxID_ANY, message, wxDefaultPosition, wxDefaultSize, 0, wxS("staticText")), 1,
        wxALL, 5);
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(iconRow, 1, wxEXPAND);
    column->AddSpacer(5);
    if (buttons) column->Add(buttons, 0, wxALIGN_CENTER | wxTOP | wxLEFT | wxRIGHT, 5);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(column, 1, wxEXPAND | wxALL, 5);

    if (!options.checkLabel.empty())
    {
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        checkBox = new wxCheckBox(this, wxID_ANY, options.checkLabel, wxDefaultPosition, wxDefaultSize, 0,
                                  wxDefaultValidator, wxS("check"));
        row->Add(checkBox, 0, wxALIGN_CENTER_VERTICAL);
        // Radio buttons appear from two choices on. The array holds six, so further labels are
        // dropped.
        if (options.choices.size() >= 2)
        {
            auto* radioColumn = new wxBoxSizer(wxVERTICAL);
            for (size_t i = 0; i < options.choices.size() && i < 6; ++i)
            {
                radios[i] =
                    new wxRadioButton(this, wxID_ANY, options.choices[i], wxDefaultPosition, wxDefaultSize,
                                      i == 0 ? wxRB_GROUP : 0, wxDefaultValidator, wxS("radioButton"));
                if (int(i) == options.selection) radios[i]->SetValue(true);
                radioColumn->Add(radios[i], 0, wxBOTTOM, 5);
                ++radioCount;
            }
            row->Add(radioColumn, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 5);
        }
        // Setting the box in code sends no check box event, so the radio buttons and No are
        // brought into line by an explicit call; the bound handler covers later clicks.
        checkBox->SetValue(options.selection != -1);
        EnableChoices(options.selection != -1);
        checkBox->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& e) { EnableChoices(e.IsChecked()); });
        top->Add(row, 0, wxALL, 5);
    }
    SetSizer(top);
    Fit();
    Centre();
    // The handler does not skip the event, so ShowModal returns a flag such as wxYES (2) and not
    // the button's id.
    Bind(wxEVT_BUTTON, &wxPMessageDialog::OnButton, this);
    // Without a Cancel button the toolkit would turn Escape into the OK button's answer, which
    // would then be remembered; Escape and the close box cancel.
    Bind(wxEVT_CHAR_HOOK,
         [this](wxKeyEvent& event)
         {
             if (event.GetKeyCode() == WXK_ESCAPE)
                 EndModal(wxCANCEL);
             else
                 event.Skip();
         });
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { EndModal(wxCANCEL); });
}

void wxPMessageDialog::OnButton(wxCommandEvent& event)
{
    EndModal(AnswerOf(event.GetId()));
}

int wxPMessageDialog::GetChoice() const
{
    // A dialog made without a check box reports the same as one with the box cleared.
    if (!checkBox || !checkBox->GetValue()) return -1;
    if (radioCount == 0) return 0;
    for (unsigned i = 0; i < radioCount; ++i)
        if (radios[i]->GetValue()) return int(i);
    return -1;
}

void wxPMessageDialog::EnableChoices(bool on)
{
    for (unsigned i = 0; i < radioCount; ++i)
        radios[i]->Enable(on);
    if (yesOnly)
        if (wxWindow* no = FindWindow(wxID_NO)) no->Enable(!on);
}

int wxPMessageBox(const wxString& name, const wxString& message, const wxString& caption, long flags,
                  wxWindow* parent, wxConfigBase* config, MessageDialogOptions* options)
{
    // Get(false) looks for a global configuration without creating one. Past this test the
    // configuration used below is not null.
    if (name.empty() || (!config && !wxConfigBase::Get(false)))
    {
        wxMessageDialog plain(parent, message, caption, flags);
        return AnswerOf(plain.ShowModal());
    }
    MessageDialogOptions defaults;
    if (!options) options = &defaults;

    ConfigGroupChanger group(name, wxS("HiddenDialogs"), config);
    group.Enter();
    wxConfigBase* cfg = group.GetConfig();
    const long stored = cfg->Read(group.GetEntry(), 0L);
    if (stored == 2 || stored == 32) return wxYES;
    if (stored == 8 || stored == 64) return wxNO;
    // A stored -1 means the last answer was given with the box cleared, so the dialog opens with
    // it cleared whatever the caller preset. 0 is the default of the read and keeps the caller's
    // preset. Another number, such as 4 for wxOK, is returned as it is.
    if (stored == -1)
        options->selection = -1;
    else if (stored != 0)
        return int(stored);

    int result;
    {
        wxPMessageDialog dialog(parent, message, caption, flags, *options);
        result = dialog.ShowModal();
        // Whatever else ends the dialog is no answer to remember.
        if (result != wxYES && result != wxOK && result != wxNO) result = wxCANCEL;
        // Read while the dialog and its controls still exist. After cancel no choice is taken over
        // and nothing is written below.
        if (result != wxCANCEL) options->selection = dialog.GetChoice();
    }
    if (result != wxCANCEL)
    {
        // With the box set, Yes writes 2, and the next call returns wxYES without a dialog. With
        // it cleared, -1 is written and the next call asks again.
        if (options->selection == -1)
            cfg->Write(group.GetEntry(), -1L);
        else if (!(result == wxNO && options->yesOnly))
            cfg->Write(group.GetEntry(), long(result));
    }
    return result;
}
