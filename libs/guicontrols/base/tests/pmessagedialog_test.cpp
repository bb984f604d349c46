/*
 * Runs wxPMessageBox() against a real configuration file while a modal answerer operates the
 * dialog. Ask() wraps one call: it notes the dialog's initial state, sets the check box, picks a
 * radio button if asked and clicks a button. The seen fields describe the last dialog shown and
 * keep their old values when a stored answer makes a dialog unnecessary, so tests also look at the
 * number shown. The last test covers ConfigGroupChanger, which turns a dialog name into a group
 * and an entry and restores the path afterwards.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/fileconf.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/testing.h>

#include "libs/guicontrols/base/pmessagedialog.h"
#include "testsupport/gui/guitest.h"

namespace
{

namespace gui = testsupport::gui;

// The answers are remembered in a real configuration file of the test's own folder.
class MessageBox : public ::testing::Test
{
protected:
    // The path member is declared before config and set in the initialiser list, so it is ready
    // when the file is opened here.
    MessageBox() : path(gui::ConfigFolder() + "/answers.ini")
    {
        config = new wxFileConfig(wxEmptyString, wxEmptyString, wxString::FromUTF8(path), wxEmptyString,
                                  wxCONFIG_USE_LOCAL_FILE);
    }
    ~MessageBox() override { delete config; }

    // Answers every dialog: sets the check box as asked (by clicking it), then clicks a button.
    struct Answer
    {
        // The state the box shall have when the button is clicked, not whether to click it.
        bool check;
        int button;
        // Index of the radio button to click; -1 leaves the preset choice alone.
        int radio = -1;
    };
    // Returns what wxPMessageBox() returned. If shown is given it receives the number of dialogs
    // that appeared, 0 when the answer came from the file.
    int Ask(const wxString& name, long flags, MessageDialogOptions* options, Answer a, int* shown = nullptr)
    {
        // Installed before the call below, because a modal dialog blocks until it is answered.
        gui::ModalAnswerer answerer(
            [&](wxDialog* d)
            {
                // The cast holds only for named boxes; an empty name opens a plain
                // wxMessageDialog, so that case is tested without Ask().
                auto* dialog = static_cast<wxPMessageDialog*>(d);
                // The initial state is read before the first click changes it.
                seenCheck = dialog->GetCheckBox() && dialog->GetCheckBox()->GetValue();
                seenRadios = dialog->GetRadioCount();
                seenPreset = -1;
                for (int i = 0; i < dialog->GetRadioCount(); ++i)
                    if (dialog->GetRadio(i)->GetValue()) seenPreset = i;
                // A click toggles the box, so it is made only when the state differs from the
                // wanted one.
                if (dialog->GetCheckBox() && dialog->GetCheckBox()->GetValue() != a.check)
                    gui::Click(dialog->GetCheckBox());
                // Read after the check box was set, because with yesOnly the box decides whether
                // No is enabled. Without a No button the old value remains.
                if (wxWindow* no = dialog->FindWindow(wxID_NO)) noEnabled = no->IsEnabled();
                if (a.radio >= 0) gui::Click(dialog->GetRadio(a.radio));
                // The first dialog of a test is the one kept on file.
                if (!shot) gui::SaveScreenshot(dialog);
                shot = true;
                gui::Click(dialog->FindWindow(a.button));
            });
        const int result =
            wxPMessageBox(name, wxS("Something happened."), wxS("Caption"), flags, nullptr, config, options);
        if (shown) *shown = answerer.Count();
        return result;
    }
    std::string FileText()
    {
        // wxFileConfig keeps changes in memory until it is flushed, so reading the file earlier
        // would miss them.
        config->Flush();
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::string path;
    wxFileConfig* config;
    bool seenCheck = false, noEnabled = true, shot = false;
    int seenRadios = 0, seenPreset = -1;
};

TEST_F(MessageBox, ARememberedOkIsReturnedWithoutShowing)
{
    // A path unlike the one the box works in shows that the call puts the caller's path back.
    config->SetPath(wxS("/Somewhere/Else"));
    int shown = 0;
    EXPECT_EQ(Ask(wxS("Note"), wxOK, nullptr, {true, wxID_OK}, &shown), wxOK);
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(seenCheck); // nothing stored: the box starts cleared
    EXPECT_EQ(config->GetPath(), wxS("/Somewhere/Else"));
    // The entry holds the result as a number: wxOK is 4.
    EXPECT_NE(FileText().find("[HiddenDialogs]\nNote=4"), std::string::npos) << FileText();
    EXPECT_EQ(Ask(wxS("Note"), wxOK, nullptr, {true, wxID_OK}, &shown), wxOK);
    EXPECT_EQ(shown, 0);
}

TEST_F(MessageBox, StoredAnswersAndClearedBox)
{
    // A stored 32 is answered as wxYES and a stored 64 as wxNO, although a Yes given in a dialog
    // is written as 2, as the Question case further down shows.
    config->Write(wxS("/HiddenDialogs/Yes"), 32L);
    config->Write(wxS("/HiddenDialogs/Group/No"), 64L);
    int shown = 0;
    EXPECT_EQ(Ask(wxS("Yes"), wxYES_NO, nullptr, {true, wxID_YES}, &shown), wxYES);
    EXPECT_EQ(Ask(wxS("Group/No"), wxYES_NO, nullptr, {true, wxID_YES}, &shown), wxNO);
    EXPECT_EQ(shown, 0);

    EXPECT_EQ(Ask(wxS("Again"), wxOK, nullptr, {false, wxID_OK}, &shown), wxOK);
    // A cleared box still writes an entry, -1, which means ask again: the next call shows the
    // dialog.
    EXPECT_EQ(config->Read(wxS("/HiddenDialogs/Again"), 0L), -1);
    EXPECT_EQ(Ask(wxS("Again"), wxOK, nullptr, {false, wxID_OK}, &shown), wxOK);
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(seenCheck);
}

TEST_F(MessageBox, CancelStoresNothingAndNoIsNeverRemembered)
{
    int shown = 0;
    // The box is set here, so the missing entry is due to the cancel alone.
    EXPECT_EQ(Ask(wxS("Cancelled"), wxOK | wxCANCEL, nullptr, {true, wxID_CANCEL}, &shown), wxCANCEL);
    EXPECT_FALSE(config->Exists(wxS("/HiddenDialogs/Cancelled")));
    // Escape cancels an OK-only box as well, whatever the check box says.
    {
        // The block removes this answerer before the next one is installed.
        gui::ModalAnswerer escape(
            [](wxDialog* dialog)
            {
                auto* d = static_cast<wxPMessageDialog*>(dialog);
                // Set first, so that an entry would be expected if Escape counted as an answer.
                gui::Click(d->GetCheckBox());
                gui::PressKey(WXK_ESCAPE);
            });
        EXPECT_EQ(wxPMessageBox(wxS("Escaped"), wxS("m"), wxS("c"), wxOK, nullptr, config, nullptr),
                  wxCANCEL);
        EXPECT_EQ(escape.Count(), 1);
    }
    EXPECT_FALSE(config->Exists(wxS("/HiddenDialogs/Escaped")));
    {
        // The close box (there is no window manager to draw one: the close request it sends).
        gui::ModalAnswerer close(
            [](wxDialog* dialog)
            {
                gui::Click(static_cast<wxPMessageDialog*>(dialog)->GetCheckBox());
                dialog->Close();
            });
        EXPECT_EQ(wxPMessageBox(wxS("Closed"), wxS("m"), wxS("c"), wxOK, nullptr, config, nullptr), wxCANCEL);
    }
    EXPECT_FALSE(config->Exists(wxS("/HiddenDialogs/Closed")));

    MessageDialogOptions options;
    options.yesOnly = true;
    EXPECT_EQ(Ask(wxS("Question"), wxYES_NO | wxICON_QUESTION, &options, {true, wxID_YES}), wxYES);
    EXPECT_FALSE(noEnabled); // with the box set, No cannot be pressed
    EXPECT_EQ(config->Read(wxS("/HiddenDialogs/Question"), 0L), 2);

    MessageDialogOptions second;
    second.yesOnly = true;
    // With the box clear No can be pressed; it is returned, but -1 is stored in its place, so the
    // question comes again.
    EXPECT_EQ(Ask(wxS("Other"), wxYES_NO, &second, {false, wxID_NO}), wxNO);
    EXPECT_TRUE(noEnabled);
    EXPECT_EQ(config->Read(wxS("/HiddenDialogs/Other"), 0L), -1);
}

TEST_F(MessageBox, ChoicesBesideTheCheckBox)
{
    MessageDialogOptions options;
    options.choices = {wxS("One"), wxS("Two"), wxS("Three")};
    options.selection = 1;
    EXPECT_EQ(Ask(wxS("Pick"), wxOK, &options, {true, wxID_OK, 2}), wxOK);
    // Nothing is stored for Pick, yet the box starts set, unlike in the boxes without choices
    // above.
    EXPECT_TRUE(seenCheck);
    EXPECT_EQ(seenRadios, 3);
    EXPECT_EQ(seenPreset, 1);
    // The preset was 1 and Ask() clicked index 2; the new choice comes back through the options
    // object.
    EXPECT_EQ(options.selection, 2);

    MessageDialogOptions seven;
    for (const char* c : {"a", "b", "c", "d", "e", "f", "g"})
        seven.choices.push_back(c);
    Ask(wxS("Seven"), wxOK, &seven, {false, wxID_OK});
    // Seven choices were given, but the dialog shows six radio buttons.
    EXPECT_EQ(seenRadios, 6);
    // Without a preset or a click the selection is -1.
    EXPECT_EQ(seven.selection, -1);

    MessageDialogOptions single;
    single.choices = {wxS("Only")};
    Ask(wxS("Single"), wxOK, &single, {true, wxID_OK});
    // A single choice gets no radio button of its own, yet the selection comes back as 0 when the
    // box is set.
    EXPECT_EQ(seenRadios, 0);
    EXPECT_EQ(single.selection, 0);
}

TEST_F(MessageBox, AnEmptyNameIsAPlainMessageBox)
{
    int result = 0;
    // The macro runs the call and answers the expected wxMessageDialog with No; another kind of
    // dialog would fail the test.
    wxTEST_DIALOG(
        result = wxPMessageBox(wxString(), wxS("Plain"), wxS("Caption"), wxYES_NO, nullptr, config, nullptr),
        wxExpectModal<wxMessageDialog>(wxID_NO));
    EXPECT_EQ(result, wxNO);
    // Without a name there is no entry to write under, so the file stays empty.
    EXPECT_EQ(FileText(), "");
}

TEST(ConfigGroup, NamesAndRestoredPath)
{
    wxFileConfig config(wxEmptyString, wxEmptyString, wxEmptyString, wxEmptyString, wxCONFIG_USE_LOCAL_FILE);
    config.SetPath(wxS("/Start"));
    struct Case
    {
        const char* name;
        const char* path;
        const char* entry;
    };
    // A plain name goes into the default group, a slash splits off a subgroup of it, and a leading
    // slash makes the name absolute, so that the default group is not used.
    for (const Case& c :
         {Case{"Plain", "/HiddenDialogs", "Plain"}, Case{"Sub/Entry", "/HiddenDialogs/Sub", "Entry"},
          Case{"/Abs/Entry", "/Abs", "Entry"}})
    {
        {
            ConfigGroupChanger changer(c.name, wxS("HiddenDialogs"), &config);
            changer.Enter();
            EXPECT_EQ(config.GetPath(), c.path);
            EXPECT_EQ(changer.GetEntry(), c.entry);
            // Entering a second time must not replace the remembered path: the destructor still
            // has to return to /Start, not to the group entered first.
            changer.Enter();
        }
        EXPECT_EQ(config.GetPath(), wxS("/Start"));
    }
}

} // namespace
