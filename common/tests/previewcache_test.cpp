// The preview cache, its key and the sliding row window.

#include <gtest/gtest.h>

#include <cstring>

#include "common/previewcache.h"
#include "libs/gfxlib/zelimageaccessor.h"
#include "zel/zelimage.h"

namespace
{
constexpr int kGray8 = 10;

void Fill(ZelImage& img, uint8_t v)
{
    for (uint32_t y = 0; y < img.height; ++y)
        for (uint32_t x = 0; x < img.width; ++x)
            img.Row(y)[x] = v;
}

TEST(PreviewCache, KeepsElevenTilesMostRecentlyUsedFirst)
{
    ZelImage img(4, 3, PixelFormat(kGray8));
    ZelImageAccessor acc(&img, kAccessReadWrite);
    PreviewCache cache;
    for (uint32_t key = 1; key <= 11; ++key)
    {
        Fill(img, uint8_t(key));
        cache.Store(&acc, IntRect(0, 0, 4, 2), key);
    }
    EXPECT_EQ(cache.GetCount(), 11u);
    // Using tile 1 saves it; the twelfth store then drops tile 2.
    Fill(img, 0);
    EXPECT_EQ(cache.Lookup(&acc, IntPoint(0, 1), 1), 2);
    EXPECT_EQ(img.Row(0)[0], 0);
    EXPECT_EQ(img.Row(1)[3], 1);
    EXPECT_EQ(img.Row(2)[0], 1);
    cache.Store(&acc, IntRect(0, 0, 4, 3), 12);
    EXPECT_EQ(cache.GetCount(), 11u);
    EXPECT_EQ(cache.Lookup(&acc, IntPoint(0, 0), 2), 0);
    EXPECT_EQ(cache.Lookup(&acc, IntPoint(0, 0), 1), 2);
    EXPECT_EQ(cache.Lookup(&acc, IntPoint(0, 0), 12), 3);

    // The same key replaces the tile.
    Fill(img, 200);
    cache.Store(&acc, IntRect(1, 0, 2, 1), 1);
    Fill(img, 0);
    EXPECT_EQ(cache.Lookup(&acc, IntPoint(2, 2), 1), 1);
    EXPECT_EQ(img.Row(2)[1], 0);
    EXPECT_EQ(img.Row(2)[2], 200);
    EXPECT_EQ(img.Row(2)[3], 200);
    EXPECT_EQ(cache.GetCount(), 11u);

    // A tile that holds no rows is found but supplies nothing; rows never go past the image.
    cache.Store(&acc, IntRect(3, 0, 4, 4), 77);
    EXPECT_EQ(cache.Lookup(&acc, IntPoint(0, 0), 77), 0);
    cache.Store(&acc, IntRect(0, 0, 4, 3), 78);
    EXPECT_EQ(cache.Lookup(&acc, IntPoint(2, 1), 78), 2);
    cache.Store(&acc, IntRect(0, 0, 4, 0), 79);
    EXPECT_EQ(cache.Lookup(&acc, IntPoint(0, 0), 79), 0);
}

// A panning view stores tile after tile of one size, each taking over the pixels of the tile
// that goes: every tile still held answers its own rows, whatever sizes came between.
TEST(PreviewCache, TilesThatTakeOverPixelsKeepTheirOwnRows)
{
    ZelImage img(4, 3, PixelFormat(kGray8));
    ZelImageAccessor acc(&img, kAccessReadWrite);
    PreviewCache cache;
    const IntRect whole(0, 0, 4, 3), smaller(0, 0, 4, 2), outside(2, 0, 4, 3);
    auto shapeOf = [&](uint32_t key) { return key % 7 == 0 ? smaller : key % 13 == 0 ? outside : whole; };
    for (uint32_t key = 1; key <= 40; ++key)
    {
        Fill(img, uint8_t(key));
        cache.Store(&acc, shapeOf(key), key);
        // The same key again replaces its tile, here with rows of another value.
        if (key % 5 == 0)
        {
            Fill(img, uint8_t(key + 100));
            cache.Store(&acc, shapeOf(key), key);
        }
    }
    EXPECT_EQ(cache.GetCount(), 11u);
    for (uint32_t key = 30; key <= 40; ++key)
    {
        Fill(img, 0);
        const IntRect shape = shapeOf(key);
        const int32_t rows = cache.Lookup(&acc, IntPoint(0, 0), key);
        SCOPED_TRACE(key);
        if (shape == outside)
        {
            EXPECT_EQ(rows, 0);
            continue;
        }
        ASSERT_EQ(rows, shape.height);
        const uint8_t expected = uint8_t(key % 5 == 0 ? key + 100 : key);
        for (int32_t y = 0; y < rows; ++y)
            for (uint32_t x = 0; x < 4; ++x)
                EXPECT_EQ(img.Row(uint32_t(y))[x], expected);
    }
    EXPECT_EQ(cache.Lookup(&acc, IntPoint(0, 0), 29), 0);
}

TEST(PreviewCache, KeyChangesWithEveryInput)
{
    EXPECT_EQ(MixHashValue(0, 1), (1u << 11) + 666u);
    EXPECT_EQ(MixHashValue(0x80000000u, 0), (1u << 10) + 666u);
    const FloatRect sr(1.5f, 2, 100, 50);
    const IntRect dr(0, 0, 200, 100);
    const uint32_t base = ComputePreviewCacheKey(0x6c616e63, sr, dr, 5, 6);
    EXPECT_EQ(ComputePreviewCacheKey(0x6c616e63, sr, dr, 5, 6), base);
    EXPECT_NE(ComputePreviewCacheKey(0x62696375, sr, dr, 5, 6), base);
    EXPECT_NE(ComputePreviewCacheKey(0x6c616e63, FloatRect(2.5f, 2, 100, 50), dr, 5, 6), base);
    EXPECT_NE(ComputePreviewCacheKey(0x6c616e63, sr, IntRect(0, 1, 200, 100), 5, 6), base);
    EXPECT_NE(ComputePreviewCacheKey(0x6c616e63, sr, dr, 4, 6), base);
    EXPECT_NE(ComputePreviewCacheKey(0x6c616e63, sr, dr, 5, 7), base);
}

// A stored row goes in aligned 16-byte steps with the bytes before and after copied one by
// one: rows of every length from every start keep every byte, and nothing of the next row.
TEST(PreviewCache, StoredRowsOfAnyLengthAndStartKeepEveryByte)
{
    ZelImage source(96, 5, PixelFormat(kGray8));
    for (uint32_t y = 0; y < source.height; ++y)
        for (uint32_t x = 0; x < source.width; ++x)
            source.Row(y)[x] = uint8_t(x * 7 + y * 61 + 1);
    PreviewCache cache;
    uint32_t key = 1;
    for (int32_t width = 1; width <= 70; ++width)
        for (int32_t x = 0; x < 19; x += 3)
        {
            cache.Store(&source, IntRect(x, 1, width, 3), key);
            ZelImage back(width + 4, 4, PixelFormat(kGray8));
            Fill(back, 0xEE);
            ASSERT_EQ(cache.Lookup(&back, IntPoint(0, 0), key), 3) << width << " at " << x;
            for (int32_t r = 0; r < 3; ++r)
            {
                for (int32_t i = 0; i < width; ++i)
                    ASSERT_EQ(back.Row(r)[i], source.Row(1 + r)[x + i])
                        << width << " at " << x << " row " << r;
                ASSERT_EQ(back.Row(r)[width], 0xEE) << width << " at " << x << " row " << r;
            }
            ++key;
        }
}

// A tile stored row by row as a method hands its rows on is the tile a plain store of the same
// rows keeps: two caches, one fed each way with the same tiles (whole, partial, outside the
// image, left unfinished, the same key again, more than the cache holds), answer every key with
// the same rows, also after the blocks of dropped tiles have been passed on.
TEST(PreviewCache, RowByRowStoreKeepsWhatAPlainStoreKeeps)
{
    ZelImage img(6, 5, PixelFormat(kGray8));
    ZelImageAccessor acc(&img, kAccessReadWrite);
    PreviewCache plain, byRows;
    uint32_t noise = 7;
    auto next = [&](uint32_t n)
    {
        noise = noise * 1103515245u + 12345u;
        return (noise >> 16) % n;
    };
    const IntRect shapes[] = {IntRect(0, 0, 6, 5), IntRect(1, 1, 4, 3), IntRect(0, 2, 6, 3),
                              IntRect(4, 0, 4, 5)};
    for (int step = 0; step < 80; ++step)
    {
        const uint32_t key = 1 + next(16);
        const IntRect rect = shapes[next(4)];
        for (uint32_t y = 0; y < img.height; ++y)
            for (uint32_t x = 0; x < img.width; ++x)
                img.Row(y)[x] = uint8_t(step * 3 + y * 17 + x);
        // Rows as the method finishes them, in steps; then stored with all of them, some of
        // them, none, or never finished.
        const int32_t rows = int32_t(next(uint32_t(rect.height) + 1));
        const bool finished = next(5) != 0;
        {
            PreviewCache::RowStore store(byRows, &acc, rect, key);
            for (int32_t r = 0; r < rows; r += 1 + int32_t(next(3)))
                store.Add(r);
            if (finished) store.Finish(rows);
        }
        if (finished && rows > 0) plain.Store(&acc, IntRect(rect.x, rect.y, rect.width, rows), key);
        ASSERT_EQ(byRows.GetCount(), plain.GetCount()) << "step " << step;

        for (uint32_t k = 1; k <= 16; ++k)
        {
            ZelImage a(6, 5, PixelFormat(kGray8)), b(6, 5, PixelFormat(kGray8));
            Fill(a, 0xEE);
            Fill(b, 0xEE);
            ASSERT_EQ(byRows.Lookup(&b, IntPoint(0, 0), k), plain.Lookup(&a, IntPoint(0, 0), k))
                << "step " << step << " key " << k;
            for (uint32_t y = 0; y < a.height; ++y)
                ASSERT_EQ(std::memcmp(a.Row(y), b.Row(y), a.width), 0) << "step " << step << " key " << k;
        }
    }
}

} // namespace
