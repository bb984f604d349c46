#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "libs/gfxlib/customscanlinecache.h"
#include "libs/gfxlib/spanlist.h"

namespace
{
std::vector<std::pair<int32_t, int32_t>> Spans(SpanList& list)
{
    std::vector<std::pair<int32_t, int32_t>> out;
    for (SpanListElement* e = list.head; e; e = e->next)
        out.push_back({e->start, e->end});
    return out;
}
using Spans_t = std::vector<std::pair<int32_t, int32_t>>;
} // namespace

TEST(SpanList, AddsMergeInAnyOrder)
{
    const struct
    {
        std::vector<std::pair<int32_t, int32_t>> adds; // start, count
        Spans_t expect;
        bool full;
    } cases[] = {
        {{{0, 10}, {20, 10}, {10, 10}}, {{0, 30}}, true},
        {{{10, 10}, {0, 10}}, {{0, 20}}, false},
        {{{0, 10}, {5, 10}}, {{0, 10}}, false}, // overlaps the only span: dropped
        {{{20, 5}, {0, 5}, {10, 5}}, {{0, 5}, {10, 15}, {20, 25}}, false},
        {{{25, 5}, {0, 5}, {5, 20}}, {{0, 30}}, true},
        {{{0, 0}, {0, 30}}, {{0, 30}}, true}, // an empty span adds nothing
    };
    for (const auto& c : cases)
    {
        SpanList list(30);
        for (const auto& a : c.adds)
            list.AddSpan(a.first, a.second);
        EXPECT_EQ(Spans(list), c.expect);
        EXPECT_EQ(list.IsFull(), c.full);
    }
}

TEST(SpanList, ElementsAreRecycled)
{
    SpanList::FreeElementPool();
    {
        SpanList list(100);
        list.AddSpan(0, 10);
        list.AddSpan(20, 10);
        list.AddSpan(40, 10);
        list.AddSpan(30, 10); // merges two spans, one element goes back
        EXPECT_EQ(SpanList::PooledElementCount(), 1);
        list.Clear();
        EXPECT_EQ(SpanList::PooledElementCount(), 3);
        list.AddSpan(0, 5);
        EXPECT_EQ(SpanList::PooledElementCount(), 2);
    }
    EXPECT_EQ(SpanList::PooledElementCount(), 3);
    SpanList::FreeElementPool();
    EXPECT_EQ(SpanList::PooledElementCount(), 0);
}

TEST(CustomScanLineCache, QueuesFillJobsOnlyForMissingRows)
{
    CustomScanLineCache cache(4, 2);
    int32_t count = -1;
    uint8_t** rows = cache.GetLines(0, 5, 3, 16);
    ASSERT_NE(rows, nullptr);
    CustomScanLineCache::FillJob** jobs = cache.GetFillJobs(&count);
    ASSERT_EQ(count, 3);
    for (int i = 0; i < 3; i++)
    {
        EXPECT_EQ(jobs[i]->y, 5 + i);
        EXPECT_EQ(jobs[i]->width, 16);
        std::memset(jobs[i]->buffer, 10 + jobs[i]->y, 64);
    }
    cache.ClearFillJobs();
    rows = cache.GetLines(0, 5, 3, 16);
    EXPECT_EQ(cache.GetFillJobs(&count), nullptr);
    EXPECT_EQ(count, 0);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(rows[i][63], 15 + i);
    // A segment inside a cached row is served from it.
    EXPECT_EQ(cache.GetLine(4, 6, 8), rows[1] + 16);
    EXPECT_EQ(cache.GetFillJobs(&count), nullptr);

    // A wider request for a cached row reuses its line and fills it again.
    cache.SetPixelSize(4); // the same size keeps every line
    EXPECT_EQ(cache.lines.Count(), 3u);
    uint8_t* wide = cache.GetLine(0, 5, 100);
    jobs = cache.GetFillJobs(&count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(jobs[0]->buffer, wide);
    EXPECT_EQ(jobs[0]->width, 100);
    EXPECT_EQ(cache.lines.Count(), 3u);
    cache.ClearFillJobs();

    cache.SetPixelSize(8);
    EXPECT_EQ(cache.lines.Count(), 0u);
}

TEST(CustomScanLineCache, OneRequestNeverEvictsItsOwnRows)
{
    CustomScanLineCache cache(1, 3);
    int32_t count;
    // Lines, most recent first: row 9, row 6, row 5.
    cache.GetLine(0, 5, 4);
    cache.GetLine(0, 6, 4);
    cache.GetLine(0, 9, 4);
    cache.ClearFillJobs();
    // Rows 5 and 6 are hits at the back; row 7 must evict row 9, not one of them.
    uint8_t** rows = cache.GetLines(0, 5, 3, 4);
    ASSERT_NE(rows, nullptr);
    EXPECT_NE(rows[2], rows[0]);
    EXPECT_NE(rows[2], rows[1]);
    CustomScanLineCache::FillJob** jobs = cache.GetFillJobs(&count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(jobs[0]->y, 7);
    cache.ClearFillJobs();

    // A line reused before its fill job ran loses that job: the job would fill another row.
    CustomScanLineCache one(1, 1);
    one.GetLine(0, 1, 4);
    one.GetLine(0, 2, 4);
    jobs = one.GetFillJobs(&count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(jobs[0]->y, 2);
}
