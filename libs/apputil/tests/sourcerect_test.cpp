/*
 * Checks SourceRect through its public fields and Transform. Hand-worked rectangles pin down the
 * direction of the turns and the order of turn and mirror, fractions check the scaling by old and
 * new size, and a round trip over several turn counts checks that the mapping can be undone
 * without losing a pixel.
 */
#include <gtest/gtest.h>
#include <string>

#include "libs/apputil/sourcerect.h"

namespace
{
void ExpectRect(const FloatRect& r, float x, float y, float w, float h, const char* what)
{
    EXPECT_FLOAT_EQ(r.x, x) << what;
    EXPECT_FLOAT_EQ(r.y, y) << what;
    EXPECT_FLOAT_EQ(r.width, w) << what;
    EXPECT_FLOAT_EQ(r.height, h) << what;
}

TEST(SourceRect, ConstructionAndAssignment)
{
    SourceRect unset;
    EXPECT_EQ(unset.unit, SourceRect::kUnitPixels);
    EXPECT_FALSE(unset.valid);
    // The -1 sizes come from FloatRect's own default, so an unset rectangle differs from an empty
    // one at the origin.
    ExpectRect(unset.rect, 0, 0, -1, -1, "default rectangle");
    SourceRect fractions(SourceRect::kUnitFractions);
    EXPECT_EQ(fractions.unit, SourceRect::kUnitFractions);
    EXPECT_FALSE(fractions.valid);
    SourceRect set(FloatRect(1, 2, 3, 4));
    EXPECT_TRUE(set.valid);
    EXPECT_EQ(set.unit, SourceRect::kUnitPixels);
    fractions = FloatRect(0.5f, 0.5f, 0.25f, 0.25f);
    EXPECT_TRUE(fractions.valid);
    EXPECT_EQ(fractions.unit, SourceRect::kUnitFractions) << "assignment keeps the unit";
}

// Every orientation of one rectangle of an 8 x 6 image, worked out by hand.
TEST(SourceRect, EightOrientations)
{
    struct Case
    {
        int32_t turns;
        bool mirror;
        float x, y, w, h;
    };
    // For one clockwise turn the 6 x 8 result has x = 6 - 1 - 2 = 3 and y = 1; mirroring that
    // gives x = 6 - 3 - 2 = 1. Counts such as -1 and 5 must match 3 and 1.
    const Case cases[] = {
        {0, false, 1, 1, 3, 2},  {1, false, 3, 1, 2, 3}, {2, false, 4, 3, 3, 2},  {3, false, 1, 4, 2, 3},
        {-1, false, 1, 4, 2, 3}, {5, false, 3, 1, 2, 3}, {-2, false, 4, 3, 3, 2}, {0, true, 4, 1, 3, 2},
        {1, true, 1, 1, 2, 3},   {2, true, 1, 3, 3, 2},  {3, true, 3, 4, 2, 3},   {-3, true, 1, 1, 2, 3},
    };
    const SourceRect r(FloatRect(1, 1, 3, 2));
    for (const Case& c : cases)
    {
        SourceRect t = r.Transform(8, 6, c.turns, c.mirror);
        std::string what = std::to_string(c.turns) + (c.mirror ? " mirrored" : "");
        ExpectRect(t.rect, c.x, c.y, c.w, c.h, what.c_str());
        EXPECT_EQ(t.unit, SourceRect::kUnitPixels);
        EXPECT_TRUE(t.valid);
    }
}

TEST(SourceRect, WholeImageAndFractions)
{
    SourceRect full(FloatRect(0, 0, 640, 480));
    ExpectRect(full.Transform(640, 480, 0, false).rect, 0, 0, 640, 480, "no change");
    ExpectRect(full.Transform(640, 480, 1, false).rect, 0, 0, 480, 640, "one quarter turn");
    ExpectRect(full.Transform(640, 480, 3, true).rect, 0, 0, 480, 640, "turned and mirrored");

    // The band is centred, so mirroring leaves it in place; the left half below does move.
    SourceRect part(FloatRect(0.25f, 0, 0.5f, 1), SourceRect::kUnitFractions);
    SourceRect mirrored = part.Transform(100, 50, 0, true);
    ExpectRect(mirrored.rect, 0.25f, 0, 0.5f, 1, "mirrored fractions");
    EXPECT_EQ(mirrored.unit, SourceRect::kUnitPixels);

    SourceRect left(FloatRect(0, 0, 0.5f, 1), SourceRect::kUnitFractions);
    ExpectRect(left.Transform(100, 50, 0, true).rect, 0.5f, 0, 0.5f, 1, "left half mirrored");
    // A clockwise turn brings the left edge to the top, so the left half becomes the top half at
    // full width.
    ExpectRect(left.Transform(100, 50, 1, false).rect, 0, 0, 1, 0.5f, "left half turned");

    SourceRect unset;
    EXPECT_FALSE(unset.Transform(10, 10, 1, false).valid);
}

TEST(SourceRect, WholePixelRectanglesRoundTripThroughEveryOrientation)
{
    // Unequal odd sides make a swapped width and height show up.
    const uint32_t w = 13, h = 7;
    // The whole image, a one-row strip, the bottom right pixel and a strip in the bottom left
    // corner: edges are where an off-by-one would show.
    const FloatRect rects[] = {FloatRect(0, 0, 13, 7), FloatRect(2, 3, 5, 1), FloatRect(12, 6, 1, 1),
                               FloatRect(0, 4, 1, 3)};
    for (const FloatRect& fr : rects)
    {
        for (int32_t turns = -4; turns <= 4; ++turns)
        {
            for (bool mirror : {false, true})
            {
                SourceRect there = SourceRect(fr).Transform(w, h, turns, mirror);
                // The low bit is set for negative odd counts as well. After an odd turn the way
                // back must be given the swapped size.
                bool odd = (turns & 1) != 0;
                // A mirrored orientation undoes itself; a plain turn is undone by the opposite one.
                SourceRect back = there.Transform(odd ? h : w, odd ? w : h, mirror ? turns : -turns, mirror);
                // Exact comparison works because small whole numbers are exact in float.
                EXPECT_EQ(back.rect, fr) << turns << (mirror ? " mirrored" : "");
                EXPECT_GE(there.rect.x, 0);
                EXPECT_GE(there.rect.y, 0);
                EXPECT_LE(there.rect.x + there.rect.width, float(odd ? h : w));
                EXPECT_LE(there.rect.y + there.rect.height, float(odd ? w : h));
            }
        }
    }
}
} // namespace
