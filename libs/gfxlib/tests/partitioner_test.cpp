/*
 * Checks how two partitioners cut an area into rectangles for a given number of workers or
 * columns. Parts gives a partitioner its area, begins the pass and collects rectangles until none
 * are left, and the tests compare that list with the expected layout.
 */
#include <gtest/gtest.h>

#include <vector>

#include "libs/gfxlib/partitioner.h"

namespace
{
std::vector<IntRect> Parts(Partitioner& p, const IntRect& area)
{
    p.SetArea(area);
    // Begin announces the number of parts before any is taken; the loop below has to deliver
    // exactly that many.
    const int32_t n = p.Begin();
    std::vector<IntRect> out;
    while (p.Next(0))
    {
        EXPECT_EQ(p.CurrentRect(), p.PartRect(p.CurrentIndex()));
        out.push_back(p.CurrentRect());
    }
    EXPECT_EQ(static_cast<int32_t>(out.size()), n);
    EXPECT_FALSE(p.Next(0)); // stays at the end
    return out;
}
} // namespace

TEST(PartitionerHorizontalSplit, StripsRespectTheMinimumsAndCoverTheArea)
{
    const struct
    {
        IntRect area;
        int workers;
        // 100 pixels for 4 workers become 2 strips, since 2 x 50 is the finest cut that keeps the
        // minimum width. An empty area still counts as one strip.
        int strips;
    } cases[] = {
        {{0, 0, 100, 100}, 4, 2}, // 25 and 33 wide are below 50
        {{0, 0, 1000, 2}, 4, 1},  // 500 x 2 is below 2500 pixels
        {{0, 0, 1000, 10}, 4, 4}, // exactly 2500 pixels each
        {{0, 0, 49, 4000}, 8, 1}, {{7, 3, 1003, 200}, 6, 6}, {{0, 0, 0, 0}, 3, 1},
    };
    for (const auto& c : cases)
    {
        PartitionerHorizontalSplit split(c.workers, PartitionerHorizontalSplit::kMinWidth,
                                         PartitionerHorizontalSplit::kMinPixels);
        std::vector<IntRect> parts = Parts(split, c.area);
        ASSERT_EQ(static_cast<int>(parts.size()), c.strips) << c.area.width << "x" << c.area.height;
        // x follows the right edge of the strips seen so far, so a gap, an overlap or a wrong
        // order shows up at the next strip.
        int32_t x = c.area.x;
        for (const IntRect& r : parts)
        {
            EXPECT_EQ(r.x, x);
            EXPECT_EQ(r.y, c.area.y);
            EXPECT_EQ(r.height, c.area.height);
            // 1003 / 6 is 167 with 1 left over, so a strip may be 168 wide but not 169.
            EXPECT_LE(r.width - c.area.width / c.strips, 1);
            x += r.width;
        }
        EXPECT_EQ(x, c.area.x + c.area.width);
    }
    PartitionerHorizontalSplit split(4, 50, 2500);
    for (const IntRect& r : Parts(split, IntRect(0, 0, 1000, 10)))
        EXPECT_EQ(static_cast<int64_t>(r.width) * r.height, 2500);
}

TEST(PartitionerBlocks, BandsOfColumnsRowMajor)
{
    PartitionerBlocks blocks(32, 4);
    std::vector<IntRect> parts = Parts(blocks, IntRect(5, 9, 1000, 70));
    // 70 rows in bands of 32 give 32 + 32 + 6, and three bands of four columns make 12 parts.
    ASSERT_EQ(parts.size(), 12u);
    const int32_t tops[] = {0, 32, 64}, heights[] = {32, 32, 6};
    for (int band = 0; band < 3; band++)
        for (int c = 0; c < 4; c++)
            EXPECT_EQ(parts[static_cast<size_t>(band * 4 + c)],
                      IntRect(5 + c * 250, 9 + tops[band], 250, heights[band]))
                << "band " << band << " column " << c;

    // Unlike the strips above, blocks over an area without height give no part at all.
    PartitionerBlocks empty(32, 4);
    EXPECT_TRUE(Parts(empty, IntRect(0, 0, 100, 0)).empty());

    // More columns than pixels make no empty parts.
    PartitionerBlocks narrow(32, 8);
    for (const IntRect& r : Parts(narrow, IntRect(0, 0, 3, 40)))
        EXPECT_GT(r.width, 0);
}
