// A render never blocks the window: a method that writes half the rows of a 400 % render of a
// 24-megapixel photo and then waits for its abort check. Meanwhile the GUI thread handles
// posted events, the tile shows the written rows and the gauge moves; a size edit in the panel
// cancels the render and returns once the method has seen the cancel; a render waiting for the
// GUI thread gives up when the render is stopped.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/gauge.h>
#include <wx/utils.h>

#include "common/filter.h"
#include "common/jobs/filterdoc.h"
#include "common/jobs/oxupdateviewhint.h"
#include "common/resizerinterface.h"
#include "libs/gfxlib/imageaccessor.h"
#include "libs/guicontrols/oxdestsizeview.h"
#include "libs/guicontrols/sizeviews.h"
#include "libs/units/units.h"
#include "libs/wxapp/runfunc.h"
#include "src/resizers/oximagenavigator.h"
#include "src/resizers/previewresizer.h"
#include "src/resizers/tests/livepreviewsupport.h"
#include "testsupport/gui/guitest.h"
#include "testsupport/sanitized.h"
#include "testsupport/tempfolder.h"
#include "vell/batchdoc.h"
#include "vell/mainframe.h"
#include "vell/tests/productrun.h"
#include "zel/zelimage.h"
#include "zel/zelthread.h"

using namespace livepreview;

namespace
{
namespace gui = testsupport::gui;

// What the method did, for the test on the GUI thread.
struct MethodState
{
    std::atomic<int> halfWritten{0};
    std::atomic<int> sawAbort{0};
    std::atomic<bool> askGuiThread{false};
    // The test has stopped handling events: only then may the method ask the GUI thread, or a
    // render that starts quickly would have its call answered by the test's own pumping.
    std::atomic<bool> mayAsk{false};
    std::atomic<bool> asking{false};
    std::atomic<int> guiAnswer{-1};
    std::atomic<bool> guiFunctionRan{false};
    std::atomic<const FilterDoc*> copyDuringRender{nullptr};
};
MethodState state;

bool OnGuiThread(void*)
{
    state.guiFunctionRan = true;
    return true;
}

class HalfThenWait : public Filter
{
public:
    void InitSettings() override {}
    uint32_t GetId() const override { return MethodCode('t', 'h', 'l', 'f'); }
    float GetProgress() override { return progress.load(); }
    Filter* NewInstance() const override { return new HalfThenWait; }
    wxString GetName() const override { return wxS("Half then wait"); }
    wxString GetKey() const override { return wxS("halfwait"); }
    void Process(ImageAccessor*, const FloatRect&, ImageAccessor* dest, const IntRect& dr, ResizerInterface* resizer,
                 bool, uint32_t) override
    {
        const size_t bytes = size_t(dest->GetPixelFormat().GetBytesPerPixel());
        // Mid grey in every 16-bit sample: 0x80 in each 8-bit one of the tile.
        const std::vector<uint8_t> row(size_t(dr.width) * bytes, 0x80);
        const int32_t half = dr.height / 2;
        for (int32_t y = 0; y < half; ++y)
        {
            dest->WriteRowData(dr.x, dr.y + y, dr.width, row.data(), nullptr);
            progress = 0.5f * float(y + 1) / float(half);
        }
        state.copyDuringRender = oxImageNavigator::GetPreviewJobDocument();
        state.halfWritten = 1;
        if (state.askGuiThread)
        {
            while (!state.mayAsk && !resizer->CheckAbort())
                ZelThread::Sleep(1);
            state.asking = true;
            state.guiAnswer = RunOnGuiThread(&OnGuiThread, nullptr, 1) ? 1 : 0;
        }
        while (!resizer->CheckAbort())
            ZelThread::Sleep(5);
        state.sawAbort = 1;
    }

private:
    std::atomic<float> progress{0};
};

bool RowIsGrey(const ZelImage& image, uint32_t y, uint32_t x0, uint32_t x1)
{
    const uint8_t* p = image.Row(y);
    const uint32_t bpp = image.format.GetBytesPerPixel();
    for (uint32_t x = x0; x < x1; ++x)
        for (uint32_t k = 0; k < 3; ++k)
            if (p[x * bpp + k] != 0x80) return false;
    return true;
}

void StartHalfRender(TesselApp& app, FilterDoc* doc)
{
    HalfThenWait method;
    doc->SetMethodSettings(&method);
    SetPercent(doc, 400);
    oxUpdateViewHint hint(0x2000E, 6, true);
    app.GetBatch()->UpdateAllViews(nullptr, &hint);
}

} // namespace

TEST(LivePreviewRender, AWaitingRenderBlocksNothingAndASizeEditCancelsIt)
{
    testsupport::TempFolder folder("livenotblocking");
    const std::string photo = (folder.Root() / "photo.bmp").string();
    // Half the rows of a 24-megapixel render take long enough to watch; in the sanitizers' far
    // slower runs a quarter of the photograph does.
    const int photoWidth = testsupport::kSanitized ? 3000 : 6000;
    ASSERT_TRUE(WriteLargeBmp(photo, photoWidth, photoWidth * 2 / 3));
    RealViews views;
    state.halfWritten = 0;
    state.sawAbort = 0;
    state.askGuiThread = false;
    RunProduct(
        {photo},
        [&](TesselApp& app, MainFrame& frame)
        {
            oxImageNavigator* nav = NavigatorOf(frame);
            FilterDoc* doc = WaitForDocument(app, nav);
            ASSERT_TRUE(doc);
            StartHalfRender(app, doc);
            ASSERT_TRUE(gui::PumpUntil([] { return state.halfWritten.load() == 1; }, 20000));
            ASSERT_TRUE(nav->IsRendering());

            // The job works on its own copy of the document, made before the thread ran.
            EXPECT_NE(state.copyDuringRender.load(), nullptr);
            EXPECT_NE(state.copyDuringRender.load(), doc);

            bool handled = false;
            frame.CallAfter([&] { handled = true; });
            EXPECT_TRUE(gui::PumpUntil([&] { return handled; }, 3000));

            // The written rows reach the tile, the rows below them not; the gauge moves.
            const ZelImage* tile = nav->GetTileImage(0);
            const ZelImage* view = nav->GetRenderView();
            ASSERT_TRUE(tile && view);
            EXPECT_TRUE(gui::PumpUntil([&] { return RowIsGrey(*tile, 1, 0, tile->width); }, 5000));
            EXPECT_FALSE(RowIsGrey(*tile, tile->height - 2, 0, tile->width));
            EXPECT_TRUE(gui::PumpUntil([&] { return frame.GetGauge()->GetValue() > 0; }, 5000));
            EXPECT_EQ(state.sawAbort.load(), 0);

            // A size edit in the panel: the render is cancelled before the edit goes on.
            auto* sizes = dynamic_cast<DestSizeViewAdapter*>(frame.GetDestSizeView());
            ASSERT_TRUE(sizes);
            sizes->GetView()->OnSizeValueEdited(0, Units::kPixelPercent, 300);
            EXPECT_EQ(state.sawAbort.load(), 1);
            EXPECT_FALSE(nav->IsRendering());
            EXPECT_EQ(nav->GetPreviewRunner(), nullptr);
            EXPECT_EQ(frame.GetGauge()->GetValue(), 0);
            int32_t w = 0, h = 0;
            doc->GetDestPixelSize(w, h);
            EXPECT_EQ(w, 3 * photoWidth);
        });
}

TEST(LivePreviewRender, ARenderWaitingForTheGuiThreadGivesUpWhenTheRenderStops)
{
    testsupport::TempFolder folder("livewaiting");
    const std::string photo = (folder.Root() / "photo.bmp").string();
    ASSERT_TRUE(WriteLargeBmp(photo, 2000, 1500));
    RealViews views;
    state.halfWritten = 0;
    state.sawAbort = 0;
    state.asking = false;
    state.mayAsk = false;
    state.guiAnswer = -1;
    state.guiFunctionRan = false;
    state.askGuiThread = true;
    RunProduct({photo},
               [&](TesselApp& app, MainFrame& frame)
               {
                   oxImageNavigator* nav = NavigatorOf(frame);
                   FilterDoc* doc = WaitForDocument(app, nav);
                   ASSERT_TRUE(doc);
                   StartHalfRender(app, doc);
                   ASSERT_TRUE(gui::PumpUntil([&] { return nav->GetPreviewRunner() != nullptr; }, 20000));
                   // From here the GUI thread handles no events: the method's call stays unanswered.
                   state.mayAsk = true;
                   for (int i = 0; i < 2000 && !state.asking; ++i)
                       wxMilliSleep(5);
                   ASSERT_TRUE(state.asking.load());
                   wxMilliSleep(50);
                   nav->CancelRender();
                   EXPECT_EQ(state.guiAnswer.load(), 0);
                   EXPECT_EQ(state.sawAbort.load(), 1);
                   EXPECT_FALSE(state.guiFunctionRan.load());
                   EXPECT_FALSE(nav->IsRendering());
               });
    state.askGuiThread = false;
}
