// The navigator model: readiness, centre and zoom limits, the overview thumbnail, coordinate
// conversions, drags and the scheduling of renders on a clock the test turns.
#include <gtest/gtest.h>

#include "libs/guicontrols/tests/navtestsupport.h"

namespace
{

// Feeds sizes, zoom, centre and drag positions to a RecordingNavigator and compares the results
// with worked numbers, without a window or a render thread. The navigator does nothing useful
// until source, destination and view all have a size, so most tests set these or call Ready first.
// The timing tests move the clock by adding to now and then call CheckRenderStatus, as a periodic
// timer would; begins, beginTimes and beginTiles record what was started and when.
TEST(NavigatorModel, NotReadyGivesEmptyResultsAndDoesNothing)
{
    struct Sizes
    {
        uint32_t source, dest, view;
    };
    // Each case leaves one of the three sizes at zero, which alone is enough to keep the navigator
    // from being ready.
    const Sizes cases[] = {{0, 1000, 100}, {1000, 0, 100}, {1000, 1000, 0}};
    for (const Sizes& c : cases)
    {
        RecordingNavigator n;
        n.SetNavigationSize(200, 200);
        n.SetSourceSize(c.source, c.source);
        n.SetDestinationSize(c.dest, c.dest);
        n.SetViewSize(c.view, c.view);
        EXPECT_FALSE(n.IsReady());
        EXPECT_EQ(n.GetVisibleRect(ImageNavigatorBase::kSourcePixels), FloatRect(0, 0, 0, 0));
        EXPECT_EQ(n.ConvertPoint(DoublePoint(10, 10), 4, 1), DoublePoint(-1, -1));
        EXPECT_EQ(n.frame, IntRect(0, 0, 0, 0));
        EXPECT_EQ(n.preparedView, IntRect(0, 0, 0, 0));
        n.BeginDrag(10, 10, true);
        EXPECT_FALSE(n.IsDragActive());
        n.MarkRenderPending();
        EXPECT_FALSE(n.IsRenderPending());
        // Ten steps of 300 ms go well past the render delay, so a render wrongly left pending
        // would begin here.
        for (int i = 0; i < 10; ++i)
        {
            n.now += 300;
            n.CheckRenderStatus();
        }
        EXPECT_EQ(n.begins, 0);
    }
}

TEST(NavigatorModel, CenterMovesOnlyTheGivenAxesAndIgnoresTheCurrentOne)
{
    RecordingNavigator n;
    n.Ready();
    n.SetCenter(0.4, 0.6);
    EXPECT_EQ(n.GetCenter(0), FloatPoint(0.4, 0.6));

    // A negative coordinate means that the axis keeps its value, so only y changes here and only x
    // in the next call.
    n.SetCenter(-1, 0.3);
    EXPECT_EQ(n.GetCenter(0), FloatPoint(0.4, 0.3));
    n.SetCenter(0.7, -1.5);
    EXPECT_EQ(n.GetCenter(0), FloatPoint(0.7, 0.3));

    // The centre it already has stops no render and redraws nothing.
    const int stops = n.stops;
    const FloatRect before = n.preparedSource;
    n.SetCenter(0.7, 0.3);
    n.SetCenter(-1, -1);
    EXPECT_EQ(n.stops, stops);
    EXPECT_EQ(n.preparedSource, before);

    // Clamped so that the view stays inside the image: half the view is 50 of 1000 pixels.
    n.SetCenter(0.01, 0.99);
    EXPECT_EQ(n.GetCenter(0), FloatPoint(0.05, 0.95));
}

TEST(NavigatorModel, ZoomIsLimited)
{
    // Zero and negative zooms end at the lower limit of 1e-5 and huge ones at 100000; values
    // between are stored unchanged.
    const struct
    {
        double in, stored;
    } cases[] = {{0, 1e-5}, {-3, 1e-5}, {1e9, 100000}, {2.5, 2.5}};
    for (const auto& c : cases)
    {
        RecordingNavigator n;
        n.Ready();
        n.SetZoom(c.in);
        EXPECT_EQ(n.GetZoom(), c.stored) << c.in;
    }
}

TEST(NavigatorModel, ThumbnailFitsTheNavigationWindowWithoutEnlarging)
{
    // 4000 x 3000 is scaled by 200 / 4000 to 200 x 150 and centred, so y is (200 - 150) / 2 = 25.
    // 100 x 50 keeps its size and is only centred, and a source without width gives an empty
    // rectangle.
    const struct
    {
        uint32_t w, h;
        IntRect thumb;
    } cases[] = {
        {4000, 3000, IntRect(0, 25, 200, 150)}, {3000, 4000, IntRect(25, 0, 150, 200)},
        {100, 50, IntRect(50, 75, 100, 50)},    {200, 200, IntRect(0, 0, 200, 200)},
        {0, 50, IntRect(0, 0, 0, 0)},
    };
    for (const auto& c : cases)
    {
        RecordingNavigator n;
        n.SetNavigationSize(200, 200);
        n.SetSourceSize(c.w, c.h);
        EXPECT_EQ(n.GetThumbRect(), c.thumb) << c.w << " x " << c.h;
    }
}

TEST(NavigatorModel, ConversionsAndVisibleRect)
{
    RecordingNavigator n;
    n.SetNavigationSize(200, 200);
    n.SetSourceSize(4000, 3000);
    n.SetDestinationSize(8000, 6000);
    n.SetViewSize(400, 300);
    n.SetZoom(0.25);
    // The view shows 1600 x 1200 destination pixels around the middle.
    EXPECT_EQ(ToIntRect(n.GetVisibleRect(2)), IntRect(3200, 2400, 1600, 1200));
    // The source is half the destination's size, so each number halves.
    EXPECT_EQ(ToIntRect(n.GetVisibleRect(1)), IntRect(1600, 1200, 800, 600));
    // The thumbnail is 200 x 150 at y 25, or 0.025 of the destination: x is 3200 * 0.025 = 80 and
    // y is 2400 * 0.025 + 25 = 85.
    EXPECT_EQ(ToIntRect(n.GetVisibleRect(3)), IntRect(80, 85, 40, 30));
    EXPECT_EQ(n.frame, IntRect(80, 85, 40, 30));
    // Space 4 is view pixels, so the middle of the view gives the middle of the destination; space
    // 0 below is fractions of the image.
    EXPECT_EQ(n.ConvertPoint(DoublePoint(200, 150), 4, 2), DoublePoint(4000, 3000));
    EXPECT_EQ(n.ConvertPoint(DoublePoint(0.5, 0.5), 0, 3), DoublePoint(100, 100));
    EXPECT_EQ(n.ConvertRect(DoubleRect(0, 0, 1, 1), 0, 3), DoubleRect(0, 25, 200, 150));
    // Halves round up, so 1.5 becomes 2 and 2.5 becomes 3, and a negative width becomes 0.
    EXPECT_EQ(ToIntRect(FloatRect(1.49f, 1.5f, -0.7f, 2.5f)), IntRect(1, 2, 0, 3));
}

TEST(NavigatorModel, NarrowDestinationKeepsTheHorizontalCentre)
{
    RecordingNavigator n;
    n.SetSourceSize(100, 1000);
    n.SetDestinationSize(100, 1000);
    n.SetViewSize(200, 100);
    // The destination is narrower than the view, so x is held at 0.5. Vertically the view is a
    // tenth of the image and 0.2 is within the limits.
    n.SetCenter(0.1, 0.2);
    EXPECT_EQ(n.GetCenter(0).x, 0.5f);
    EXPECT_EQ(n.GetCenter(0).y, 0.2f);
    const FloatRect v = n.GetVisibleRect(0);
    EXPECT_EQ(v.x, 0);
    EXPECT_EQ(v.width, 1);
}

TEST(NavigatorModel, ViewDragMovesTheImageWithTheMouse)
{
    RecordingNavigator n;
    n.Ready();
    n.BeginDrag(50, 50, true);
    n.DragTo(50, 50);
    EXPECT_EQ(n.GetCenter(0), FloatPoint(0.5, 0.5));
    // Ten pixels left and twenty down on a 1000-pixel destination move the centre by +0.01 and
    // -0.02.
    n.DragTo(40, 70);
    EXPECT_FLOAT_EQ(n.GetCenter(0).x, 0.51f);
    EXPECT_FLOAT_EQ(n.GetCenter(0).y, 0.48f);
    n.EndDrag();
    // With the drag over, a further move must change nothing.
    n.DragTo(0, 0);
    EXPECT_FLOAT_EQ(n.GetCenter(0).x, 0.51f);
}

TEST(NavigatorModel, NavigationDragJumpsOutsideTheFrameAndReachesTheEdges)
{
    RecordingNavigator n;
    n.SetNavigationSize(200, 200);
    n.Ready(1000, 1000, 100);
    // Thumbnail 200 x 200, frame 20 x 20 in the middle.
    n.BeginDrag(100, 100, false);
    EXPECT_EQ(n.GetCenter(0), FloatPoint(0.5, 0.5));
    // The press was inside the frame, so the drag is relative: 20 of 200 thumbnail pixels add 0.1.
    n.DragTo(120, 100);
    EXPECT_FLOAT_EQ(n.GetCenter(0).x, 0.6f);
    n.EndDrag();

    // This press is outside the frame, which jumps to it: 40 / 200 = 0.2 and 160 / 200 = 0.8.
    n.BeginDrag(40, 160, false);
    EXPECT_FLOAT_EQ(n.GetCenter(0).x, 0.2f);
    EXPECT_FLOAT_EQ(n.GetCenter(0).y, 0.8f);
    // Far beyond the left edge: the target would be -1.5, which reads as "axis unchanged".
    const struct
    {
        // The moves belong to one drag, so x 100 after 500 also shows that the frame comes back
        // from an edge. The limits are half the view, 50 / 1000 = 0.05, from each side.
        int32_t x;
        float center;
    } drags[] = {{-300, 0.05f}, {-220, 0.05f}, {500, 0.95f}, {100, 0.5f}, {-399, 0.05f}};
    for (const auto& d : drags)
    {
        n.DragTo(d.x, 160);
        EXPECT_FLOAT_EQ(n.GetCenter(0).x, d.center) << d.x;
    }
    n.EndDrag();

    // A relative drag of the frame far left stops at the edge too.
    n.SetCenter(0.5, 0.5);
    n.BeginDrag(100, 100, false);
    // The target is 0.5 - 350 / 200 = -1.25, again a negative value that must not be taken for an
    // unchanged axis.
    n.DragTo(-250, 100);
    EXPECT_FLOAT_EQ(n.GetCenter(0).x, 0.05f);
}

// A change, then checks every 300 ms: the render starts at the first check more than 750 ms
// after the check that saw the change.
TEST(NavigatorModel, RenderStartsAfterTheDelay)
{
    // The offset is the time from the change to the check that first sees it. The render begins
    // 900 ms after that check, so the waits are 900, 1000 and 1050 ms.
    for (uint32_t offset : {0u, 100u, 150u})
    {
        RecordingNavigator n;
        n.Ready();
        n.CheckRenderStatus();
        n.now += 300 - offset;
        const uint32_t changed = n.now;
        n.SetZoom(2);
        n.now += offset;
        for (int i = 0; i < 8 && n.begins == 0; ++i)
        {
            n.CheckRenderStatus();
            if (n.begins == 0) n.now += 300;
        }
        ASSERT_EQ(n.begins, 1);
        const uint32_t waited = n.beginTimes[0] - changed;
        EXPECT_GE(waited, 750u) << offset;
        EXPECT_LE(waited, 1050u) << offset;
    }
}

TEST(NavigatorModel, ChangeDuringTheWaitRestartsIt)
{
    RecordingNavigator n;
    n.Ready();
    n.CheckRenderStatus();
    n.now += 300;
    n.CheckRenderStatus();
    n.now += 300;
    n.CheckRenderStatus();
    // 600 ms of the first wait have passed. If the change did not restart it, the render would
    // begin only 300 ms later, below the 750 checked at the end.
    n.SetCenter(0.3, 0.3);
    const uint32_t changed = n.now;
    for (int i = 0; i < 8 && n.begins == 0; ++i)
    {
        n.CheckRenderStatus();
        if (n.begins == 0) n.now += 300;
    }
    ASSERT_EQ(n.begins, 1);
    EXPECT_GE(n.beginTimes[0] - changed, 750u);
}

TEST(NavigatorModel, TilesOfARoundFollowEachOther)
{
    RecordingNavigator n;
    // Two columns of one row give a round of two tiles.
    n.SetLayout(2, 1, 1);
    n.Ready();
    n.StartRender();
    ASSERT_EQ(n.begins, 1);
    EXPECT_EQ(n.beginTiles[0], 0);
    const int indicator = n.indicatorUpdates;

    n.now += 300;
    n.FinishTile();
    n.CheckRenderStatus();
    ASSERT_EQ(n.begins, 2);
    EXPECT_EQ(n.beginTiles[1], 1);
    // The second tile begins at the very check that finds the first one finished, without a new
    // delay.
    EXPECT_EQ(n.beginTimes[1], n.now);

    n.now += 300;
    n.FinishTile();
    n.CheckRenderStatus();
    EXPECT_EQ(n.begins, 2);
    // The count of finished tiles returns to 0 when the round ends.
    EXPECT_EQ(n.GetFinishedTiles(), 0);
    EXPECT_GT(n.indicatorUpdates, indicator + 1);
    // Nothing has changed since, so another 1500 ms of checks must not begin a new round.
    for (int i = 0; i < 5; ++i)
    {
        n.now += 300;
        n.CheckRenderStatus();
    }
    EXPECT_EQ(n.begins, 2);
}

TEST(NavigatorModel, WithoutAutoPreviewOnlyStartRenderStarts)
{
    RecordingNavigator n;
    n.m_bAutoPreview = false;
    n.Ready();
    for (int i = 0; i < 10; ++i)
    {
        n.now += 300;
        n.CheckRenderStatus();
    }
    EXPECT_EQ(n.begins, 0);
    // The change is remembered but not acted on, and an explicit StartRender then begins at once.
    EXPECT_TRUE(n.IsRenderPending());
    n.StartRender();
    EXPECT_EQ(n.begins, 1);

    // Auto rendering off keeps the render pending even with the preview on.
    RecordingNavigator m;
    m.EnableAutoRender(false);
    m.Ready();
    for (int i = 0; i < 10; ++i)
    {
        m.now += 300;
        m.CheckRenderStatus();
    }
    EXPECT_EQ(m.begins, 0);
    EXPECT_TRUE(m.IsRenderPending());
}

} // namespace
