// The processing page: the thread and priority choices read what is stored, the confirmation
// writes all four values in their stored forms, and GPU acceleration without a usable device
// turns itself off and says why.
#include <gtest/gtest.h>

#include <memory>

#include <wx/bmpbndl.h>
#include <wx/checkbox.h>
#include <wx/fileconf.h>
#include <wx/checklst.h>
#include <wx/choice.h>
#include <wx/stattext.h>

#include "libs/gfxlib/neuralstages.h"
#include "libs/guicontrols/base/tcsettingsbagsizer.h"
#include "libs/guicontrols/prefscpu.h"
#include "libs/guicontrols/tests/prefstestsupport.h"
#include "libs/misc/oclnetworkpool.h"
#include "libs/wxfuncs/openclloader.h"

namespace
{
using namespace prefstest;

// A fixed count, so that the list lengths and the "Autodetect (8)" text do not depend on the
// machine running the tests.
int EightProcessors()
{
    return 8;
}

// The settings under test are globals, so each test starts by resetting them. A test that needs
// other values or stored entries has to set them before Build(), because the page picks its
// selections while it is constructed.
class ProcessingPage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Installed before any page is built, since the thread lists are made from this number.
        // The counts start at 0, which means automatic, and the priorities at 1, which is Low.
        SetProcessorCountFunction(&EightProcessors);
        PreviewThreadCount = SaveThreadCount = 0;
        PreviewPriority = SavePriority = 1;
    }
    void TearDown() override { SetProcessorCountFunction(nullptr); }
    std::unique_ptr<PageFrame<oxCpuPrefsPanel>> Build()
    {
        return std::make_unique<PageFrame<oxCpuPrefsPanel>>([](wxWindow* p) { return new oxCpuPrefsPanel(p); });
    }
    // Whether a window of the row is on the page (the rows keep their space when hidden, so the
    // sizer counts them as shown either way).
    static bool RowShown(oxCpuPrefsPanel* page, int row)
    {
        // Looks through the five columns of the row. A cell holds either a window or a nested
        // sizer, and one visible window in either is enough; sizers are searched one level deep.
        for (int col = 0; col < 5; ++col)
            if (wxGBSizerItem* item = page->GetSettingsSizer()->FindItemAtPosition(wxGBPosition(row, col)))
            {
                if (item->IsWindow() && item->GetWindow()->IsShown()) return true;
                if (item->IsSizer())
                    for (wxSizerItem* inner : item->GetSizer()->GetChildren())
                        if (inner->IsWindow() && inner->GetWindow()->IsShown()) return true;
            }
        // Empty cells are skipped, so a row without any items counts as hidden.
        return false;
    }
};

TEST_F(ProcessingPage, ThreadChoiceListsAutomaticThenEveryCount)
{
    auto f = Build();
    wxChoice* threads = f->page->GetPreviewBlock()->GetThreadChoice();
    // One automatic entry plus the counts 1 to 8. The index of an item is therefore also its
    // thread count, with 0 for automatic.
    ASSERT_EQ(threads->GetCount(), 9u);
    EXPECT_EQ(threads->GetString(0), "Autodetect (8)");
    for (unsigned i = 1; i <= 8; ++i)
        EXPECT_EQ(threads->GetString(i), wxString::Format("%u", i));
    EXPECT_EQ(threads->GetSelection(), 0);
}

TEST_F(ProcessingPage, StoredValuesSelectTheirItems)
{
    // The priority lists run Low, Normal, High, so the expected items 0, 1 and 2 stand for the
    // stored priorities 1, 3 and 5.
    const struct
    {
        const char* previewPriority; // null: no entry
        const char* savePriority;
        int saveThreads;
        int threadItem;
        int previewItem;
        int saveItem;
    } cases[] = {
        {"High", nullptr, 3, 3, 2, 2},   // the save priority follows the preview priority
        {"normal", "Normal", -2, 0, 0, 1}, // names are exact; negative counts are automatic
        {nullptr, "High", 8, 8, 0, 2},
        // A count beyond this machine's processors shows the largest one.
        {"Low", "Low", 20, 8, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.saveThreads);
        std::unique_ptr<wxFileConfig> config(OpenProductConfig());
        // Removes what the previous case stored. Without this, a case with a null entry would read
        // the old value instead of finding none.
        config->DeleteGroup("/Processing");
        config->SetPath("/Processing/");
        if (c.previewPriority) config->Write("PreviewPriority", wxString(c.previewPriority));
        if (c.savePriority) config->Write("SavePriority", wxString(c.savePriority));
        config->Write("SaveThreads", long(c.saveThreads));
        // Destroying the config object writes it out, which must happen before the page reads the
        // settings back.
        config.reset();
        // Set to Normal so that values left in memory cannot pass for loaded ones: in the third
        // case the missing preview entry has to give Low, not this 3.
        PreviewPriority = SavePriority = 3;

        auto f = Build();
        EXPECT_EQ(f->page->GetSaveBlock()->GetThreadChoice()->GetSelection(), c.threadItem);
        EXPECT_EQ(f->page->GetPreviewBlock()->GetPriorityChoice()->GetSelection(), c.previewItem);
        EXPECT_EQ(f->page->GetSaveBlock()->GetPriorityChoice()->GetSelection(), c.saveItem);
        // Only the confirmation rewrites a count that names no item.
        EXPECT_EQ(SaveThreadCount, c.saveThreads < 0 ? 0 : c.saveThreads);
    }
}

TEST_F(ProcessingPage, ParsePriorityTakesExactNamesOnly)
{
    EXPECT_EQ(ParsePriority("Low"), 1);
    EXPECT_EQ(ParsePriority("Normal"), 3);
    EXPECT_EQ(ParsePriority("High"), 5);
    // Matching is case-sensitive, and every text that is not one of the three names ends up as
    // Low, the empty one included.
    EXPECT_EQ(ParsePriority("high"), 1);
    EXPECT_EQ(ParsePriority(""), 1);
    // The way back has the same fallback: 4 lies between Normal and High, belongs to neither and
    // is named Low.
    EXPECT_EQ(PriorityName(4), "Low");
}

TEST_F(ProcessingPage, ConfirmationWritesCountsAsNumbersAndPrioritiesAsNames)
{
    auto f = Build();
    // The four choices are set to different positions in each pair, so that mixing up the preview
    // and save blocks would show.
    f->page->GetPreviewBlock()->GetThreadChoice()->SetSelection(2);
    f->page->GetSaveBlock()->GetThreadChoice()->SetSelection(7);
    f->page->GetPreviewBlock()->GetPriorityChoice()->SetSelection(2);
    f->page->GetSaveBlock()->GetPriorityChoice()->SetSelection(1);
    // Thread items are stored as their index, here 2 and 7, while priority items are translated:
    // index 2 becomes 5 and is written as "High", index 1 becomes 3 and is written as "Normal".
    f->page->Apply();
    EXPECT_EQ(PreviewThreadCount, 2);
    EXPECT_EQ(SaveThreadCount, 7);
    EXPECT_EQ(PreviewPriority, 5);
    EXPECT_EQ(SavePriority, 3);
    EXPECT_EQ(ProductText("/Processing/PreviewThreads"), "2");
    EXPECT_EQ(ProductText("/Processing/SaveThreads"), "7");
    EXPECT_EQ(ProductText("/Processing/PreviewPriority"), "High");
    EXPECT_EQ(ProductText("/Processing/SavePriority"), "Normal");

    // Read back as the next start does.
    PreviewThreadCount = SaveThreadCount = 0;
    PreviewPriority = SavePriority = 1;
    // The globals were reset just before, so the values checked below can only come from the
    // stored settings.
    prefs::LoadProcessingSettings();
    EXPECT_EQ(PreviewThreadCount, 2);
    EXPECT_EQ(SaveThreadCount, 7);
    EXPECT_EQ(PreviewPriority, 5);
    EXPECT_EQ(SavePriority, 3);
}

TEST_F(ProcessingPage, GpuWithoutDeviceTurnsItselfOffWithTheNotice)
{
    // Processor devices are not offered, so PoCL leaves this manager without any.
    OpenCLManager manager(false);
    // Acceleration is switched on at the start, so the cleared box further down shows that the
    // page itself turned it off.
    manager.useOpenCL = true;
    CreateOCLNetworkPool(&manager, nullptr);
    ASSERT_NE(GetOCLNetworkPool(), nullptr);
    // The precondition of the whole test: a pool exists but offers no supported device. With a
    // usable one the checks below would not apply.
    ASSERT_EQ(GetOCLNetworkPool()->supported.Count(), 0u);
    {
        // The inner scope ends the page before the pool is destroyed, and the manager, declared
        // first, outlives both.
        auto f = Build();
        oxCpuPrefsPanel* page = f->page;
        EXPECT_FALSE(page->GetGpuCheckBox()->GetValue());
        EXPECT_TRUE(RowShown(page, page->GetNoticeRow()));
        EXPECT_FALSE(RowShown(page, page->GetDeviceRow()));
        // The button row stays visible while the device row is hidden, so the notice takes the
        // place of the device list only.
        EXPECT_TRUE(RowShown(page, page->GetButtonRow()));
        EXPECT_EQ(page->GetDeviceList()->GetCount(), 0u);

        // Ticking it again goes the same way.
        page->GetGpuCheckBox()->SetValue(true);
        // SetValue() changes the box without sending an event, so the click is delivered by hand.
        // SetInt(1) carries the checked state that a handler reads from the event.
        wxCommandEvent tick(wxEVT_CHECKBOX, page->GetGpuCheckBox()->GetId());
        tick.SetEventObject(page->GetGpuCheckBox());
        tick.SetInt(1);
        page->GetGpuCheckBox()->GetEventHandler()->ProcessEvent(tick);
        EXPECT_FALSE(page->GetGpuCheckBox()->GetValue());
        EXPECT_TRUE(RowShown(page, page->GetNoticeRow()));
        EXPECT_FALSE(RowShown(page, page->GetDeviceRow()));
        gui::SaveScreenshot(f->frame);
    }
    // The pool is global and was created with a pointer to the local manager, so it has to go
    // before this function returns.
    DestroyOCLNetworkPool();
}

TEST_F(ProcessingPage, GaugeRecoloursOnlyItsMarkedColour)
{
    const wxString light = GetSpeedGaugeSvg(false);
    const wxString dark = GetSpeedGaugeSvg(true);
    EXPECT_TRUE(light.Contains("viewBox=\"0 0 1100 500\""));
    EXPECT_TRUE(light.Contains("#010101"));
    EXPECT_FALSE(dark.Contains("#010101"));
    // Putting the marked colour back must give the light picture exactly. That proves nothing else
    // was changed, and also that the light picture does not use #fefefe itself, since it would be
    // replaced here too.
    wxString back = dark;
    back.Replace("#fefefe", "#010101");
    EXPECT_EQ(back, light);
    // Checks that the text is an SVG the toolkit can load. 165 x 75 has the same 2.2 to 1
    // proportion as the 1100 x 500 view box.
    EXPECT_TRUE(wxBitmapBundle::FromSVG(light.utf8_str().data(), wxSize(165, 75)).IsOk());
}
} // namespace
