/*
 * Checks how the line cache sizes itself, how an entry works out which pixels of a row must still
 * be read, and how rows compete for entries. No pixels are read here: Update answers whether a
 * read is due, rewrites the request to the part to read and records the resulting span at once.
 * The tests therefore call Update again with the next request as though the read had been done.
 */
#include <gtest/gtest.h>

#include <vector>

#include "src/cache/linecache.h"

namespace
{

TEST(LineCache, LineCountFollowsBudgetAndCap)
{
    struct Case
    {
        uint32_t width;
        int type;
        uint32_t lineBytes, lineCount;
    };
    const std::vector<Case> cases = {
        {1000, 20, 3000, 4096},   // ceil(64 MiB / 3000) is above the cap
        {16384, 22, 65536, 1024}, // exactly the budget
        {10000, 20, 30000, 2237}, // ceil(67108864 / 30000)
    };
    for (const Case& c : cases)
    {
        LineCache cache;
        cache.Setup(c.width, PixelFormat(c.type), 0);
        EXPECT_EQ(cache.GetLineBytes(), c.lineBytes) << c.width;
        EXPECT_EQ(cache.GetLineCount(), c.lineCount) << c.width;
        // Rounding the count up overshoots the budget by less than one line: 2237 lines of 30000
        // bytes are 67110000, 1136 more than 64 MiB.
        EXPECT_GE(cache.bufferSize, c.lineBytes * c.lineCount) << c.width;
        EXPECT_LE(cache.bufferSize, LineCache::kDefaultBudget + c.lineBytes) << c.width;
    }
}

TEST(LineCache, SpanGrowth)
{
    // Each step: the request, whether a read follows, what is read, partial, and the span kept.
    struct Step
    {
        int32_t b, c;
        bool read;
        // Compared only when a read is due.
        int32_t readX, readCount;
        bool partial;
        int32_t spanX, spanCount;
    };
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
    };
    // Spans are start and count. In the first case [10, 20) is held and [0, 30) asked for: one
    // read cannot fill both sides, so [0, 10) is read, partial is set and [0, 20) is held. The
    // request for the remaining [20, 30) then replaces the span, as a request wholly to the right
    // does.
    const std::vector<Case> cases = {
        {"covering both sides",
         {{10, 10, true, 10, 10, false, 10, 10},
          {0, 30, true, 0, 10, true, 0, 20},
          {20, 10, true, 20, 10, false, 20, 10}}},
        {"inside", {{10, 10, true, 10, 10, false, 10, 10}, {12, 5, false, 12, 5, false, 10, 10}}},
        {"wholly left reads the gap",
         {{50, 10, true, 50, 10, false, 50, 10}, {10, 5, true, 10, 40, false, 10, 50}}},
        {"wholly right replaces",
         {{10, 10, true, 10, 10, false, 10, 10}, {40, 5, true, 40, 5, false, 40, 5}}},
        {"overlapping left end", {{10, 10, true, 10, 10, false, 10, 10}, {5, 10, true, 5, 5, false, 5, 15}}},
        {"overlapping right end",
         {{10, 10, true, 10, 10, false, 10, 10}, {15, 10, true, 20, 5, false, 10, 15}}},
    };
    for (const Case& c : cases)
    {
        // One entry serves all steps of a case, so each step starts from the span the previous one
        // left.
        LineCacheInfo entry;
        entry.Reset();
        for (size_t i = 0; i < c.steps.size(); ++i)
        {
            const Step& s = c.steps[i];
            LineRequest r;
            r.x = s.b;
            r.y = 5;
            r.count = s.c;
            bool partial = false;
            EXPECT_EQ(entry.Update(r, partial), s.read) << c.name << " step " << i;
            if (s.read)
            {
                EXPECT_EQ(r.x, s.readX) << c.name << " step " << i;
                EXPECT_EQ(r.count, s.readCount) << c.name << " step " << i;
            }
            EXPECT_EQ(partial, s.partial) << c.name << " step " << i;
            EXPECT_EQ(entry.y, 5) << c.name;
            EXPECT_EQ(entry.x, s.spanX) << c.name << " step " << i;
            EXPECT_EQ(entry.count, s.spanCount) << c.name << " step " << i;
        }
    }
    // Another row in the entry starts over.
    LineCacheInfo entry;
    entry.Reset();
    LineRequest r{0, 1, 8};
    bool partial = false;
    EXPECT_TRUE(entry.Update(r, partial));
    // Columns [0, 4) lie inside the span held for row 1, so only the change of row makes this a
    // read.
    r = LineRequest{0, 2, 4};
    EXPECT_TRUE(entry.Update(r, partial));
    EXPECT_EQ(entry.y, 2);
    EXPECT_EQ(entry.count, 4);
}

TEST(LineCache, RowsOfTheSameSlotEvictEachOther)
{
    LineCache cache;
    cache.Setup(16384, PixelFormat(22), 0);
    const int32_t n = static_cast<int32_t>(cache.GetLineCount());
    ASSERT_EQ(n, 1024);
    auto needsRead = [&cache](int32_t y)
    {
        LineRequest r{0, y, 100};
        bool partial = false;
        LineCacheInfo* e = cache.GetEntry(r);
        return e->Update(r, partial);
    };
    EXPECT_TRUE(needsRead(7));
    EXPECT_FALSE(needsRead(7));
    // With 1024 entries, row 1031 falls on entry 1031 - 1024 = 7 and pushes row 7 out.
    EXPECT_TRUE(needsRead(7 + n));
    EXPECT_EQ(cache.currentEntry, 7u);
    EXPECT_TRUE(needsRead(7));
    // Row 8 has an entry of its own, so row 7 survives it.
    EXPECT_TRUE(needsRead(8));
    EXPECT_FALSE(needsRead(7));
    // A new set-up drops every row, even for the same format and width.
    cache.Setup(16384, PixelFormat(22), 0);
    EXPECT_TRUE(needsRead(7));
}

} // namespace
