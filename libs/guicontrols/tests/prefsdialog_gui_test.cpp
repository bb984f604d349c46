// The preferences dialog: the page it opens on, and what a confirmation applies in which
// order; Cancel applies nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/choice.h>
#include <wx/notebook.h>
#include <wx/slider.h>

#include "common/jobs/jobservices.h"
#include "common/methodregistry.h"
#include "common/oxmethodpreset.h"
#include "formats/savesettings.h"
#include "libs/guicontrols/base/tcprefspanel.h"
#include "libs/guicontrols/prefscpu.h"
#include "libs/guicontrols/prefsdialog.h"
#include "libs/guicontrols/prefsformats.h"
#include "libs/guicontrols/prefspresets.h"
#include "libs/guicontrols/prefsview.h"
#include "libs/guicontrols/tests/prefstestsupport.h"
#include "vell/services/uiservices.h"

namespace
{
using namespace prefstest;

// Runs the whole preferences dialog through its modal loop and checks the order of side effects
// with a log. The callbacks and the substitute update page append strings to this vector, and some
// strings depend on the saved globals at that moment, so the log shows which page had already been
// applied. The fixture clears the log, sets the globals and installs the callbacks before each
// test; a ModalAnswerer created before the dialog opens then works the controls and presses a
// button. The callbacks are free functions, so the log lives at namespace scope.
std::vector<std::string> events;

// The update page stand-in of this test: it reports when it is applied and what the pages
// before it have done by then.
class RecordingUpdatePage : public tcPrefsPanel
{
public:
    // A virtual call made while this constructor runs already reaches the overrides below; from
    // the base constructor it would not.
    explicit RecordingUpdatePage(wxWindow* parent) : tcPrefsPanel(parent) { BuildLayout(); }
    void CreateControls() override {}
    void Apply() override
    {
        events.push_back("update");
        // SetUp starts the quality at 100 and the OK test moves the slider to 40, so 40 here means
        // the formats page has been applied.
        if (JpegSaveQuality == 40) events.push_back("formats before update");
        // The thread count starts at 0 and the OK test chooses 1, so a 0 here means the processing
        // page is still to come.
        if (PreviewThreadCount == 0) events.push_back("processing after update");
    }
};

tcPrefsPanel* MakeRecordingUpdatePage(wxWindow* parent)
{
    return new RecordingUpdatePage(parent);
}

void RecordRefresh()
{
    // The text depends on the count at the time of the call: with 1 already stored, the refresh
    // came after the processing page.
    events.push_back(PreviewThreadCount == 1 ? "refresh after processing" : "refresh");
}

void RecordAutoPreview(bool on)
{
    events.push_back(on ? "view: on" : "view: off");
}

class PrefsDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        events.clear();
        RegisterResizeMethods();
        prefs::SetLastSelectedPage(0);
        SetUpdatePageFactory(&MakeRecordingUpdatePage);
        // The first hook stays null; these tests record just the refresh.
        SetPrefsMethodViewHooks({nullptr, &RecordRefresh});
        ViewPrefsHooks view;
        view.setAutoPreview = &RecordAutoPreview;
        SetViewPrefsHooks(view);
        JpegSaveQuality = 100;
        PreviewThreadCount = 0;
    }
    void TearDown() override
    {
        // The hooks and the factory are process-wide, so they are reset here to keep later tests
        // from calling into this log.
        SetUpdatePageFactory(nullptr);
        SetPrefsMethodViewHooks({});
        SetViewPrefsHooks({});
        UnregisterMethods();
    }
    // Opens the dialog, notes the page it shows, turns to another and ends with the button.
    int OpenAndEnd(int turnTo, int button)
    {
        // Stays -1 if the handler never runs, which no expected page number matches.
        int shown = -1;
        gui::ModalAnswerer answer([&](wxDialog* d) {
            auto* book = static_cast<oxPrefsDialog*>(d)->GetNotebook();
            shown = book->GetSelection();
            book->SetSelection(size_t(turnTo));
            Press(d, button);
        });
        // Blocks until the handler has ended the dialog, so the answerer has to exist before this
        // call.
        prefs::ShowPreferencesDialog(nullptr);
        EXPECT_EQ(answer.Count(), 1);
        return shown;
    }
};

TEST_F(PrefsDialogTest, OpensOnTheLastConfirmedPage)
{
    SetUpdatePageFactory(nullptr);
    SetPrefsMethodViewHooks({});
    // Each call opens on the page of the last OK. Page 0 comes from SetUp, OK on 2 makes the next
    // one open on 2, the cancelled turns to 3 and 1 leave that at 2, and OK on 4 shows up in the
    // last call.
    EXPECT_EQ(OpenAndEnd(2, wxID_OK), 0);
    EXPECT_EQ(OpenAndEnd(3, wxID_CANCEL), 2);
    EXPECT_EQ(OpenAndEnd(1, wxID_CANCEL), 2);
    EXPECT_EQ(OpenAndEnd(4, wxID_OK), 2);
    EXPECT_EQ(OpenAndEnd(0, wxID_OK), 4);
}

TEST_F(PrefsDialogTest, PagesAndTitles)
{
    SetUpdatePageFactory(nullptr);
    // Built without being shown, so no answerer is needed.
    oxPrefsDialog dialog(nullptr);
    EXPECT_EQ(dialog.GetTitle(), "Preferences");
    wxNotebook* book = dialog.GetNotebook();
    ASSERT_EQ(book->GetPageCount(), 5u);
    const char* titles[] = {"Presets", "Image Formats", "Processing", "View", "Check for Updates"};
    // AfterLast returns the text behind the last ampersand, or the whole string if there is none,
    // so "&View" and "View" both match.
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(book->GetPageText(i).AfterLast('&') == titles[i] || book->GetPageText(i) == titles[i], true)
            << book->GetPageText(i);
    // The other tests reach these pages by index with static_cast, so this order and these types
    // have to hold for them.
    EXPECT_NE(dynamic_cast<oxPresetPrefsPanel*>(book->GetPage(0)), nullptr);
    EXPECT_NE(dynamic_cast<oxFormatPrefsPanel*>(book->GetPage(1)), nullptr);
    EXPECT_NE(dynamic_cast<oxCpuPrefsPanel*>(book->GetPage(2)), nullptr);
    EXPECT_NE(dynamic_cast<oxViewPrefsPanel*>(book->GetPage(3)), nullptr);
}

TEST_F(PrefsDialogTest, OkAppliesEveryPageInOrderThenRefillsThePresets)
{
    gui::ModalAnswerer answer([&](wxDialog* d) {
        wxNotebook* book = static_cast<oxPrefsDialog*>(d)->GetNotebook();
        auto* presets = static_cast<oxPresetPrefsPanel*>(book->GetPage(0));
        auto* formats = static_cast<oxFormatPrefsPanel*>(book->GetPage(1));
        auto* cpu = static_cast<oxCpuPrefsPanel*>(book->GetPage(2));
        auto* view = static_cast<oxViewPrefsPanel*>(book->GetPage(3));
        // SetValue sends no event, so the new state reaches the hook because the page reads its
        // checkbox when it is applied.
        view->GetAutoPreviewCheck()->SetValue(false);
        static_cast<tcJpegPrefsPanel*>(formats->GetPage(0))->GetSlider()->GetSlider()->SetValue(40);
        cpu->GetPreviewBlock()->GetThreadChoice()->SetSelection(1);
        presets->GetPresetList()->Check(0, false);
        wxCommandEvent toggle(wxEVT_CHECKLISTBOX, presets->GetPresetList()->GetId());
        toggle.SetEventObject(presets->GetPresetList());
        toggle.SetInt(0);
        // Check() sends no event either, so the toggle is sent by hand as a click would send it.
        presets->GetPresetList()->GetEventHandler()->ProcessEvent(toggle);
        Press(d, wxID_OK);
    });
    prefs::ShowPreferencesDialog(nullptr);
    // The update page logs three entries in one call: its own, then quality 40 already set, then
    // thread count still 0. The refresh comes last and sees the count at 1.
    const std::vector<std::string> expected = {"view: off", "update", "formats before update",
                                               "processing after update", "refresh after processing"};
    EXPECT_EQ(events, expected);
    // The presets page came before the update page as well: the preset is off already.
    const int64_t shown = GetDefaultMethodIndex();
    EXPECT_FALSE(GetBuiltInPresets(GetMethod(shown))[0]->flags & oxMethodPreset::kEnabled);
    EXPECT_EQ(JpegSaveQuality, 40);
    EXPECT_EQ(PreviewThreadCount, 1);
}

TEST_F(PrefsDialogTest, CancelAppliesNothing)
{
    gui::ModalAnswerer answer([&](wxDialog* d) {
        wxNotebook* book = static_cast<oxPrefsDialog*>(d)->GetNotebook();
        static_cast<oxViewPrefsPanel*>(book->GetPage(3))->GetAutoPreviewCheck()->SetValue(false);
        Press(d, wxID_CANCEL);
    });
    prefs::ShowPreferencesDialog(nullptr);
    // An empty log means that neither the view hook, the update page nor the refresh ran.
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(HasProductEntry("/Processing/PreviewThreads"));
}

TEST_F(PrefsDialogTest, InstalledIntoTheShellsHooks)
{
    // A copy of the whole table, used below to check an untouched entry and to put everything
    // back.
    const UiServices before = GetUiServices();
    prefs::InstallPreferences();
    EXPECT_EQ(GetUiServices().showPreferencesDialog, &prefs::ShowPreferencesDialog);
    EXPECT_EQ(GetUiServices().loadPreferences, &prefs::LoadPreferences);
    EXPECT_EQ(GetUiServices().loadProcessingSettings, &prefs::LoadProcessingSettings);
    EXPECT_EQ(GetUiServices().runSaveDialog, before.runSaveDialog);

    // Through the shell's dispatcher: the real dialog comes up.
    int seen = 0;
    gui::ModalAnswerer answer([&](wxDialog* d) {
        if (dynamic_cast<oxPrefsDialog*>(d)) ++seen;
        Press(d, wxID_CANCEL);
    });
    // The unqualified name is the shell's function, which reaches the dialog through the hook just
    // installed.
    ShowPreferencesDialog(nullptr);
    EXPECT_EQ(seen, 1);
    SetUiServices(&before);
}
} // namespace
