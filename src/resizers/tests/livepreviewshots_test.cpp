// The main window with the application's navigator in each split mode, in English and German:
// screenshots of the rendered preview with a selection, and the German check of every text.
#include <memory>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "common/filter.h"
#include "common/jobs/filterdoc.h"
#include "common/methodregistry.h"
#include "libs/guicontrols/base/tctogglebutton.h"
#include "libs/guicontrols/tctoolwindow.h"
#include "src/resizers/oximagenavigator.h"
#include "src/resizers/tests/livepreviewsupport.h"
#include "testsupport/gui/guitest.h"
#include "testsupport/tempfolder.h"
#include "vell/batchdoc.h"
#include "vell/mainframe.h"
#include "vell/tests/velltestapp.h"

using namespace livepreview;

namespace
{
namespace gui = testsupport::gui;

const char* const kAstronaut = "/usr/lib/python3/dist-packages/imageio/resources/images/astronaut.png";

// One split layout: the button that selects it and the tile grid it must lead to. The product of
// columns, rows and layers is the tile count the test waits for, so a wrong number here shows up
// as a timed-out wait.
struct SplitMode
{
    // Becomes the last part of the test's name, so it has to be unique in the table and made of
    // letters, digits and underscores only.
    const char* name;
    int button;
    int32_t columns, rows, layers;
    // A floating-point source, which shows the exposure row.
    bool floatSource = false;
};

const SplitMode kModes[] = {{"Single", 0, 1, 1, 1},
                            {"SplitHalf", 1, 1, 1, 2},
                            {"SideBySide", 2, 2, 1, 1},
                            {"Stacked", 3, 1, 2, 1},
                            {"SingleWithExposure", 0, 1, 1, 1, true}};

class LivePreviewScreens : public ::testing::TestWithParam<SplitMode>
{
};

} // namespace

// One screenshot pair per mode (the test's name carries the mode).
TEST_P(LivePreviewScreens, InEnglishAndGerman)
{
    // Declared before the application runs, so the real views are in place when the frame is
    // built, and restored only after RunInApp has returned.
    RealViews views;
    const SplitMode mode = GetParam();
    ASSERT_TRUE(RunInApp(
        [&](VellTestApp& app)
        {
            testsupport::TempFolder folder("liveshots");
            const std::string exr = (folder.Root() / "light.exr").string();
            // Written in all modes, though only a mode with floatSource opens it. A failed
            // assertion in this lambda leaves the lambda only.
            ASSERT_TRUE(WriteExr(exr, 640, 480));
            FilterDoc* job = MakeFileJob(app, mode.floatSource ? exr : std::string(kAstronaut));
            ASSERT_TRUE(job);
            // Owned here up to the end of the lambda, so the pointer given to the job stays valid
            // for all the renders below.
            std::unique_ptr<Filter> lanczos(CreateMethod(FindMethod(L"lanczos")));
            job->SetMethodSettings(lanczos.get());
            SetPercent(job, 200);
            app.GetBatch()->SetCurrentDocument(job, false);
            // The other views' texts that are the same in German: method names, unit symbols,
            // the colour mode and a setting label.
            std::set<wxString> same = {wxS("OK"), wxS("Ornaxo Vell 9.0.2"), wxS("cm"), wxS("mm"), wxS("24 bit RGB"),
                                       wxS("Radius:"), wxS("RGBA/32")};
            // Method names are taken from the registry rather than listed by hand, so a newly
            // registered method needs no change here.
            for (int64_t i = 0; i < GetMethodCount(); ++i)
                same.insert(GetMethod(i)->GetName());
            {
                // The factory builds a whole frame at a call and shares only the batch and its
                // document with another call. It returns a value, so it cannot use ASSERT macros,
                // which need a void function; failures are noted with EXPECT and followed by an
                // early return.
                gui::CheckGermanWindow(
                    [&]() -> wxWindow*
                    {
                        auto* frame = new MainFrame(nullptr, wxDefaultPosition, wxSize(1200, 800));
                        app.SetMainWindow(frame);
                        MainFrame::AttachBatch(frame, app.GetBatch());
                        UpdateMainWindowTitle();
                        gui::ShowAndWait(frame);
                        oxImageNavigator* nav = NavigatorOf(*frame);
                        EXPECT_TRUE(nav);
                        if (!nav) return frame;
                        // As the user switches: the tool window's split button.
                        tcToolWindow* tools = nav->GetToolWindow();
                        EXPECT_TRUE(tools && tools->m_split[mode.button]);
                        if (!tools || !tools->m_split[mode.button]) return frame;
                        gui::Click(tools->m_split[mode.button]);
                        EXPECT_TRUE(gui::PumpUntil(
                            [&]
                            {
                                // The layer count is needed as well as the tile count: SplitHalf
                                // gives 1 x 1 x 2 = 2 tiles and SideBySide 2 x 1 x 1 = 2, so the
                                // count alone would not tell them apart.
                                return nav->GetTileCount() == int64_t(mode.columns) * mode.rows * mode.layers &&
                                       nav->m_layers == mode.layers;
                            },
                            3000));
                        nav->SetSelection(SourceRect(FloatRect(180, 200, 150, 110)));
                        nav->UpdateToolWindow();
                        wxStopWatch watch;
                        // Negative means that no start has been seen yet; WaitForRound overwrites
                        // it only while it is below zero.
                        long startMs = -1;
                        nav->StartRender();
                        EXPECT_TRUE(WaitForRound(nav, watch, &startMs));
                        gui::FlushEvents();
                        // Read after the round and the event flush, when the tool window has
                        // caught up with the source.
                        EXPECT_EQ(nav->IsExposureRowShown(), mode.floatSource);
                        return frame;
                    },
                    same);
                // The factory made its frame the application's main window; the pointer is cleared
                // once the check is through with the frame.
                app.SetMainWindow(nullptr);
            }
        }));
}

INSTANTIATE_TEST_SUITE_P(SplitModes, LivePreviewScreens, ::testing::ValuesIn(kModes),
                         [](const ::testing::TestParamInfo<SplitMode>& info) { return std::string(info.param.name); });
