/*
 * Checks how an oxImageTransform turns crop text, flips and quarter turns into pixel rectangles,
 * mapped crops and command-line options. Crop text passes through SetCropRectFromString into
 * cropRect, in fractions, and pixelRect, in pixels, so the image size is set before any crop. Flip
 * and rotation are stored as a mirror flag and a multiple of 90 degrees. The region tests combine
 * all of this with an aspect and a window inside the crop. Most tests walk a table of cases and
 * build a new transform for each row, so no state leaks between rows.
 */
#include <gtest/gtest.h>

#include <vector>

#include "common/oximagetransform.h"
#include "src/cache/tests/sourcetestfiles.h"

namespace
{

// The size has to be known before a crop is set, because fractions turn into pixels through it.
// Tests that only deal with fractions or turns use a plain transform instead.
oxImageTransform Sized(uint32_t w, uint32_t h)
{
    oxImageTransform t;
    t.SetImageSize(w, h);
    return t;
}

TEST(CropText, SetsFractionsAndPixels)
{
    struct Case
    {
        const char* text;
        FloatRect crop;
        IntRect pixels;
    };
    // Pixels are the fractions times 1000 x 800, so 0.2 of the height gives row 160. In the second
    // row 0.8 + 0.5 passes the right edge, so the width shrinks to 0.2, or 200 pixels, while the
    // start stays. Blanks around the numbers are accepted.
    const std::vector<Case> cases = {
        {"0.1;0.2;0.5;0.5", FloatRect(0.1f, 0.2f, 0.5f, 0.5f), IntRect(100, 160, 500, 400)},
        // Cut to the image.
        {"0.8;0;0.5;1", FloatRect(0.8f, 0, 0.2f, 1), IntRect(800, 0, 200, 800)},
        {"0;0;1;1", FloatRect(0, 0, 1, 1), IntRect(0, 0, 1000, 800)},
        {" 0.25 ; 0.5 ; 0.5 ; 0.25 ", FloatRect(0.25f, 0.5f, 0.5f, 0.25f), IntRect(250, 400, 500, 200)},
    };
    for (const Case& c : cases)
    {
        oxImageTransform t = Sized(1000, 800);
        // An accepted text logs nothing, not even when its crop had to be cut.
        LogRecorder log;
        EXPECT_TRUE(SetCropRectFromString(t, c.text)) << c.text;
        EXPECT_TRUE(t.cropRect.valid) << c.text;
        EXPECT_EQ(t.cropRect.unit, 0) << c.text;
        EXPECT_FLOAT_EQ(t.cropRect.rect.x, c.crop.x) << c.text;
        EXPECT_FLOAT_EQ(t.cropRect.rect.y, c.crop.y) << c.text;
        EXPECT_FLOAT_EQ(t.cropRect.rect.width, c.crop.width) << c.text;
        EXPECT_FLOAT_EQ(t.cropRect.rect.height, c.crop.height) << c.text;
        EXPECT_EQ(t.pixelRect, c.pixels) << c.text;
        EXPECT_TRUE(log.messages.empty()) << c.text;
    }
}

TEST(CropText, BadTextsAreLoggedAndChangeNothing)
{
    struct Case
    {
        const char* text;
        const char* message;
    };
    // A wrong number of fields gives the "Invalid2" message. Three or five fields do that, while
    // four fields with a letter or a negative width give "Invalid". The last row asks for 0.0001
    // of 1000 pixels, a tenth of a pixel, which leaves no column.
    const std::vector<Case> cases = {
        {"0.1;0.2;0.5", "Invalid2 rectangle format (\"0.1;0.2;0.5\")"},
        {"0;0;1;1;1", "Invalid2 rectangle format"},
        {"a;0;1;1", "Invalid rectangle format (\"a;0;1;1\")"},
        {"0;0;-1;1", "Invalid rectangle format"},
        // Crops without pixels are refused rather than passed on as an empty region.
        {"0.5;0.5;0;0.5", "leaves no pixels"},
        {"2;2;1;1", "leaves no pixels"},
        {"0.5;0.5;0.0001;0.5", "leaves no pixels"},
    };
    for (const Case& c : cases)
    {
        oxImageTransform t = Sized(1000, 800);
        // A valid crop goes in first, so that a refused text which cleared or partly overwrote it
        // would show up in the comparison with the copy.
        ASSERT_TRUE(SetCropRectFromString(t, "0.1;0.1;0.5;0.5"));
        const oxImageTransform before = t;
        LogRecorder log;
        EXPECT_FALSE(SetCropRectFromString(t, c.text)) << c.text;
        EXPECT_TRUE(log.Contains(c.message))
            << c.text << " logged " << (log.messages.empty() ? "" : log.messages[0]);
        EXPECT_EQ(t.pixelRect, before.pixelRect) << c.text;
        EXPECT_TRUE(t.cropRect.rect == before.cropRect.rect && t.cropRect.valid == before.cropRect.valid) << c.text;
    }
}

TEST(CropText, PixelRectangleStaysInsideTheImage)
{
    // 0.25 and 0.75 of 10 pixels round to 3 and 8, one column past the edge.
    oxImageTransform t = Sized(10, 10);
    ASSERT_TRUE(t.SetCropRect(SourceRect(FloatRect(0.25f, 0.25f, 0.75f, 0.75f), SourceRect::kUnitFractions)));
    // The start stays at 3 and the size gives way: 10 - 3 leaves 7 columns and 7 rows.
    EXPECT_EQ(t.pixelRect, IntRect(3, 3, 7, 7));
}

TEST(CommandLine, CropFlipAndRotation)
{
    oxImageTransform t = Sized(640, 480);
    // A transform without crop, flip or turn adds no option at all.
    EXPECT_EQ(t.GetCommandLine(), "");
    ASSERT_TRUE(SetCropRectFromString(t, "0;0;0.5;1"));
    t.Rotate(1, true);
    EXPECT_EQ(t.GetCommandLine(), "--crop=\"0;0;0.5;1\" --fliphorz --rotate=\"90.00\" ");
    // SetFlipRotation replaces the earlier state, whereas Rotate adds to it: the flip is gone and
    // the turn is 180, not 270.
    t.SetFlipRotation(false, 180);
    EXPECT_EQ(t.GetCommandLine(), "--crop=\"0;0;0.5;1\" --rotate=\"180.00\" ");
    // The fraction is written as 0.1234568, rounded to seven digits, while short values such as
    // 0.5 get no trailing zeros.
    ASSERT_TRUE(SetCropRectFromString(t, "0.1234567891;0;0.5;1"));
    EXPECT_EQ(t.GetCommandLine().BeforeFirst(';'), "--crop=\"0.1234568");
}

TEST(Rotation, RoundsToQuarterTurns)
{
    struct Case
    {
        bool flip;
        float degrees;
        float rotation;
        int orientation;
    };
    // Halves round up: 45 becomes 90 and -45 becomes 0. The result is then brought into 0 to 270,
    // so 630 ends at 270. The orientation is the number of quarter turns plus 4 when flipped, as
    // in 134.9 with a flip: 1 + 4 = 5.
    const std::vector<Case> cases = {
        {false, 45, 90, 1},    {false, 44.9f, 0, 0}, {false, -90, 270, 3}, {false, 360, 0, 0},
        {true, 134.9f, 90, 5}, {true, 135, 180, 6},  {true, -45, 0, 4},    {false, 630, 270, 3},
    };
    for (const Case& c : cases)
    {
        oxImageTransform t;
        t.SetFlipRotation(c.flip, c.degrees);
        EXPECT_EQ(t.rotation, c.rotation) << c.degrees;
        EXPECT_EQ(t.flip, c.flip) << c.degrees;
        EXPECT_EQ(t.GetOrientation(), c.orientation) << c.degrees;
    }

    oxImageTransform t;
    const float expected[4] = {90, 180, 270, 0};
    // The turns add up on one object, and the fourth must come back to 0 rather than 360.
    for (int i = 0; i < 4; ++i)
    {
        t.Rotate(1, false);
        EXPECT_EQ(t.rotation, expected[i]);
    }
    t.Rotate(-1, true); // -1 & 3 is three turns
    EXPECT_EQ(t.rotation, 270);
    EXPECT_TRUE(t.flip);
}

TEST(MapCropRect, QuarterTurnAndMirror)
{
    // Position and size all differ and the rectangle is off centre, so a swapped axis or a wrong
    // mirror cannot pass unnoticed.
    const DoubleRect r(0.1, 0.2, 0.3, 0.4);
    struct Case
    {
        bool flip;
        float rotation;
        DoubleRect forward;
    };
    // A quarter turn swaps the sides and puts x at 1 - y - height, here 1 - 0.2 - 0.4 = 0.4. With
    // a flip the mirror comes before the turn: x first becomes 1 - 0.1 - 0.3 = 0.6, which the turn
    // then makes y.
    const std::vector<Case> cases = {
        {false, 0, DoubleRect(0.1, 0.2, 0.3, 0.4)},   {false, 90, DoubleRect(0.4, 0.1, 0.4, 0.3)},
        {false, 180, DoubleRect(0.6, 0.4, 0.3, 0.4)}, {true, 0, DoubleRect(0.6, 0.2, 0.3, 0.4)},
        {true, 90, DoubleRect(0.4, 0.6, 0.4, 0.3)},
    };
    for (const Case& c : cases)
    {
        oxImageTransform t;
        t.SetFlipRotation(c.flip, c.rotation);
        const DoubleRect f = t.MapCropRect(r, false);
        EXPECT_NEAR(f.x, c.forward.x, 1e-12) << c.flip << " " << c.rotation;
        EXPECT_NEAR(f.y, c.forward.y, 1e-12) << c.flip << " " << c.rotation;
        EXPECT_NEAR(f.width, c.forward.width, 1e-12) << c.flip << " " << c.rotation;
        EXPECT_NEAR(f.height, c.forward.height, 1e-12) << c.flip << " " << c.rotation;
    }
    // The low two bits of g are the quarter turns and 4 adds the flip, so g = 5 is a mirrored
    // image turned by 90. The inverse has to undo the turn before the mirror, or the flipped odd
    // turns would not come back.
    for (int g = 0; g < 8; ++g)
    {
        oxImageTransform t;
        t.SetFlipRotation(g >= 4, float((g & 3) * 90));
        const DoubleRect back = t.MapCropRect(t.MapCropRect(r, false), true);
        EXPECT_NEAR(back.x, r.x, 1e-12) << g;
        EXPECT_NEAR(back.y, r.y, 1e-12) << g;
        EXPECT_NEAR(back.width, r.width, 1e-12) << g;
        EXPECT_NEAR(back.height, r.height, 1e-12) << g;
    }
}

TEST(Region, AspectWindowInsideTheCrop)
{
    struct Case
    {
        uint32_t w, h;
        double aspect;
        float rotation;
        DoubleRect window;
        IntRect region;
    };
    // An aspect of -1 leaves the window as it is. Aspect 2 on 100 x 100 gives 100 / 2 = 50 rows,
    // starting at (100 - 50) / 2 = 25. A window at 0.9 with size 0.2 would end at 1.1, so it keeps
    // its size and starts at 0.8.
    const std::vector<Case> cases = {
        {100, 100, -1, 0, DoubleRect(0, 0, 1, 1), IntRect(0, 0, 100, 100)},
        // Full width, half height, centred.
        {100, 100, 2, 0, DoubleRect(0, 0, 1, 1), IntRect(0, 25, 100, 50)},
        // Turned once, the aspect applies to the displayed image: half width, full height.
        {100, 100, 2, 90, DoubleRect(0, 0, 1, 1), IntRect(25, 0, 50, 100)},
        {200, 100, 1, 0, DoubleRect(0, 0, 1, 1), IntRect(50, 0, 100, 100)},
        {100, 100, 1, 0, DoubleRect(0.8, 0, 0.2, 0.2), IntRect(80, 0, 20, 20)},
        // Moved back inside the crop.
        {100, 100, 1, 0, DoubleRect(0.9, 0.9, 0.2, 0.2), IntRect(80, 80, 20, 20)},
        // A window too small for one pixel still gives one.
        {100, 100, 1000, 0, DoubleRect(0, 0, 0.001, 0.001), IntRect(0, 0, 1, 1)},
    };
    for (const Case& c : cases)
    {
        oxImageTransform t = Sized(c.w, c.h);
        t.SetFlipRotation(false, c.rotation);
        t.cropAspect = c.aspect;
        t.window = c.window;
        EXPECT_EQ(t.GetRegionRect(), c.region) << c.aspect << " " << c.window.x;
        // The fractional region describes the same rectangle.
        const FloatRect f = t.GetRegionFloatRect();
        // The pixel region is rounded and never empty, so the fractions may differ from it by up
        // to one pixel.
        EXPECT_NEAR(f.x * c.w, c.region.x, 1.0) << c.aspect;
        EXPECT_NEAR(f.width * c.w, c.region.width, 1.0) << c.aspect;
        EXPECT_NEAR(f.height * c.h, c.region.height, 1.0) << c.aspect;
    }
    // Inside a crop the region is placed relative to the crop.
    oxImageTransform t = Sized(1000, 800);
    ASSERT_TRUE(SetCropRectFromString(t, "0.1;0.2;0.5;0.5"));
    t.cropAspect = 1;
    // The crop covers 500 x 400 pixels from (100, 160). Aspect 1 leaves 400 x 400, centred by (500
    // - 400) / 2 = 50, so x is 150.
    EXPECT_EQ(t.GetRegionRect(), IntRect(150, 160, 400, 400));
}

} // namespace
