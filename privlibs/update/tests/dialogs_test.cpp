/*
 * Drives the two dialogs and the reminder row through real clicks and key presses and checks what
 * they show, return and store. The modal tests set up an Answerer before ShowModal, whose callback
 * operates the dialog while ShowModal blocks. The row tests build the panel in a frame of their
 * own and compare it with the frequency that updatecheck reports. The last three tests hand
 * freshly built windows to a shared check of the German texts.
 */
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "libs/i18n/translate.h"
#include "libs/i18n/translationtable.h"
#include "privlibs/update/tcaskupdatedialog.h"
#include "privlibs/update/tcupdatedialog.h"
#include "privlibs/update/tcupdateprefspanel.h"
#include "privlibs/update/tests/updatetestenv.h"

namespace
{
using namespace updatetest;
namespace gui = testsupport::gui;

// Passed through Translate at each use, so the text follows the language that is set at that
// moment.
const wchar_t* const kOffer = L"An update has been found.\n\nDo you want to go to the download page?";

using UpdateDialogs = UpdateTest;

// Opens and closes the details once and compares label, text and height at each stage, then leaves
// with Yes so that ShowModal can return.
TEST_F(UpdateDialogs, TheDetailsToggle)
{
    tcUpdateDialog dialog(Translate(kOffer), wxS("a<br>b"));
    EXPECT_EQ(dialog.GetName(), wxS("dialog"));
    EXPECT_EQ(dialog.GetTitle(), wxS("Ornaxo Vell 9"));
    EXPECT_EQ(dialog.GetParent(), nullptr);
    wxButton* toggle = dialog.GetDetailsButton();
    wxTextCtrl* details = dialog.GetDetailsText();
    // Has to exist before ShowModal, which doesn't return until the callback has clicked an
    // answer.
    Answerer answer(0, 0,
                    [&](wxDialog*)
                    {
                        EXPECT_FALSE(details->IsShown());
                        EXPECT_EQ(toggle->GetLabel(), wxS("Details >>"));
                        // Kept as the reference for both directions: the open dialog must be
                        // taller, and the closed one must come back to exactly this height.
                        const int closedHeight = dialog.GetSize().y;
                        gui::SaveScreenshotOfRect(dialog.GetScreenRect());

                        gui::Click(toggle);
                        // The click is handled by the event loop, so the test pumps events until
                        // its effect is visible before it checks anything.
                        gui::PumpUntil([&] { return details->IsShownOnScreen(); });
                        EXPECT_TRUE(details->IsShown());
                        EXPECT_EQ(toggle->GetLabel(), wxS("<< Details"));
                        EXPECT_EQ(details->GetValue(), wxS("a\nb"));
                        EXPECT_EQ(details->GetNumberOfLines(), 2);
                        EXPECT_GT(dialog.GetSize().y, closedHeight) << "laid out again around the details";
                        EXPECT_GE(details->GetSize().x, details->GetCharWidth() * 82);
                        gui::SaveScreenshotOfRect(dialog.GetScreenRect());

                        gui::Click(toggle);
                        gui::PumpUntil([&] { return !details->IsShown(); });
                        EXPECT_EQ(toggle->GetLabel(), wxS("Details >>"));
                        // The window may take its new size some events after the text is hidden,
                        // so the height is waited for separately.
                        gui::PumpUntil([&] { return dialog.GetSize().y == closedHeight; });
                        EXPECT_EQ(dialog.GetSize().y, closedHeight);
                        gui::Click(dialog.FindWindow(wxID_YES));
                    });
    EXPECT_EQ(dialog.ShowModal(), wxID_YES);
}

// Checks that the two buttons and the Escape key end the dialog with wxID_YES or wxID_NO and
// nothing else.
TEST_F(UpdateDialogs, TheUpdateDialogsAnswers)
{
    struct Case
    {
        const char* what;
        int button;
        int key;
        int expected;
    };
    // A button of 0 selects the key press instead; the Escape row expects wxID_NO because the
    // dialog names No as its escape id.
    const Case cases[] = {
        {"Yes", wxID_YES, 0, wxID_YES},
        {"No", wxID_NO, 0, wxID_NO},
        {"Escape", 0, WXK_ESCAPE, wxID_NO},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        tcUpdateDialog dialog(Translate(kOffer), wxS("x"));
        Answerer answer(0, 0,
                        [&](wxDialog* d)
                        {
                            if (c.button)
                                gui::Click(d->FindWindow(c.button));
                            else
                            {
                                // Focus goes to a child of the dialog first, so that the key press
                                // arrives there.
                                gui::FocusWindow(d->FindWindow(wxID_NO));
                                gui::PressKey(c.key);
                            }
                        });
        EXPECT_EQ(dialog.ShowModal(), c.expected);
    }
}

// The reminder is stored whatever the answer is: a No with 7 days set must still leave 7 behind.
TEST_F(UpdateDialogs, TheQuestionStoresTheReminderWithEveryAnswer)
{
    struct Case
    {
        const char* what;
        bool check;
        int days;
        int button;
        int expected;
        int32_t stored;
    };
    // The second row sets 45 days but unchecks the box, so 0 must be stored: the box outranks the
    // number.
    const Case cases[] = {
        {"Yes with 45 days", true, 45, wxID_YES, wxID_YES, 45},
        {"No with the reminder switched off", false, 45, wxID_NO, wxID_NO, 0},
        {"Escape keeps what is set", true, 7, 0, wxID_NO, 7},
    };
    wxFrame* main = new wxFrame(nullptr, wxID_ANY, wxS("main"), wxDefaultPosition, wxSize(600, 400));
    gui::ShowAndWait(main);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each case starts from 30, which differs from all the expected values, so a value left
        // over from the case before can't pass as stored. It also means that the box starts out
        // checked.
        updatecheck::SetUpdateReminderFreq(30);
        tcAskUpdateDialog dialog(main);
        EXPECT_EQ(dialog.GetParent(), main);
        EXPECT_EQ(dialog.GetTitle(), wxS("Ornaxo Vell 9"));
        tcUpdatePrefsPanel* panel = dialog.GetPrefsPanel();
        EXPECT_EQ(panel->GetCheckNowButton(), nullptr) << "the row alone";
        Answerer answer(0, 0,
                        [&](wxDialog* d)
                        {
                            if (c.button == wxID_YES) gui::SaveScreenshot(d);
                            // The box starts checked, so one click is needed just for the case
                            // that wants it off. A click in the other cases would switch the
                            // reminder off.
                            if (!c.check) gui::Click(panel->GetCheckBox());
                            gui::PumpUntil([&] { return panel->GetCheckBox()->GetValue() == c.check; });
                            panel->GetSpinCtrl()->SetValue(c.days);
                            if (c.button)
                                gui::Click(d->FindWindow(c.button));
                            else
                            {
                                // Yes has the focus, so a result of wxID_NO must come from the
                                // Escape key and not from the focused button.
                                gui::FocusWindow(d->FindWindow(wxID_YES));
                                gui::PressKey(WXK_ESCAPE);
                            }
                        });
        EXPECT_EQ(dialog.ShowModal(), c.expected);
        EXPECT_EQ(updatecheck::GetUpdateReminderFreq(), c.stored);
        // Drops the remembered value, so the second read has to come from the settings. The first
        // read alone would also pass if Apply had changed nothing but the cache.
        updatecheck::ForgetUpdateReminderFreq();
        EXPECT_EQ(updatecheck::GetUpdateReminderFreq(), c.stored) << "written to the settings";
    }
    main->Destroy();
}

// Gives a test the reminder row in a real frame without a modal dialog around it. It holds one
// frame at a time, and Make replaces it.
class PrefsRow : public UpdateTest
{
protected:
    void TearDown() override
    {
        // The frame goes before the base class takes down the environment; it is null if a test
        // never called Make.
        if (frame) frame->Destroy();
        UpdateTest::TearDown();
    }
    // A new shown frame with the row, so that the row is where the pointer goes.
    tcUpdatePrefsPanel* Make(bool inPreferences)
    {
        if (frame) frame->Destroy();
        // Destroy on a frame puts off the deletion, so pending events are run to let the old
        // window go before the new one appears.
        testsupport::gui::FlushEvents();
        frame = new wxFrame(nullptr, wxID_ANY, wxS("prefs"), wxDefaultPosition, wxSize(700, 200));
        sizer = new wxBoxSizer(wxVERTICAL);
        frame->SetSizer(sizer);
        // The preferences variant goes through the factory, which covers CreateUpdatePrefsPanel
        // too. The cast is valid because that function creates a tcUpdatePrefsPanel.
        tcUpdatePrefsPanel* panel = inPreferences ? static_cast<tcUpdatePrefsPanel*>(CreateUpdatePrefsPanel(frame))
                                                  : new tcUpdatePrefsPanel(frame, false);
        sizer->Add(panel, 0, wxALL, 8);
        frame->Layout();
        gui::ShowAndWait(frame);
        return panel;
    }
    wxFrame* frame = nullptr;
    wxBoxSizer* sizer = nullptr;
};

// Checks the row as it is first built for a frequency, then that a click on the box turns number
// and label to the opposite state.
TEST_F(PrefsRow, TheRowFollowsTheFrequency)
{
    struct Case
    {
        const char* what;
        int32_t freq;
        bool checked;
        int spin;
    };
    // With 0 the spin shows 1, the lower end of its range, and not 0.
    const Case cases[] = {
        {"off: unchecked, number and label disabled", 0, false, 1},
        {"every 30 days", 30, true, 30},
        {"every 99 days", 99, true, 99},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        updatecheck::SetUpdateReminderFreq(c.freq);
        tcUpdatePrefsPanel* panel = Make(false);
        EXPECT_EQ(panel->GetCheckBox()->GetLabel(), wxS("Remind me at startup every"));
        ASSERT_NE(panel->GetAfterLabel(), nullptr);
        EXPECT_EQ(panel->GetAfterLabel()->GetLabel(), wxS("days"));
        EXPECT_EQ(panel->GetCheckBox()->GetValue(), c.checked);
        EXPECT_EQ(panel->GetSpinCtrl()->IsEnabled(), c.checked);
        EXPECT_EQ(panel->GetAfterLabel()->IsEnabled(), c.checked);
        EXPECT_EQ(panel->GetSpinCtrl()->GetValue(), c.spin);
        EXPECT_EQ(panel->GetSpinCtrl()->GetMin(), 1);
        EXPECT_EQ(panel->GetSpinCtrl()->GetMax(), 99);

        // From 0 this click enables the number, from 30 or 99 it disables it, so both directions
        // of the handler are run.
        gui::Click(panel->GetCheckBox());
        gui::PumpUntil([&] { return panel->GetCheckBox()->GetValue() != c.checked; });
        EXPECT_EQ(panel->GetSpinCtrl()->IsEnabled(), !c.checked) << "the box switches the number";
        EXPECT_EQ(panel->GetAfterLabel()->IsEnabled(), !c.checked);
    }
}

// Reads the result both from the configuration and through updatecheck, because Apply has to keep
// the stored value and the cached one in step.
TEST_F(PrefsRow, ApplyWritesTheFrequency)
{
    updatecheck::SetUpdateReminderFreq(30);
    tcUpdatePrefsPanel* panel = Make(true);
    panel->GetCheckBox()->SetValue(false);
    panel->Apply();
    // Starts at -1 so that the 0 expected below can't be the variable's initial value.
    int32_t stored = -1;
    ASSERT_TRUE(ProductConfigReadInt(kUpdateReminderFreqKey, &stored));
    EXPECT_EQ(stored, 0);
    EXPECT_EQ(updatecheck::GetUpdateReminderFreq(), 0);

    panel->GetCheckBox()->SetValue(true);
    panel->GetSpinCtrl()->SetValue(45);
    panel->Apply();
    ASSERT_TRUE(ProductConfigReadInt(kUpdateReminderFreqKey, &stored));
    EXPECT_EQ(stored, 45);
    EXPECT_EQ(updatecheck::GetUpdateReminderFreq(), 45) << "the cache follows";
}

// The button and its label belong to the preferences variant; the same row in the question dialog
// has neither.
TEST_F(PrefsRow, InThePreferencesCheckNowRunsTheCheck)
{
    tcUpdatePrefsPanel* panel = Make(true);
    ASSERT_NE(panel->GetCheckNowButton(), nullptr);
    EXPECT_EQ(panel->GetCheckNowButton()->GetLabel(), wxS("Check Now"));
    // The label isn't reachable through the panel's getters, so it is looked for among all the
    // texts on show.
    bool labelled = false;
    for (const gui::ShownText& t : gui::CollectShownTexts(panel))
        labelled |= t.text == wxS("Check for update:");
    EXPECT_TRUE(labelled);
    gui::SaveScreenshot(frame);

    // No service is configured: the check answers at once that it could not connect.
    LogCatcher log;
    gui::Click(panel->GetCheckNowButton());
    gui::PumpUntil([&] { return !log.entries.empty(); });
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0].text, wxS("Unable to connect to the server."));
    // The time of the check is recorded even though the connection failed. It is kept in seconds,
    // while nowMs counts milliseconds.
    EXPECT_EQ(GetLastUpdateCheckTime(), nowMs / 1000);
}

// A translation may leave out "%d". The row is then a check box without spin control or label, and
// Apply has to find a number of days by itself.
TEST_F(PrefsRow, ATextWithoutTheNumberIsTheCheckBoxAlone)
{
    const char* const english[] = {"Remind me at startup every %d days"};
    const char* const german[] = {"An Updates erinnern"};
    // Rows are indexed by language; those not set here stay null.
    const char* const* rows[kLanguageCount] = {};
    rows[0] = english;
    const int32_t de = FindLanguageIndex(wxS("de_DE"));
    rows[de] = german;
    const TranslationTable table = {rows, GetBuiltinTranslationTable().codes, 1};
    SetTranslationTable(&table);
    SetLanguage(de);

    updatecheck::SetUpdateReminderFreq(30);
    tcUpdatePrefsPanel* panel = Make(false);
    EXPECT_EQ(panel->GetCheckBox()->GetLabel(), wxS("An Updates erinnern"));
    EXPECT_EQ(panel->GetSpinCtrl(), nullptr);
    EXPECT_EQ(panel->GetAfterLabel(), nullptr);
    EXPECT_TRUE(panel->GetCheckBox()->GetValue());
    // Unchecking stores 0, which also wipes out the 30 set above. Checking again then finds a
    // frequency of 0 and no spin control, so Apply falls back to its own 30.
    panel->GetCheckBox()->SetValue(false);
    panel->Apply();
    EXPECT_EQ(updatecheck::GetUpdateReminderFreq(), 0);
    panel->GetCheckBox()->SetValue(true);
    panel->Apply();
    EXPECT_EQ(updatecheck::GetUpdateReminderFreq(), 30) << "checked again without a number: the usual interval";

    // The table lives on this function's stack, so it must be taken out of use before the test
    // returns.
    SetTranslationTable(nullptr);
    gui::UseLanguage(gui::Language::English);
}

// The callback both creates and shows the dialog, so Translate runs when the check calls it and
// not earlier.
TEST_F(UpdateDialogs, GermanUpdateDialog)
{
    gui::CheckGermanWindow(
        []
        {
            // Allocated with new because the window has to outlive the callback that returns it.
            auto* d = new tcUpdateDialog(Translate(kOffer), wxS("a<br>b"));
            d->Show();
            return d;
        },
        {wxS("Ornaxo Vell 9"), wxS("Details >>")});
}

// Built without a parent here, which the constructor accepts, while the test of the answers gives
// it a frame.
TEST_F(UpdateDialogs, GermanQuestion)
{
    gui::CheckGermanWindow(
        []
        {
            auto* d = new tcAskUpdateDialog(nullptr);
            d->Show();
            return d;
        },
        {wxS("Ornaxo Vell 9")});
}

TEST_F(UpdateDialogs, GermanPreferencesRow)
{
    gui::CheckGermanWindow(
        []
        {
            auto* f = new wxFrame(nullptr, wxID_ANY, wxS("prefs"));
            auto* s = new wxBoxSizer(wxVERTICAL);
            // Uses the factory, so the "Check Now" button and the label in front of the row are
            // part of the window too.
            s->Add(CreateUpdatePrefsPanel(f), 0, wxALL, 8);
            f->SetSizerAndFit(s);
            f->Show();
            return f;
        },
        {wxS("prefs")});
}

} // namespace
