#include "libs/service/zelimagecache.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zel/zelimage.h"

namespace
{

// 10x10 gray 8-bit images: 100 bytes (stride 10) each unless the row is padded.
ZelImage* Image(uint8_t value)
{
    ZelImage* image = ZelImage::New(10, 10, PixelFormat(kPixelGray8), 10);
    for (uint32_t y = 0; y < image->height; y++)
        for (uint32_t x = 0; x < image->width; x++)
            image->Row(y)[x] = value;
    return image;
}

int32_t UsesOf(ZelKeyedImageCache& cache, const std::string& key)
{
    int32_t uses = -99;
    cache.Inspect(key, &uses, nullptr);
    return uses;
}

} // namespace

TEST(ZelKeyedImageCache, LookupStampsAndHoldsAnEntry)
{
    ZelKeyedImageCache cache(1000, true);
    EXPECT_TRUE(cache.Lookup("missing").IsEmpty());
    EXPECT_EQ(cache.GetClock(), 0) << "a failed lookup does not move the clock";

    cache.Store("a", Image(7), true);
    EXPECT_EQ(UsesOf(cache, "a"), -1);
    EXPECT_EQ(cache.GetUsedBytes(), 100u);
    EXPECT_EQ(cache.GetClock(), 1);
    {
        ImageCacheHandle h = cache.Lookup("a");
        ASSERT_FALSE(h.IsEmpty());
        EXPECT_EQ(h.GetImage()->Row(3)[4], 7);
        EXPECT_EQ(UsesOf(cache, "a"), 1) << "unfetched becomes idle, then one hold";
        ImageCacheHandle second = cache.Lookup("a");
        EXPECT_EQ(UsesOf(cache, "a"), 2);
        int32_t stamp = -1;
        cache.Inspect("a", nullptr, &stamp);
        EXPECT_EQ(stamp, 2);
        ImageCacheHandle moved = std::move(second);
        EXPECT_EQ(UsesOf(cache, "a"), 2) << "a move passes the hold on";
    }
    EXPECT_EQ(UsesOf(cache, "a"), 0);
    EXPECT_TRUE(cache.Contains("a"));
    EXPECT_FALSE(cache.Contains("b"));
}

// The oldest idle entry goes first; held and unfetched ones never go, and when nothing can go
// the budget grows to what is used.
TEST(ZelKeyedImageCache, EvictsIdleEntriesInStampOrderAndGrowsWhenNoneIsIdle)
{
    ZelKeyedImageCache cache(300, true);
    for (const char* key : {"a", "b", "c"})
        cache.Store(key, Image(1), true);
    cache.Store("d", Image(2), true);
    EXPECT_EQ(cache.GetCount(), 4) << "unfetched tiles stay even over the budget";
    EXPECT_EQ(cache.GetBudget(), 400u);
    EXPECT_EQ(cache.GetUsedBytes(), 400u);

    // Fetch and let go of all four, then touch "a" again: "b" is now the oldest idle one.
    for (const char* key : {"a", "b", "c", "d"})
        cache.Lookup(key);
    cache.Lookup("a");
    ImageCacheHandle holdC = cache.Lookup("c");
    cache.Store("e", Image(3), false);
    EXPECT_FALSE(cache.Contains("b"));
    EXPECT_TRUE(cache.Contains("a"));
    EXPECT_EQ(cache.GetUsedBytes(), 400u);

    // Over budget again: "d" (stamp older than "a") goes; held "c" survives although older.
    cache.Store("f", Image(4), false);
    EXPECT_FALSE(cache.Contains("d"));
    EXPECT_TRUE(cache.Contains("c"));
    EXPECT_EQ(holdC.GetImage()->Row(0)[0], 1);
}

TEST(ZelKeyedImageCache, WithoutGrowthTheBudgetStays)
{
    ZelKeyedImageCache cache(150, false);
    cache.Store("a", Image(1), true);
    cache.Store("b", Image(1), true);
    EXPECT_EQ(cache.GetBudget(), 150u);
    EXPECT_EQ(cache.GetCount(), 2);
}

// A store under a key whose entry is held: the holder keeps reading the old pixels, the count
// holds the new entry only, and the old one is freed by its last release.
TEST(ZelKeyedImageCache, StoreUnderAHeldKeyDetachesTheOldEntry)
{
    ZelKeyedImageCache cache(10000, true);
    cache.Store("k", Image(5), true);
    ImageCacheHandle old = cache.Lookup("k");
    ImageCacheHandle old2 = cache.Lookup("k");
    cache.Store("k", Image(9), true);
    EXPECT_EQ(cache.GetUsedBytes(), 100u);
    EXPECT_EQ(cache.GetCount(), 1);
    EXPECT_EQ(UsesOf(cache, "k"), -1) << "the new entry is unfetched";
    EXPECT_EQ(old.GetImage()->Row(9)[9], 5);
    old.Release();
    EXPECT_EQ(old2.GetImage()->Row(0)[0], 5);
    old2.Release(); // frees the detached entry (the sanitizer runs check both ways)
    EXPECT_EQ(cache.Lookup("k").GetImage()->Row(0)[0], 9);

    // An idle old entry is freed at once.
    cache.Store("k", Image(11), false);
    EXPECT_EQ(cache.GetUsedBytes(), 100u);
    EXPECT_EQ(cache.Lookup("k").GetImage()->Row(0)[0], 11);
}

TEST(ZelKeyedImageCache, BytesCountHeightTimesStride)
{
    ZelKeyedImageCache cache(1u << 20, true);
    cache.Store("padded", ZelImage::New(10, 3, PixelFormat(kPixelGray8), 64), false);
    EXPECT_EQ(cache.GetUsedBytes(), 3u * 64u);
}
