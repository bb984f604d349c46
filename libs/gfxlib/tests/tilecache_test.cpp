#include <gtest/gtest.h>

#include <cstring>

#include "libs/gfxlib/cachefilter.h"
#include "libs/gfxlib/tests/graphtestfilters.h"
#include "libs/gfxlib/tilecacheregistry.h"

namespace
{
// Source -> probe -> tile cache -> result, on the calling thread.
struct CachedGraph
{
    TestHost host{"\x01id\x02 0x7100\x01name\x02 Cached"};
    ZelImageAccessor source;
    TestGraph graph{&host, -1};
    ProbeFilter* upstream;
    CacheFilter* cache;

    CachedGraph(ZelImage& src, const char* name, const char* tag, int sizePow2 = 4, bool prefill = false)
        : source(&src, kAccessRead)
    {
        host.sources = {&source};
        upstream = graph.Add<ProbeFilter>(ProbeFilter::kDescription, &ProbeFilter::Create);
        cache = graph.Add<CacheFilter>(CacheFilter::kDescription, &CacheFilter::Create);
        FilterParams* p = cache->host->params;
        p->SetText(p->FindParam("CacheName"), name);
        p->SetText(p->FindParam("CacheTag"), tag);
        p->SetInt(p->FindParam("SizePow2"), sizePow2);
        p->SetInt(p->FindParam("Prefill"), prefill);
        graph.wire = [this](TestGraph& g)
        {
            g.ConnectInput(0, upstream, 0);
            g.Connect(upstream, cache, 0);
            g.Connect(cache, &g, 0);
        };
    }
    void Run(ZelImage& dest, IntRect area)
    {
        ZelImageAccessor d(&dest, kAccessWrite);
        graph.Run(&d, area);
    }
};

struct MemoryLimit
{
    uint64_t saved = TileCacheRegistry::Instance().GetMemoryLimit();
    explicit MemoryLimit(uint64_t bytes) { TileCacheRegistry::Instance().SetMemoryLimit(bytes); }
    ~MemoryLimit() { TileCacheRegistry::Instance().SetMemoryLimit(saved); }
};
} // namespace

TEST(TileCache, SecondRunOverTheSameTagServesEveryRowFromTheTiles)
{
    for (bool prefill : {false, true})
    {
        const char* name = prefill ? "second-run-prefill" : "second-run";
        ZelImage src(70, 41, PixelFormat(22), 0);
        FillPattern(src, 3);
        const IntRect area(3, 2, 60, 37);
        for (int run = 0; run < 2; run++)
        {
            ZelImage dest(70, 41, PixelFormat(22), 0);
            CachedGraph g(src, name, "t", 4, prefill);
            g.Run(dest, area);
            EXPECT_TRUE(SamePixels(src, dest, area)) << "run " << run << " prefill " << prefill;
            EXPECT_EQ(g.upstream->starts, 1);
            EXPECT_EQ(g.upstream->stops, 1);
            EXPECT_EQ(g.upstream->rows, run == 0 ? area.height : 0)
                << "run " << run << " prefill " << prefill;
            // The upstream runs over whole tiles: 3 .. 62 widens to 0 .. 63.
            EXPECT_EQ(g.upstream->startedArea, IntRect(0, 2, 64, 37));
        }
        TileCacheRegistry::Instance().RemoveCache(name);
    }
}

TEST(TileCache, RowsOfAnAbortedRunAreComputedAgain)
{
    ZelImage src(32, 20, PixelFormat(22), 0), dest(32, 20, PixelFormat(22), 0);
    FillPattern(src, 5);
    {
        CachedGraph g(src, "aborted", "t");
        // Two abort tests per row (the graph's and the cache filter's): rows 0 and 1 pass,
        // the abort comes while row 2 is read.
        g.host.abortAfterChecks = 5;
        g.Run(dest, IntRect(0, 0, 32, 20));
        EXPECT_EQ(g.upstream->rows, 3);
    }
    CachedGraph again(src, "aborted", "t");
    again.Run(dest, IntRect(0, 0, 32, 20));
    EXPECT_EQ(again.upstream->rows, 18);
    EXPECT_TRUE(SamePixels(src, dest, IntRect(0, 0, 32, 20)));
    TileCacheRegistry::Instance().RemoveCache("aborted");
}

TEST(TileCache, TilesCoverTheRequestAndTheAutomaticLimitFollowsItsWidth)
{
    const struct
    {
        int32_t x, y, width;
        int32_t firstX, firstY, count, limit;
    } cases[] = {
        {-1, 0, 1, -64, 0, 1, 3},        // range -1..0: one column
        {0, -1, 64, 0, -64, 1, 6},       // range -1..64: two columns
        {100, 130, 100, 64, 128, 3, 15}, // range -1..200: five columns, -64 .. 192
    };
    TileCache cache(6, 0, 4, 4, "t", TileCacheRegistry::kDefaultMemoryLimit);
    std::vector<CacheTile*> list;
    for (const auto& c : cases)
    {
        cache.GetTiles(c.x, c.y, c.width, list);
        ASSERT_EQ(static_cast<int>(list.size()), c.count) << c.x;
        ASSERT_NE(list[0], nullptr);
        EXPECT_EQ(list[0]->x, c.firstX);
        EXPECT_EQ(list[0]->y, c.firstY);
        EXPECT_EQ(cache.GetTileLimit(), c.limit) << c.x;
        for (CacheTile* t : list)
            t->readers--;
    }
}

TEST(TileCacheRegistry, TagsGiveWayOldestFirstButNeverUnderARunningFilter)
{
    const char* name = "tags";
    TileCacheRegistry& reg = TileCacheRegistry::Instance();
    ZelImage src(40, 8, PixelFormat(22), 0), dest(40, 8, PixelFormat(22), 0);
    FillPattern(src, 9);

    // A run on tag "a" is left half done, holding its cache.
    CachedGraph running(src, name, "a");
    ZelImageAccessor d(&dest, kAccessWrite);
    IntRect area(0, 0, 40, 8);
    running.graph.Start(&area, 40, 8, &dest.format);
    for (int y = 0; y < 4; y++)
        running.graph.ProcessLine(0, y, 40, &d);
    TileCache* held = reg.FindCache(name, "a");
    ASSERT_NE(held, nullptr);

    // "b" is made, then "c" needs room: "a" is older but held, so "b" gives way and its
    // compatible cache is reused under the new tag.
    TileCache* b = reg.GetCache(name, 4, 0, 4, 4, "b");
    reg.ReleaseCache(b);
    TileCache* c = reg.GetCache(name, 4, 0, 4, 4, "c");
    EXPECT_EQ(c, b);
    EXPECT_TRUE(c->tag == "c");
    EXPECT_EQ(reg.FindCache(name, "a"), held);
    EXPECT_TRUE(held->tag == "a");
    reg.ReleaseCache(c);

    // Another pixel layout starts the name over; the held cache leaves the registry but
    // lives on under the run.
    TileCache* wide = reg.GetCache(name, 4, 0, 8, 4, "a");
    EXPECT_NE(wide, held);
    EXPECT_EQ(reg.TagCount(name), 1);
    reg.ReleaseCache(wide);
    for (int y = 4; y < 8; y++)
        running.graph.ProcessLine(0, y, 40, &d);
    running.graph.Stop();
    EXPECT_TRUE(SamePixels(src, dest, area));
    reg.RemoveCache(name);
}

TEST(TileCache, StaysWithinItsMemoryBoundAcrossPreviews)
{
    // Room for six 16 x 16 tiles of 32-bit pixels.
    MemoryLimit limit(6 * 16 * (16 * 4 + 1));
    ZelImage src(96, 96, PixelFormat(22), 0);
    FillPattern(src, 11);
    const IntRect previews[] = {
        {0, 0, 32, 32}, {40, 40, 40, 20}, {0, 50, 96, 46}, {10, 0, 30, 96}, {0, 0, 32, 32}};
    for (const IntRect& area : previews)
    {
        ZelImage dest(96, 96, PixelFormat(22), 0);
        CachedGraph g(src, "bounded", "t");
        g.Run(dest, area);
        EXPECT_TRUE(SamePixels(src, dest, area)) << area.x << "," << area.y;
        TileCache* cache = TileCacheRegistry::Instance().FindCache("bounded", "t");
        ASSERT_NE(cache, nullptr);
        EXPECT_LE(cache->TileCount(), 6);
        EXPECT_LE(cache->GetTileLimit(), 6);
    }
    TileCacheRegistry::Instance().RemoveCache("bounded");
}

TEST(TileCache, HeldTilesGoOnlyUnderTheMemoryBoundAndByTheClock)
{
    // Room for four 16 x 16 tiles of 32-bit pixels; each request covers one tile.
    TileCache cache(4, 4, 4, 4, "t", 4 * 16 * (16 * 4 + 1));
    ZelImage src(16, 64, PixelFormat(22), 0);
    FillPattern(src, 5);
    ZelImageAccessor source(&src, kAccessRead);
    std::vector<CacheTile*> list;
    TileCache::FillCounts held, loose;
    std::vector<uint8_t> row(16 * 4);
    auto rowIsRight = [&](int y)
    {
        cache.ReadTilesInto(&source, row.data(), 0, y, 16, nullptr, list, nullptr);
        return std::memcmp(row.data(), src.data + static_cast<int64_t>(y) * src.stride, row.size()) == 0;
    };

    // The tiles of rows 0 and 16 are held by a run; the one of row 32 is read uncounted.
    cache.ReadTilesInto(&source, row.data(), 0, 0, 16, nullptr, list, &held);
    CacheTile* first = list[0];
    cache.ReadTilesInto(&source, row.data(), 0, 16, 16, nullptr, list, &held);
    CacheTile* second = list[0];
    cache.ReadTilesInto(&source, row.data(), 0, 32, 16, nullptr, list, nullptr);
    CacheTile* third = list[0];
    ASSERT_EQ(cache.TileCount(), 3);

    // Full: the next tile takes over the one nobody holds, not a held one.
    cache.ReadTilesInto(&source, row.data(), 0, 48, 16, nullptr, list, &loose);
    EXPECT_EQ(list[0], third);
    EXPECT_EQ(third->y, 48);

    // Every tile held and the memory bound reached: the held tile unused the longest goes ...
    cache.GetTiles(0, 32, 16, list);
    EXPECT_EQ(list[0], first);
    list[0]->readers--;
    EXPECT_TRUE(rowIsRight(33));
    // ... and one used since the clock hand passed it gets another round.
    cache.GetTiles(0, 16, 16, list);
    EXPECT_EQ(list[0], second);
    list[0]->readers--;
    cache.GetTiles(0, 0, 16, list);
    EXPECT_EQ(list[0], third);
    list[0]->readers--;
    EXPECT_EQ(cache.TileCount(), 3);

    // The runs hand their counts back to the tiles wherever they are now; every row served
    // afterwards is the source's.
    cache.ReleaseFills(loose);
    cache.ReleaseFills(held);
    for (CacheTile* t : {first, second, third})
        EXPECT_EQ(t->fillCount.load(), 0);
    for (int y : {0, 5, 16, 31, 32, 47, 48, 63})
        EXPECT_TRUE(rowIsRight(y)) << y;
    EXPECT_EQ(cache.TileCount(), 3);
}
