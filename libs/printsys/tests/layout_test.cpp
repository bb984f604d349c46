/*
 * Checks the arithmetic that cuts an image into overlapping printer pages, and the cursor that
 * finds the pages holding a pixel. Most tests compare a layout with worked numbers, along one
 * axis, over two rows and for geometry that leaves no room to step forward. The last one walks a
 * PageCursor over random layouts against a plain search of the source rectangles. Sources are in
 * image pixels and destinations in paper pixels, both stored row by row.
 */
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "libs/printsys/pagelayout.h"
#include "libs/printsys/tests/fakeprinter.h"

namespace
{

// One page's share of the image: columns start up to but not including end, drawn from paper x
// dest.
struct Piece
{
    int start, end, dest;
};

// One axis: printable width 2400 at x 100, overlap 150, tolerance 15 (300 dpi).
struct AxisCase
{
    const char* name;
    int imageWidth;
    // -1 centres the image; 100 puts its first column 100 pixels into the printable area, at paper
    // x 200.
    int offset;
    int overlap;
    std::vector<Piece> columns;
};

} // namespace

TEST(PageLayout, ColumnsAlongOneAxis)
{
    const int px = 100;
    // Two centred columns: two pages less one overlap span 2 x 2400 - 150 = 4650, which is 2150
    // more than the 2500 needed. Half of that, 1075, goes before the image, so page 0 holds 2400 -
    // 1075 = 1325 columns and page 1 starts 150 earlier, at 1175. At 2410 the excess of 10 is
    // within the tolerance of 15, so one page is enough and 5 columns are cut on each side.
    const std::vector<AxisCase> cases = {
        {"fits exactly", 2400, -1, 150, {{0, 2400, px}}},
        {"overflow within the tolerance", 2410, -1, 150, {{5, 2405, px - 5}}},
        {"two columns centred", 2500, -1, 150, {{0, 1325, px + 1075}, {1175, 2500, px}}},
        {"two columns at an offset", 2500, 100, 150, {{0, 2300, px + 100}, {2150, 2500, px}}},
        {"narrow image centred", 1000, -1, 150, {{0, 1000, px + 700}}},
    };
    for (const AxisCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        PageLayout layout;
        ComputePageLayout(layout, IntPoint(2600, 3500), IntRect(px, 50, 2400, 3400),
                          IntPoint(c.imageWidth, 1000), IntPoint(c.offset, -1), IntPoint(c.overlap, 150),
                          IntPoint(15, 15));
        // These have to stop the test, as the loop below indexes the layout's arrays by the
        // expected count.
        ASSERT_EQ(layout.columns, int(c.columns.size()));
        ASSERT_EQ(layout.rows, 1);
        ASSERT_EQ(layout.columnStarts.count, c.columns.size());
        ASSERT_EQ(layout.sourceRects.count, c.columns.size());
        for (size_t i = 0; i < c.columns.size(); ++i)
        {
            SCOPED_TRACE(i);
            EXPECT_EQ(layout.columnStarts.data[i], c.columns[i].start);
            EXPECT_EQ(layout.columnEnds.data[i], c.columns[i].end);
            const IntRect& s = layout.sourceRects.data[i];
            const IntRect& d = layout.destRects.data[i];
            EXPECT_EQ(s, IntRect(c.columns[i].start, 0, c.columns[i].end - c.columns[i].start, 1000));
            EXPECT_EQ(d.x, c.columns[i].dest);
            EXPECT_EQ(d.width, s.width);
            // 1000 rows centred in 3400: offset 1200 below the printable top.
            EXPECT_EQ(d.y, 50 + 1200);
        }
        EXPECT_EQ(layout.pageSize, IntPoint(2600, 3500));
        EXPECT_EQ(layout.printable, IntRect(px, 50, 2400, 3400));
    }
}

TEST(PageLayout, TwoRowsAndTwoColumns)
{
    // Height: 5000 rows on printable 3000 with overlap 150 -> two rows, leftover 850, offset 425.
    PageLayout layout;
    ComputePageLayout(layout, IntPoint(2400, 3000), IntRect(0, 0, 2400, 3000), IntPoint(2500, 5000),
                      IntPoint(-1, -1), IntPoint(150, 150), IntPoint(15, 15));
    ASSERT_EQ(layout.columns, 2);
    ASSERT_EQ(layout.rows, 2);
    EXPECT_EQ(layout.rowStarts.data[0], 0);
    EXPECT_EQ(layout.rowEnds.data[0], 2575);
    EXPECT_EQ(layout.rowStarts.data[1], 2425);
    EXPECT_EQ(layout.rowEnds.data[1], 5000);
    // The page index is column + row * columns. Pages in column 0 and row 0 carry the leading
    // offsets (1075 and 425); the later ones start at the printable edge.
    const IntRect source[4] = {IntRect(0, 0, 1325, 2575), IntRect(1175, 0, 1325, 2575),
                               IntRect(0, 2425, 1325, 2575), IntRect(1175, 2425, 1325, 2575)};
    const IntRect dest[4] = {IntRect(1075, 425, 1325, 2575), IntRect(0, 425, 1325, 2575),
                             IntRect(1075, 0, 1325, 2575), IntRect(0, 0, 1325, 2575)};
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(layout.sourceRects.data[i], source[i]);
        EXPECT_EQ(layout.destRects.data[i], dest[i]);
    }
}

// An overlap as wide as the page, or a page without printable room, would have the column
// search loop for ever or divide by zero.
TEST(PageLayout, DegenerateGeometryEnds)
{
    struct Case
    {
        const char* name;
        int printableWidth;
        int overlap;
        int columns;
    };
    // With the overlap held to 2399, each further page adds one image column, and 2400 + 85 = 2485
    // is the first width within 15 of 2500: 86 columns.
    for (const Case& c :
         {Case{"overlap larger than the page", 2400, 3000, 86},
          Case{"overlap equal to the page", 2400, 2400, 86}, Case{"no printable width", 0, 150, 0},
          Case{"negative printable width", -20, 150, 0}})
    {
        SCOPED_TRACE(c.name);
        PageLayout layout;
        ComputePageLayout(layout, IntPoint(2400, 3000), IntRect(0, 0, c.printableWidth, 3000),
                          IntPoint(2500, 1000), IntPoint(-1, -1), IntPoint(c.overlap, 150), IntPoint(15, 15));
        EXPECT_EQ(layout.columns, c.columns);
        if (c.columns == 0)
        {
            EXPECT_EQ(layout.GetPageCount(), 0);
            EXPECT_EQ(layout.sourceRects.count, 0u);
            continue;
        }
        // Overlap 2399: every column moves on by one image column; the leftover of -15 is
        // shared by both sides (7 columns cut on the left, 8 on the right).
        EXPECT_EQ(layout.columnStarts.data[0], 7);
        for (int i = 1; i < layout.columns; ++i)
            EXPECT_EQ(layout.columnStarts.data[i], layout.columnStarts.data[i - 1] + 1) << i;
        EXPECT_EQ(layout.columnEnds.data[layout.columns - 1], 2492);
    }
}

TEST(PageLayout, PrintableRectangleIsInsideTheUserMargins)
{
    FakePrinter printer;
    printer.pageSize = IntPoint(2480, 3508);
    printer.hardTopLeft = IntPoint(30, 40);
    printer.SetMarginLeft(100);
    printer.SetMarginTop(120);
    printer.SetMarginRight(80);
    printer.SetMarginBottom(60);
    // User margins count from the paper edge: 100 + 80 come off the width, 120 + 60 off the
    // height. The smaller hardware margins are not taken off as well.
    EXPECT_EQ(GetPrintableRect(&printer), IntRect(100, 120, 2480 - 180, 3508 - 180));
}

// The cursor against a search over all pages, for every pixel of many layouts.
TEST(PageCursor, SendsEveryPixelToExactlyThePagesHoldingIt)
{
    std::mt19937 random(44);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    for (int round = 0; round < 400; ++round)
    {
        const IntPoint image(pick(1, 70), pick(1, 50));
        const IntRect printable(pick(0, 5), pick(0, 5), pick(3, 30), pick(3, 30));
        // Up to 4 more than the printable size, so some rounds have an overlap no smaller than the
        // page.
        const IntPoint overlap(pick(0, printable.width + 4), pick(0, printable.height + 4));
        const IntPoint tolerance(pick(0, 4), pick(0, 4));
        const IntPoint offset(pick(-1, 12), pick(-1, 12));
        PageLayout layout;
        ComputePageLayout(layout, IntPoint(40, 40), printable, image, offset, overlap, tolerance);
        ASSERT_GT(layout.GetPageCount(), 0);
        PageCursor cursor;
        cursor.layout = &layout;
        cursor.image = IntRect(0, 0, image.x, image.y);
        cursor.Reset(0, 0);
        // Advance moves along a row and then to the next, so the loops must nest the same way.
        for (int y = 0; y < image.y; ++y)
            for (int x = 0; x < image.x; ++x)
            {
                ASSERT_EQ(cursor.x, x);
                ASSERT_EQ(cursor.y, y);
                std::set<int> expected, got;
                for (int i = 0; i < layout.GetPageCount(); ++i)
                {
                    const IntRect& s = layout.sourceRects.data[i];
                    if (x >= s.x && x < s.Right() && y >= s.y && y < s.Bottom()) expected.insert(i);
                }
                // The first index is inclusive, the last exclusive. A pixel in an overlap is on
                // several pages; one cut off by the tolerance is on none, and both sets are then
                // empty.
                for (int r = cursor.firstRow; r < cursor.lastRow; ++r)
                    for (int c = cursor.firstColumn; c < cursor.lastColumn; ++c)
                        got.insert(c + r * layout.columns);
                ASSERT_EQ(got, expected) << "round " << round << " pixel (" << x << ", " << y << ")";
                cursor.Advance();
            }
    }
}
