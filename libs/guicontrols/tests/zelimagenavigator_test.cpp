// The rendering layer: checker background, formats, placing a source, the quick preview, a
// rendered tile and stopping a render, with a synthetic RenderTile on a real render thread.
#include <atomic>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "common/jobs/oxfiltercommand.h"
#include "libs/guicontrols/tests/navtestsupport.h"

namespace
{

// The first byte in memory goes to bits 16 to 23, so bytes 12 34 56 read as 0x123456. That matches
// the low 24 bits of the colours the tests pass to Fill, which lets them compare without swapping.
uint32_t Pixel24(const ZelImage& image, int x, int y)
{
    const uint8_t* p = image.Row(y) + x * 3;
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

// Copies the bytes instead of casting the row pointer, so alignment and aliasing rules are kept.
// The top byte stays in the result, so a comparison checks it too.
uint32_t Pixel32(const ZelImage& image, int x, int y)
{
    uint32_t v;
    std::memcpy(&v, image.Row(y) + x * 4, 4);
    return v;
}

// The caller owns the returned image; the tests hold it in a unique_ptr. The type decides which
// tile format the navigator picks, so pass a four-byte type to test alpha.
ZelImage* SolidImage(int w, int h, Argb32 colour, int type = kPixelBgr24)
{
    ZelImage* image = ZelImage::New(w, h, PixelFormat(type));
    image->Fill(colour);
    return image;
}

// The checker greys and cell size are global to the process. The destructor puts back the fixed
// defaults, not the values found on entry, and runs even when an ASSERT leaves the test early.
struct GreyScope
{
    ~GreyScope()
    {
        SetCheckerGreys(184, 240);
        SetCheckerCellSize(1.0);
    }
};

TEST(Checker, CellShiftFollowsTheContentScale)
{
    GreyScope restore;
    // The cell side is 1 shifted left by this number: 8 pixels at scale 1.0 and still at 1.4, 16
    // at 2.0. Sides are powers of two, so 3.0 gives 32 pixels and not 24.
    const struct
    {
        double scale;
        int32_t shift;
    } cases[] = {{1.0, 3}, {1.4, 3}, {2.0, 4}, {3.0, 5}};
    for (const auto& c : cases)
    {
        SetCheckerCellSize(c.scale);
        EXPECT_EQ(GetCheckerCellShift(), c.shift) << c.scale;
    }
}

TEST(Checker, CellsAlternateInThreeBytePixels)
{
    GreyScope restore;
    TestNavigator n;
    n.UpdateBackgroundColours();
    uint8_t a, b;
    GetCheckerGreys(&a, &b);
    EXPECT_EQ(a, 184);
    EXPECT_EQ(b, 240);

    ZelImage image(24, 24, PixelFormat(kPixelBgr24));
    image.Fill(0xFF123456u);
    // The rectangle starts outside the image and covers columns up to 15 and rows up to 23, so it
    // must be clipped. Cells count from the image's corner, not the rectangle's: (0,0) and (7,7)
    // share a cell although the fill starts at -4. Column 16 keeps the old colour.
    FillPreviewBackground(image, IntRect(-4, -4, 20, 28));
    const struct
    {
        int x, y;
        uint32_t rgb;
    } cases[] = {{0, 0, 0xB8B8B8}, {7, 7, 0xB8B8B8},   {8, 0, 0xF0F0F0},  {0, 8, 0xF0F0F0},
                 {8, 8, 0xB8B8B8}, {15, 23, 0xF0F0F0}, {16, 0, 0x123456}, {23, 23, 0x123456}};
    for (const auto& c : cases)
        EXPECT_EQ(Pixel24(image, c.x, c.y), c.rgb) << c.x << "," << c.y;
}

// Four-byte pixels darken down the image by up to 47 levels; the dark scheme's 15 stops at
// black instead of wrapping round to a light grey.
TEST(Checker, DarkeningOfFourBytePixelsStopsAtBlack)
{
    GreyScope restore;
    UseCheckerGreys(true);
    uint8_t a, b;
    GetCheckerGreys(&a, &b);
    EXPECT_EQ(a, 71);
    EXPECT_EQ(b, 15);
    ZelImage image(16, 48, PixelFormat(kPixelArgb32));
    FillPreviewBackground(image);
    // A pixel loses one level per row. The light-cell grey 15 gives 15 - 7 = 8 in row 7 and
    // reaches 0 at row 15; the other grey, 71, is still 71 - 47 = 24 (0x18) in the last row. The
    // top byte of the pixels is zero.
    const struct
    {
        int x, y;
        uint32_t value;
    } cases[] = {{8, 0, 0x0F0F0F},  {8, 7, 0x080808}, {0, 15, 0x000000}, {8, 20, 0x000000},
                 {0, 47, 0x000000}, {0, 0, 0x474747}, {8, 47, 0x181818}};
    for (const auto& c : cases)
        EXPECT_EQ(Pixel32(image, c.x, c.y), c.value) << c.x << "," << c.y;

    // Other pixel sizes are left alone.
    ZelImage gray(16, 16, PixelFormat(kPixelGray16));
    gray.Fill(0xFF808080u);
    const uint8_t before = gray.Row(3)[5];
    FillPreviewBackground(gray);
    EXPECT_EQ(gray.Row(3)[5], before);
}

TEST(Checker, AroundLeavesTheRectangleAlone)
{
    // Nothing here sets the greys, so the expected B8 and F0 depend on other tests having put the
    // defaults back.
    GreyScope restore;
    ZelImage image(32, 32, PixelFormat(kPixelBgr24));
    image.Fill(0xFF010203u);
    // The rectangle spans 8 to 23 in both directions. The checks take its first and last pixel,
    // then one pixel on each of the four sides. A cell is dark when its column and row numbers add
    // up to an even number: (12,31) lies in cell 1,3 and is B8, (24,20) in cell 3,2 and is F0.
    FillPreviewBackgroundAround(image, IntRect(8, 8, 16, 16));
    EXPECT_EQ(Pixel24(image, 8, 8), 0x010203u);
    EXPECT_EQ(Pixel24(image, 23, 23), 0x010203u);
    EXPECT_EQ(Pixel24(image, 7, 8), 0xF0F0F0u);
    EXPECT_EQ(Pixel24(image, 24, 20), 0xF0F0F0u);
    EXPECT_EQ(Pixel24(image, 12, 31), 0xB8B8B8u);
    EXPECT_EQ(Pixel24(image, 12, 0), 0xF0F0F0u);
}

TEST(Navigator, QuickPreviewAndThumbnailShowTheSource)
{
    TestNavigator n;
    std::unique_ptr<ZelImage> source(SolidImage(400, 300, 0xFF204060u));
    n.SetNavigationSize(200, 200);
    n.SetSourceImage(source.get(), true);
    n.SetDestinationSize(400, 300);
    n.SetViewSize(100, 100);
    ASSERT_TRUE(n.IsReady());
    // Thumbnail {0, 25, 200, 150} with the checker above it; frame outlines around the view.
    const ZelImage* nav = n.GetNavigationImage();
    // A 400 by 300 source fits a 200 by 200 area at half size, 200 by 150, which leaves (200 -
    // 150) / 2 = 25 rows above it. Row 16 is therefore background, and (96,16) falls in cell 12,2,
    // an even sum.
    EXPECT_EQ(Pixel24(*nav, 96, 16), 0xB8B8B8u);
    EXPECT_EQ(Pixel24(*nav, 10, 100), 0x204060u);
    const ZelImage* shown = n.GetNavigationDisplayImage();
    // The frame is drawn in the display image. Its white line begins on the rectangle's own
    // corner, the black one lies a pixel further out, and three pixels inside the thumbnail shows
    // again.
    const IntRect f = ToIntRect(n.GetVisibleRect(3));
    EXPECT_EQ(Pixel24(*shown, f.x, f.y), 0xFFFFFFu);
    EXPECT_EQ(Pixel24(*shown, f.x - 1, f.y - 1), 0x000000u);
    EXPECT_EQ(Pixel24(*shown, f.x + 3, f.y + 3), 0x204060u);
    // Every tile gets the quick preview at once.
    ASSERT_EQ(n.GetTileImage(0)->width, 100u);
    EXPECT_EQ(Pixel24(*n.GetTileImage(0), 50, 50), 0x204060u);
}

TEST(Navigator, RenderedTileReplacesTheQuickPreview)
{
    TestNavigator n;
    std::unique_ptr<ZelImage> source(SolidImage(64, 48, 0xFF204060u));
    n.SetSourceImage(source.get(), true);
    // Zoomed out: the destination is smaller than the view and sits in its middle.
    n.SetDestinationSize(64, 48);
    n.SetViewSize(100, 100);
    // The synthetic render paints this colour, chosen to differ from the source so that rendered
    // pixels can be told from the quick preview.
    n.colour = 0xFFC08040u;
    ASSERT_TRUE(n.RenderRound());
    const ZelImage& tile = *n.GetTileImage(0);
    // The margins are (100 - 64) / 2 = 18 columns and (100 - 48) / 2 = 26 rows, so the rendered
    // area runs from (18,26) to (81,73). The checks take both corners and then one pixel beyond
    // the left and the bottom edge.
    EXPECT_EQ(Pixel24(tile, 50, 50), 0xC08040u);
    EXPECT_EQ(Pixel24(tile, 18, 26), 0xC08040u);
    EXPECT_EQ(Pixel24(tile, 81, 73), 0xC08040u);
    EXPECT_NE(Pixel24(tile, 17, 50), 0xC08040u);
    EXPECT_NE(Pixel24(tile, 50, 74), 0xC08040u);
    EXPECT_EQ(n.threadsStarted, 1);
}

TEST(Navigator, MethodFindsTheFirstApproximationOfANewAreaInTheView)
{
    // Left half dark, right half light: a view of the right part must start from light pixels.
    std::unique_ptr<ZelImage> source(SolidImage(400, 300, 0xFF101010u));
    source->FillRect(200, 0, 200, 300, 0xFFE0E0E0u, DrawFill);
    for (const bool refillEveryRender : {true, false})
    {
        TestNavigator n;
        n.refillEveryRender = refillEveryRender;
        n.SetSourceImage(source.get(), true);
        n.SetDestinationSize(400, 300);
        n.SetViewSize(100, 100);
        std::vector<uint32_t> seen;
        // Records what the target holds before painting over it, which is the first approximation
        // handed to the render. The vector is filled on the render thread without a lock, so read
        // it after RenderRound has returned.
        n.renderBody = [&](tcNavSourceImage*, ZelImage* target, IntPoint*)
        {
            seen.push_back(Pixel24(*target, 50, 50));
            target->Fill(0xFFC08040u);
        };
        // Centre 0.25 of 400 is column 100, so the 100 pixel view shows columns 50 to 149, all
        // dark. Centre 0.75 shows columns 250 to 349, all light.
        n.SetCenter(0.25, 0.5);
        ASSERT_TRUE(n.RenderRound());
        n.SetCenter(0.75, 0.5);
        ASSERT_TRUE(n.RenderRound());
        // The same area again: only a thread asked to refill every render draws it once more.
        ASSERT_TRUE(n.RenderRound());
        const std::vector<uint32_t> want = {0x101010u, 0xE0E0E0u, refillEveryRender ? 0xE0E0E0u : 0xC08040u};
        EXPECT_EQ(seen, want) << refillEveryRender;
    }
}

TEST(Navigator, AlphaSourceRendersOverTheChecker)
{
    GreyScope restore;
    TestNavigator n;
    // The source is fully transparent red. No red may turn up in the result, and the alpha channel
    // is what makes the tile format a four-byte one.
    std::unique_ptr<ZelImage> source(SolidImage(64, 64, 0x00FF0000u, kPixelArgb32));
    n.SetSourceImage(source.get(), true);
    n.SetDestinationSize(64, 64);
    n.SetViewSize(64, 64);
    EXPECT_EQ(n.GetTileFormat(), kPixelArgb32);
    n.SetRenderBufferFormat(n.GetTileFormat());
    // Blue with zero alpha on the left, opaque blue on the right. The finished tile has three-byte
    // pixels again: the left half must be pure checker with no blue mixed in, the right half pure
    // blue.
    n.renderBody = [](tcNavSourceImage*, ZelImage* target, IntPoint*)
    {
        EXPECT_EQ(target->format, kPixelArgb32);
        target->Fill(0x000000FFu);
        target->FillRect(32, 0, 32, 64, 0xFF0000FFu, DrawFill);
    };
    ASSERT_TRUE(n.RenderRound());
    const ZelImage& tile = *n.GetTileImage(0);
    EXPECT_EQ(Pixel24(tile, 0, 0), 0xB8B8B8u);
    EXPECT_EQ(Pixel24(tile, 8, 0), 0xF0F0F0u);
    EXPECT_EQ(Pixel24(tile, 40, 10), 0x0000FFu);
}

// A source that refuses to open. Clone returns the same class, so a copy taken for another thread
// fails as well.
class FailingSource : public tcNavSourceImage
{
public:
    explicit FailingSource(ZelImage* image) : tcNavSourceImage(image) {}
    tcNavSourceImage* Clone() override { return new FailingSource(m_image); }
    bool Open() override { return false; }
};

TEST(Navigator, SourcesThatCannotOpenOrAreEmpty)
{
    TestNavigator n;
    std::unique_ptr<ZelImage> image(SolidImage(400, 400, 0xFF808080u));
    n.SetSourceImage(image.get(), true);
    n.SetDestinationSize(2000, 2000);
    n.SetViewSize(100, 100);
    // Zoom and centre are moved away from their defaults first; otherwise the checks below could
    // not tell a reset from values that never changed.
    n.SetZoom(2);
    n.SetCenter(0.3, 0.7);

    FailingSource failing(image.get());
    // The sizes passed here must not survive the failed open: the source width reads 0, not 800,
    // and the navigator is no longer ready.
    n.SetSource(&failing, 800, 800, false, true);
    uint32_t w, h;
    n.GetSourceSize(&w, &h);
    EXPECT_EQ(w, 0u);
    EXPECT_EQ(n.GetZoom(), 1.0);
    EXPECT_EQ(n.GetCenter(0), FloatPoint(0.5, 0.5));
    EXPECT_FALSE(n.IsReady());

    // No image behind the adapter: the destination size stands in for the source's.
    tcNavSourceImage empty;
    n.SetSource(&empty, 300, 200, true, true);
    n.GetSourceSize(&w, &h);
    EXPECT_EQ(w, 300u);
    EXPECT_EQ(h, 200u);
    EXPECT_TRUE(n.IsReady());
}

TEST(Navigator, NewLayoutShowsThePreviewInEveryTile)
{
    TestNavigator n;
    std::unique_ptr<ZelImage> source(SolidImage(200, 200, 0xFF336699u));
    n.SetSourceImage(source.get(), true);
    n.SetDestinationSize(200, 200);
    n.SetViewSize(120, 80);
    // The first three layouts have two tiles each, arranged differently, and the last has one, so
    // tiles are rebuilt as well as dropped.
    const struct
    {
        int32_t c, r, l;
    } layouts[] = {{1, 1, 2}, {2, 1, 1}, {1, 2, 1}, {1, 1, 1}};
    for (const auto& l : layouts)
    {
        n.SetTileLayout(l.c, l.r, l.l);
        ASSERT_EQ(n.GetTileCount(), l.c * l.r * l.l);
        for (int64_t t = 0; t < n.GetTileCount(); ++t)
        {
            // An ASSERT, because the next line reads column 60 and would run past the row of a
            // narrower image.
            ASSERT_EQ(n.GetTileImage(t)->width, 120u);
            EXPECT_EQ(Pixel24(*n.GetTileImage(t), 60, 40), 0x336699u) << t;
        }
    }
}

TEST(Navigator, StopRenderDiscardsAFinishedResult)
{
    TestNavigator n;
    std::unique_ptr<ZelImage> source(SolidImage(100, 100, 0xFF204060u));
    n.SetSourceImage(source.get(), true);
    n.SetDestinationSize(100, 100);
    n.SetViewSize(100, 100);
    n.colour = 0xFFFFFF00u;
    n.StartRender();
    // Polls the status without calling CheckRenderStatus, so the finished result stays
    // uncollected. The loop ends after 20000 waits of at least 1 ms, so a render that hangs fails
    // the test.
    for (int i = 0; i < 20000 && n.GetRenderStatus() != ZelImageNavigator::kDone; ++i)
        ZelThread::Sleep(1);
    ASSERT_EQ(n.GetRenderStatus(), ZelImageNavigator::kDone);
    n.StopRender();
    EXPECT_EQ(n.GetRenderStatus(), ZelImageNavigator::kIdle);
    EXPECT_FALSE(n.HasThread());
    // A late check must find nothing to hand over: the tile still shows the source colour, not the
    // rendered yellow.
    n.CheckRenderStatus();
    EXPECT_EQ(n.GetFinishedTiles(), 0);
    EXPECT_EQ(Pixel24(*n.GetTileImage(0), 50, 50), 0x204060u);
}

// A render job that waits for the GUI thread (as a synchronous hand-over does) must give up when
// the GUI thread stops the render, or the two would wait for each other.
TEST(Navigator, StopRenderReleasesAThreadWaitingForTheGuiThread)
{
    TestNavigator n;
    std::unique_ptr<ZelImage> source(SolidImage(100, 100, 0xFF204060u));
    n.SetSourceImage(source.get(), true);
    n.SetDestinationSize(100, 100);
    n.SetViewSize(100, 100);
    std::atomic<int> gaveUp{0};
    std::atomic<int> waiting{0};
    n.renderBody = [&](tcNavSourceImage*, ZelImage*, IntPoint*)
    {
        waiting = 1;
        // The loop is bounded: if no stop request arrives in 10000 waits, the thread leaves with
        // gaveUp still 0 and the test fails instead of hanging.
        for (int i = 0; i < 10000; ++i)
        {
            if (ZelThread::GetCurrent() && ZelThread::GetCurrent()->TestDestroy())
            {
                gaveUp = 1;
                return;
            }
            ZelThread::Sleep(1);
        }
    };
    n.StartRender();
    // The stop has to come while the body is running. Stopped earlier, the body might never run
    // and gaveUp would stay 0.
    while (!waiting)
        ZelThread::Sleep(1);
    n.StopRender();
    EXPECT_EQ(gaveUp.load(), 1);
    EXPECT_FALSE(n.HasThread());
}

// One navigator's wait must not make another's StopRender return with its thread still going.
TEST(Navigator, StopRenderOfAnotherNavigatorDuringAWaitStillStops)
{
    TestNavigator a, b;
    std::unique_ptr<ZelImage> source(SolidImage(100, 100, 0xFF204060u));
    for (TestNavigator* n : {&a, &b})
    {
        n->SetSourceImage(source.get(), true);
        n->SetDestinationSize(100, 100);
        n->SetViewSize(100, 100);
    }
    b.rowDelayMs = 2;
    // A keeps rendering a while after it is asked to stop, so its StopRender has to wait; the
    // stop is asked only once A is inside that work (asked before, it has nothing to wait for).
    std::atomic<bool> aRendering{false};
    a.renderBody = [&](tcNavSourceImage*, ZelImage*, IntPoint*)
    {
        aRendering = true;
        ZelThread::Sleep(150);
    };
    b.StartRender();
    a.StartRender();
    while (!aRendering)
        ZelThread::Sleep(1);
    bool bStoppedInside = false;
    // Runs on the stopping thread while A waits for its own thread. Once B has no thread it
    // returns at once, so later calls cannot overwrite the result of the first stop.
    a.duringSleep = [&]
    {
        if (!b.HasThread()) return;
        b.StopRender();
        // Checked inside the nested call, because B must be finished when its StopRender returns,
        // not just by the time A is done too.
        bStoppedInside = !b.HasThread() && b.GetRenderStatus() == ZelImageNavigator::kIdle;
    };
    a.StopRender();
    EXPECT_TRUE(bStoppedInside);
    EXPECT_FALSE(a.HasThread());
    EXPECT_FALSE(b.HasThread());
    // The stopping flag is shared by all navigators, so the nested stop and the outer one must
    // both have given it back.
    EXPECT_FALSE(IsNavigatorStopping());
}

TEST(Navigator, RenderBuffersFollowTheTileFormat)
{
    TestNavigator n;
    n.SetTileLayout(1, 1, 2);
    // Two other formats are set before there is a source. The opaque three-byte source must still
    // bring the buffers back to three bytes by the time the render runs.
    n.SetRenderBufferFormat(PixelFormat(kPixelArgb32));
    n.SetRenderBufferFormat(PixelFormat(kPixelRgb48));
    std::unique_ptr<ZelImage> source(SolidImage(50, 50, 0xFF204060u));
    n.SetSourceImage(source.get(), true);
    n.SetDestinationSize(50, 50);
    n.SetViewSize(50, 50);
    n.renderBody = [](tcNavSourceImage*, ZelImage* target, IntPoint*)
    { EXPECT_EQ(target->format, kPixelBgr24); };
    EXPECT_TRUE(n.RenderRound());
    // The layout 1 by 1 by 2 has two tiles, and the round starts two threads for them.
    EXPECT_EQ(n.threadsStarted, 2);
}

} // namespace
