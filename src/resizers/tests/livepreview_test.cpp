// The application's preview navigator in the real main window, on real files: the quick view,
// the rendered tile against the same area rendered off-screen, the preview cache, the
// selection of one or two documents, the methods of split layouts, the exposure row, the
// document hints and the tool window's commands.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>

#include <OpenEXR/ImfRgbaFile.h>
#include <gtest/gtest.h>
#include <wx/gauge.h>
#include <wx/stopwatch.h>

#include "common/filter.h"
#include "common/jobs/cmdlinesetup.h"
#include "common/jobs/filterdoc.h"
#include "common/jobs/oxupdateviewhint.h"
#include "common/jobs/resizebase.h"
#include "common/jobs/tccommandprocessor.h"
#include "common/methodregistry.h"
#include "common/previewcache.h"
#include "libs/guicontrols/methodviewservice.h"
#include "libs/guicontrols/sizeviews.h"
#include "libs/guicontrols/tctoolwindow.h"
#include "libs/guicontrols/tristatecontainer.h"
#include "src/resizers/oximagenavigator.h"
#include "src/resizers/previewnavigatorview.h"
#include "src/resizers/previewresizer.h"
#include "src/resizers/tests/livepreviewsupport.h"
#include "testsupport/gui/guitest.h"
#include "testsupport/sanitized.h"
#include "testsupport/tempfolder.h"
#include "vell/batchdoc.h"
#include "vell/mainframe.h"
#include "vell/tests/productrun.h"
#include "zel/zelimage.h"

using namespace livepreview;

namespace
{
namespace gui = testsupport::gui;

const char* const kAstronaut = "/usr/lib/python3/dist-packages/imageio/resources/images/astronaut.png";

// Pixels of a tile that differ from the checker: the source is shown.
int DistinctColours(const ZelImage& image)
{
    std::set<uint32_t> colours;
    for (uint32_t y = 0; y < image.height; y += 3)
        for (uint32_t x = 0; x < image.width; x += 3)
        {
            const uint8_t* p = image.Row(y) + size_t(x) * image.format.GetBytesPerPixel();
            colours.insert(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16);
        }
    return int(colours.size());
}

Filter* LanczosMethod(bool sharpened)
{
    Filter* m = CreateMethod(FindMethod(L"lanczos"));
    if (!sharpened)
        for (int64_t i = 0; i < 3; ++i)
            m->SetState(i, 0);
    return m;
}

} // namespace

TEST(LivePreview, TheRenderedTileIsTheSameAreaRenderedOffScreenAndComesFromTheCacheAgain)
{
    testsupport::TempFolder folder("livepreview");
    const std::string large = (folder.Root() / "large.bmp").string();
    // 24 megapixels, a quarter of that in the sanitizers' far slower runs: any photograph much
    // larger than the window shows the same quick view, tile and cache.
    const int largeWidth = testsupport::kSanitized ? 3000 : 6000;
    ASSERT_TRUE(WriteLargeBmp(large, largeWidth, largeWidth * 2 / 3));
    RealViews views;
    for (const std::string& photo : {std::string(kAstronaut), large})
    {
        const bool astronaut = photo == kAstronaut;
        const struct
        {
            double percent;
            bool sharpened;
        } cases[] = {{400, false}, {400, true}, {50, true}};
        RunProduct(
            {photo},
            [&](TesselApp& app, MainFrame& frame)
            {
                oxImageNavigator* nav = NavigatorOf(frame);
                ASSERT_TRUE(nav);
                FilterDoc* doc = WaitForDocument(app, nav);
                ASSERT_TRUE(doc);
                // The quick view is there before any render has started.
                EXPECT_EQ(nav->GetPreviewRunner(), nullptr);
                ASSERT_TRUE(nav->GetTileImage(0));
                EXPECT_GT(DistinctColours(*nav->GetTileImage(0)), 50) << photo;

                for (const auto& c : cases)
                {
                    if (!astronaut && c.percent == 400 && !c.sharpened) continue;
                    std::unique_ptr<Filter> method(LanczosMethod(c.sharpened));
                    doc->SetMethodSettings(method.get());
                    SetPercent(doc, c.percent);
                    wxStopWatch sinceChange;
                    oxUpdateViewHint hint(0x2000E, 6, true);
                    app.GetBatch()->UpdateAllViews(nullptr, &hint);
                    long startMs = -1;
                    ASSERT_TRUE(WaitForRound(nav, sinceChange, &startMs)) << photo;
                    // The render starts at the first 300 ms check after the 750 ms delay, which
                    // counts from the change (a little slack for a busy machine).
                    EXPECT_GE(startMs, 750) << photo;
                    EXPECT_LE(startMs, 1050 + 150) << photo;
                    std::printf("%s %.0f %% usm %d: render started %ld ms after the change\n", photo.c_str(),
                                c.percent, int(c.sharpened), startMs);

                    const ZelImage* view = nav->GetRenderView();
                    ASSERT_TRUE(view && view->HasPixels());
                    std::unique_ptr<ZelImage> reference = RenderOffscreen(nav, doc);
                    ASSERT_TRUE(reference);
                    EXPECT_EQ(DifferingRows(*view, *reference), 0) << photo;
                    // The tile shows the render at 100 %.
                    EXPECT_GT(DistinctColours(*nav->GetTileImage(0)), 50);
                }

                // The same area again: the cache's tile, shown by one that no render could give.
                const ZelImage* view = nav->GetRenderView();
                const IntPoint origin = nav->GetRenderOrigin();
                const FloatRect dest(float(origin.x), float(origin.y), float(view->width), float(view->height));
                const FloatRect source = nav->ConvertRect(dest, 2, 1);
                const IntRect out(0, 0, int32_t(view->width), int32_t(view->height));
                const uint32_t key = doc->GetPreviewCacheKey(doc->GetMethod(), source, out);
                ZelImage probe(int(view->width), int(view->height), view->format);
                ASSERT_EQ(GetPreviewCache()->Lookup(&probe, IntPoint(0, 0), key), int32_t(view->height));
                EXPECT_EQ(DifferingRows(*view, probe), 0);
                std::memset(probe.data, 0x3C, size_t(probe.stride) * probe.height);
                GetPreviewCache()->Store(&probe, out, key);
                wxStopWatch again;
                nav->StartRender();
                long startMs = -1;
                ASSERT_TRUE(WaitForRound(nav, again, &startMs));
                EXPECT_EQ(DifferingRows(*nav->GetRenderView(), probe), 0) << photo;
            });
    }
}
