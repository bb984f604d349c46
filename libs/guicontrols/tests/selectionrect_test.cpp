// The crop dialog's selection: hit testing, the drags that keep the aspect locked and the
// selection inside the image, and the largest selection around a centre.
#include <gtest/gtest.h>

#include "libs/guicontrols/cropcontrol.h"

namespace
{

// A 2:1 image drawn at 200 x 100 control pixels from (10, 20).
const IntRect kArea(10, 20, 200, 100);

SelectionRect Selection(const DoubleRect& r, double pixelAspect)
{
    SelectionRect s;
    s.SetRect(r);
    s.SetImageArea(kArea, 400, 200, pixelAspect);
    return s;
}

void ExpectRect(const DoubleRect& got, const DoubleRect& want)
{
    EXPECT_NEAR(got.x, want.x, 1e-9);
    EXPECT_NEAR(got.y, want.y, 1e-9);
    EXPECT_NEAR(got.width, want.width, 1e-9);
    EXPECT_NEAR(got.height, want.height, 1e-9);
}

// Control pixels of a normalised point.
int X(double x)
{
    return int(kArea.x + x * kArea.width);
}
int Y(double y)
{
    return int(kArea.y + y * kArea.height);
}

} // namespace

TEST(SelectionRect, MaximizeTakesTheLargestSelectionAroundTheCentre)
{
    struct Case
    {
        const char* what;
        DoubleRect before;
        double pixelAspect;
        DoubleRect after;
    } cases[] = {
        {"square on 2:1, centred", DoubleRect(0.4, 0.4, 0.2, 0.2), 1, DoubleRect(0.25, 0, 0.5, 1)},
        {"square on 2:1, near the left edge", DoubleRect(0, 0.3, 0.1, 0.2), 1, DoubleRect(0, 0, 0.5, 1)},
        {"square on 2:1, near the right edge", DoubleRect(0.85, 0.3, 0.1, 0.2), 1,
         DoubleRect(0.5, 0, 0.5, 1)},
        {"4:1 on 2:1", DoubleRect(0.4, 0.7, 0.2, 0.1), 4, DoubleRect(0, 0.5, 1, 0.5)},
        {"no aspect: the whole image", DoubleRect(0.4, 0.4, 0.2, 0.2), -1, DoubleRect(0, 0, 1, 1)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        SelectionRect s = Selection(c.before, c.pixelAspect);
        const DoubleRect& r = s.GetRect();
        s.MaximizeAround(r.x + r.width / 2, r.y + r.height / 2);
        ExpectRect(s.GetRect(), c.after);
    }
}

TEST(SelectionRect, HandlesAreGrabbedWithinAboutEightPixels)
{
    // The selection from (60, 45) to (160, 95) in control pixels.
    const SelectionRect s = Selection(DoubleRect(0.25, 0.25, 0.5, 0.5), 2);
    struct Case
    {
        int x, y, part;
    } cases[] = {
        {60, 45, 1},  {110, 45, 2}, {160, 45, 3},  {60, 70, 4}, {160, 70, 5},
        {60, 95, 6},  {110, 95, 7}, {160, 95, 8},  {65, 50, 1}, // 25 + 25 = 50 < 60: the handle, though
                                                                // inside
        {66, 50, 9},                                            // 36 + 25 = 61: inside
        {100, 65, 9}, {20, 30, 0},  {200, 110, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(s.HitTest(c.x, c.y), c.part) << c.x << "," << c.y;
    const int kinds[] = {0, 4, 2, 3, 1, 1, 3, 2, 4, 5};
    for (const Case& c : cases)
        EXPECT_EQ(s.GetCursorKind(c.x, c.y), kinds[c.part]) << c.x << "," << c.y;
}

TEST(SelectionRect, DragsKeepTheAspectAndStayInsideTheImage)
{
    struct Case
    {
        const char* what;
        int fromX, fromY, toX, toY;
        DoubleRect after;
    } cases[] = {
        // Bottom-right corner past the right edge: stops at it, aspect (1 normalised) kept.
        {"corner past the edge", 160, 95, 400, 110, DoubleRect(0.25, 0.25, 0.75, 0.75)},
        // Top-left corner past the top-left: the anchor is the bottom-right corner.
        {"corner past the other edge", 60, 45, -50, -50, DoubleRect(0, 0, 0.75, 0.75)},
        // Bottom centre down: the height follows the mouse, centred on the old centre line.
        {"edge centre", 110, 95, 110, 110, DoubleRect(0.175, 0.25, 0.65, 0.65)},
        // Right centre far to the right: stops at the edge, centred on the old centre line.
        {"edge centre past the edge", 160, 70, 400, 70, DoubleRect(0.25, 0.125, 0.75, 0.75)},
        {"move right and down beyond the image", 100, 65, 400, 400, DoubleRect(0.5, 0.5, 0.5, 0.5)},
        {"move left and up beyond the image", 100, 65, -300, -300, DoubleRect(0, 0, 0.5, 0.5)},
        {"click away from the selection", 20, 30, 200, 110, DoubleRect(0.25, 0.25, 0.5, 0.5)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Pixel aspect 2 on a 2:1 image: normalised aspect 1.
        SelectionRect s = Selection(DoubleRect(0.25, 0.25, 0.5, 0.5), 2);
        ASSERT_DOUBLE_EQ(s.GetAspect(), 1);
        s.BeginDrag(c.fromX, c.fromY);
        s.Drag((c.fromX + c.toX) / 2, (c.fromY + c.toY) / 2);
        s.Drag(c.toX, c.toY);
        s.EndDrag();
        EXPECT_EQ(s.GetDragPart(), 0);
        ExpectRect(s.GetRect(), c.after);
        const DoubleRect& r = s.GetRect();
        EXPECT_GE(r.x, 0);
        EXPECT_GE(r.y, 0);
        EXPECT_LE(r.x + r.width, 1 + 1e-12);
        EXPECT_LE(r.y + r.height, 1 + 1e-12);
    }
}

TEST(SelectionRect, WithoutAnAspectTheSelectionFollowsTheMouseFreely)
{
    SelectionRect s = Selection(DoubleRect(0.25, 0.25, 0.5, 0.5), -1);
    s.BeginDrag(X(0.75), Y(0.75));
    ASSERT_EQ(s.GetDragPart(), 8);
    s.Drag(X(0.9), Y(0.5));
    ExpectRect(s.GetRect(), DoubleRect(0.25, 0.25, 0.65, 0.25));
    s.EndDrag();
    s.BeginDrag(X(0.575), Y(0.5));
    ASSERT_EQ(s.GetDragPart(), 7);
    s.Drag(X(0.575), Y(1.5));
    ExpectRect(s.GetRect(), DoubleRect(0.25, 0.25, 0.65, 0.75));
}

TEST(SelectionRect, TheControlRectangleStaysInsideTheArea)
{
    SelectionRect s = Selection(DoubleRect(0.9, -0.2, 0.5, 1.5), 1);
    const DoubleRect r = s.ToControl(kArea);
    ExpectRect(r, DoubleRect(10 + 100, 20, 100, 100));
}
