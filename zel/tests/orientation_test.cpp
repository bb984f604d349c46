/*
 * Checks ImageOrientation against a slow model that really moves pixels. Grid mirrors and turns a
 * small image of distinct numbers, and ExpectMapsLike then looks at the place MapPoint gives for
 * each source pixel and expects that pixel's own number there. The tests run this over codes 0 to
 * 7, their inverses and their pairs joined with Then. Rectangles are compared with boxes built
 * from MapPoint, so that test relies on the point mapping being right.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "zel/orientation.h"

namespace
{
// A small image whose every pixel holds its own index, moved about pixel by pixel.
struct Grid
{
    int32_t w = 0, h = 0;
    std::vector<int> v;

    Grid(int32_t width, int32_t height) : w(width), h(height), v(size_t(width * height))
    {
        for (size_t i = 0; i < v.size(); ++i)
            v[i] = int(i);
    }
    int& At(int32_t x, int32_t y) { return v[size_t(y * w + x)]; }
    int At(int32_t x, int32_t y) const { return v[size_t(y * w + x)]; }

    Grid Mirrored() const
    {
        Grid g(*this);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                g.At(x, y) = At(w - 1 - x, y);
        return g;
    }
    // Clockwise: the new top row is the old left column read from the bottom up.
    Grid TurnedOnce() const
    {
        // The sides trade places: 3 x 2 with rows 0 1 2 and 3 4 5 becomes 2 x 3 with rows 3 0, 4 1
        // and 5 2.
        Grid g(h, w);
        for (int32_t row = 0; row < g.h; ++row)
            for (int32_t i = 0; i < g.w; ++i)
                g.At(i, row) = At(row, h - 1 - i);
        return g;
    }
    Grid Oriented(const ImageOrientation& o) const
    {
        // The mirror must come before the turns, as the two do not commute: mirror then one turn
        // gives rows 5 2, 4 1, 3 0, while turn then mirror gives 0 3, 1 4, 2 5.
        Grid g = o.IsMirrored() ? Mirrored() : *this;
        for (int32_t t = 0; t < o.QuarterTurns(); ++t)
            g = g.TurnedOnce();
        return g;
    }
};

// 3 x 2 so that no turn maps the image onto itself and a swapped size is seen.
const Grid kSource(3, 2);

// Where each source index ended up.
void ExpectMapsLike(const ImageOrientation& o, const Grid& moved, const char* what)
{
    const IntPoint size(kSource.w, kSource.h);
    // At does no range check, so a wrong size has to end this helper before the loops index moved
    // with points meant for another shape. ASSERT_EQ leaves only this function; the calling test
    // goes on.
    ASSERT_EQ(o.MapSize(size), IntPoint(moved.w, moved.h)) << what << " code " << o.Code();
    for (int32_t y = 0; y < kSource.h; ++y)
        for (int32_t x = 0; x < kSource.w; ++x)
        {
            const IntPoint p = o.MapPoint(IntPoint(x, y), size);
            EXPECT_EQ(moved.At(p.x, p.y), kSource.At(x, y))
                << what << " code " << o.Code() << " at " << x << "," << y;
        }
}

TEST(ImageOrientation, MapsPixelsAsMovingThemDoes)
{
    for (int32_t code = 0; code < 8; ++code)
    {
        const ImageOrientation o = ImageOrientation::FromCode(code);
        EXPECT_EQ(o.Code(), code);
        EXPECT_EQ(o.SwapsSides(), (code & 1) != 0);
        ExpectMapsLike(o, kSource.Oriented(o), "map");
    }
}

TEST(ImageOrientation, ComposesAndInvertsOverAllPairs)
{
    for (int32_t a = 0; a < 8; ++a)
    {
        const ImageOrientation first = ImageOrientation::FromCode(a);
        ExpectMapsLike(first.Then(first.Inverse()), kSource, "inverse after");
        ExpectMapsLike(first.Inverse().Then(first), kSource, "inverse before");
        for (int32_t b = 0; b < 8; ++b)
        {
            const ImageOrientation second = ImageOrientation::FromCode(b);
            ExpectMapsLike(first.Then(second), kSource.Oriented(first).Oriented(second), "compose");
        }
    }
    // Mirroring after a turn is the opposite turn after a mirror.
    EXPECT_EQ(ImageOrientation::Turned(1).Then(ImageOrientation::Mirrored()), ImageOrientation(3, true));
    // A negative count wraps: one turn back is three turns on.
    EXPECT_EQ(ImageOrientation::Turned(-1), ImageOrientation::Turned(3));
}

// Every sub-rectangle of the grid maps to the bounding box of its mapped pixels.
TEST(ImageOrientation, MapsRectanglesToTheirPixels)
{
    const IntPoint size(kSource.w, kSource.h);
    for (int32_t code = 0; code < 8; ++code)
    {
        const ImageOrientation o = ImageOrientation::FromCode(code);
        for (int32_t x = 0; x < size.x; ++x)
            for (int32_t y = 0; y < size.y; ++y)
                for (int32_t w = 1; x + w <= size.x; ++w)
                    for (int32_t h = 1; y + h <= size.y; ++h)
                    {
                        // The start values lie outside the 3 x 2 grid, so the first pixel replaces
                        // all four; w and h start at 1, so there is always a first pixel.
                        int32_t x0 = 99, y0 = 99, x1 = -1, y1 = -1;
                        for (int32_t j = y; j < y + h; ++j)
                            for (int32_t i = x; i < x + w; ++i)
                            {
                                const IntPoint p = o.MapPoint(IntPoint(i, j), size);
                                x0 = std::min(x0, p.x);
                                y0 = std::min(y0, p.y);
                                x1 = std::max(x1, p.x);
                                y1 = std::max(y1, p.y);
                            }
                        // The corners are inclusive, hence the + 1. One clockwise turn sends the 2
                        // x 1 rectangle at 0,0 to pixels (1,0) and (1,1), a box at 1,0 of size 1 x
                        // 2.
                        EXPECT_EQ(o.MapRect(IntRect(x, y, w, h), size),
                                  IntRect(x0, y0, x1 - x0 + 1, y1 - y0 + 1))
                            << "code " << code << " rect " << x << "," << y << " " << w << "x" << h;
                    }
    }
}
} // namespace
