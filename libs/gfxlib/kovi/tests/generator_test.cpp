#include "libs/gfxlib/kovi/externaltilegenerator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "libs/gfxlib/kovi/tests/kovitest.h"
#include "libs/gfxlib/renv/realesrgan.h"
#include "libs/gfxlib/zelimageaccessor.h"
#include "zel/zelimage.h"
#include "zel/zelthread.h"

using namespace kovitest;

namespace
{

// A stand-in for the network run that the test steers: it records the batches it is given,
// can be held until the test lets it go, reports progress tile by tile, and fills its output
// with a value (or fails).
struct FakeRunner
{
    std::atomic<int> calls{0};
    // Call i (from 0) is held, reporting tile after tile, until released exceeds i.
    std::atomic<int> released{1000};
    std::atomic<bool> running{false};
    std::atomic<bool> stoppedByCallback{false};
    std::atomic<int> stops{0};
    std::atomic<int> active{0};
    std::atomic<int> progressSteps{0};
    std::atomic<bool> fail{false};
    std::atomic<int> lastBatchWidth{0}, lastBatchHeight{0};
    ZelThreadLock lock{"FakeRunner"};
    std::unique_ptr<ZelImage> lastBatch;

    static FakeRunner* current;

    static bool Run(const Strings&, ZelImage* source, ZelImage* destination, void* target,
                    RealEsrganProgressCallback progress)
    {
        FakeRunner* r = current;
        const int call = r->calls++;
        r->lastBatchWidth = int(source->width);
        r->lastBatchHeight = int(source->height);
        {
            ZelLockGuard guard(r->lock);
            r->lastBatch.reset(ZelImage::New(int(source->width), int(source->height), source->format));
            for (uint32_t y = 0; y < source->height; y++)
                std::memcpy(r->lastBatch->Row(y), source->Row(y), size_t(source->width) * source->format.GetBytesPerPixel());
        }
        r->running = true;
        r->active++;
        // Tile after tile until let go; the callback may ask to stop at any tile.
        for (int step = 0; r->released.load() <= call || step < 1; step++)
        {
            r->progressSteps++;
            if (progress(target, 0.5f))
            {
                r->stoppedByCallback = true;
                r->stops++;
                r->active--;
                r->running = false;
                return false;
            }
            ZelThread::Sleep(2);
        }
        for (uint32_t y = 0; y < destination->height; y++)
            std::memset(destination->Row(y), 0x5A, size_t(destination->width) * destination->format.GetBytesPerPixel());
        r->active--;
        r->running = false;
        return !r->fail.load();
    }
};
FakeRunner* FakeRunner::current = nullptr;

template <class Done> bool WaitFor(Done done, int ms = 10000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done())
    {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Scale 4, step 64, overlap 64 (tile side 128): the smallest geometry the runner accepts.
constexpr int kS = 4, kB = 64, kO = 64, kT = kB + kO;

} // namespace

TEST(TileKey, NamesEveryPartOfTheSettings)
{
    EXPECT_EQ(MakeTileKey(4, 3, -1, 320, 80, 2, false), "4-3--1-320-80-2-p");
    EXPECT_EQ(MakeTileKey(2, 0, 7, 160, 40, 0, true), "2-0-7-160-40-0-s");
}

// A tile asked twice before it is ready is queued once; the second call gets an empty handle,
// and once stored the tile outlives a budget it exceeds until its first lookup.
TEST(TileGenerator, ATileAskedTwiceIsQueuedOnceAndKeptUntilFetched)
{
    FakeRunner runner;
    FakeRunner::current = &runner;
    runner.released = 0;
    auto src = RandomImage(40, 40, PixelFormat(kPixelBgr24), 1);
    ZelImageAccessor source(src.get(), kAccessRead);
    {
        ExternalTileGenerator gen(1, 1); // a budget of one byte: everything stored is over it
        gen.SetRunner(&FakeRunner::Run);
        ImageCacheHandle first = gen.RequestTile(kS, 1, 1, kB, kO, 0, false, &source, nullptr);
        EXPECT_TRUE(first.IsEmpty());
        ASSERT_TRUE(WaitFor([&] { return runner.running.load(); }));
        ImageCacheHandle second = gen.RequestTile(kS, 1, 1, kB, kO, 0, false, &source, nullptr);
        EXPECT_TRUE(second.IsEmpty());
        ExternalTileGenerator::QueueState q = gen.GetQueueState();
        EXPECT_EQ(q.queued, 1);
        EXPECT_EQ(q.requests + q.inProgress, 1);
        // Another tile is queued beside it.
        gen.RequestTile(kS, 2, 1, kB, kO, 0, false, &source, nullptr);
        EXPECT_EQ(gen.GetQueueState().queued, 2);
        runner.released = 1000;

        const std::string key = MakeTileKey(kS, 1, 1, kB, kO, 0, false);
        ASSERT_TRUE(WaitFor([&] { return gen.GetCache().Contains(MakeTileKey(kS, 2, 1, kB, kO, 0, false)); }));
        int32_t uses = 0;
        ASSERT_TRUE(gen.GetCache().Inspect(key, &uses, nullptr)) << "over budget, yet not evicted";
        EXPECT_EQ(uses, -1);
        EXPECT_EQ(runner.calls.load(), 2) << "one network run per queued request batch";
        {
            ImageCacheHandle tile = gen.RequestTile(kS, 1, 1, kB, kO, 0, false, &source, nullptr);
            ASSERT_FALSE(tile.IsEmpty());
            EXPECT_EQ(int(tile.GetImage()->width), kT);
            EXPECT_EQ(int(tile.GetImage()->height), kT);
            EXPECT_EQ(Pixel(*tile.GetImage(), 5, 5)[0], 0x5A);
            gen.GetCache().Inspect(key, &uses, nullptr);
            EXPECT_EQ(uses, 1);
        }
        // Released, it is the oldest idle entry: the next store over budget evicts it first.
        gen.RequestTile(kS, 2, 1, kB, kO, 0, false, &source, nullptr).Release();
        EXPECT_TRUE(gen.GetCache().Contains(key));
        // (The budget grew to the two unfetched tiles: one eviction makes room.)
        gen.GetCache().Store("other", ZelImage::New(4, 4, PixelFormat(kPixelBgr24)), false);
        EXPECT_FALSE(gen.GetCache().Contains(key));
        EXPECT_TRUE(gen.GetCache().Contains(MakeTileKey(kS, 2, 1, kB, kO, 0, false)));
    }
    FakeRunner::current = nullptr;
}

// With no workers the queues stay as the calls leave them: a change of the saving flag (or of
// any other setting) drops the queued work but not the cache; 'p' and 's' tiles have keys apart.
TEST(TileGenerator, ASettingsChangeClearsTheQueues)
{
    auto src = RandomImage(40, 40, PixelFormat(kPixelBgr24), 2);
    ZelImageAccessor source(src.get(), kAccessRead);
    ExternalTileGenerator gen(ExternalTileGenerator::kBudgetBytes, 0);
    gen.RequestTile(kS, 0, 0, kB, kO, 0, false, &source, nullptr);
    gen.PreloadTiles(kS, 1, 0, 2, 2, kB, kO, 0, false, &source, nullptr);
    ExternalTileGenerator::QueueState q = gen.GetQueueState();
    EXPECT_EQ(q.requests, 1);
    EXPECT_EQ(q.blocks, 1);
    EXPECT_EQ(q.pending, 4);
    EXPECT_EQ(q.queued, 2);
    // The same block again finds every tile known and queues nothing.
    gen.PreloadTiles(kS, 1, 0, 2, 2, kB, kO, 0, false, &source, nullptr);
    EXPECT_EQ(gen.GetQueueState().blocks, 1);

    gen.GetCache().Store(MakeTileKey(kS, 5, 5, kB, kO, 0, false), ZelImage::New(kT, kT, PixelFormat(kPixelBgr24)),
                         true);
    gen.RequestTile(kS, 0, 0, kB, kO, 0, true, &source, nullptr);
    q = gen.GetQueueState();
    EXPECT_EQ(q.requests, 1) << "only the saving request";
    EXPECT_EQ(q.blocks, 0);
    EXPECT_EQ(q.pending, 0);
    EXPECT_EQ(q.queued, 1);
    EXPECT_TRUE(gen.GetCache().Contains(MakeTileKey(kS, 5, 5, kB, kO, 0, false))) << "the cache is kept";
    EXPECT_TRUE(gen.RequestTile(kS, 5, 5, kB, kO, 0, true, &source, nullptr).IsEmpty())
        << "a preview tile does not serve a save";
    // Back to the preview: the preview tile is found again, the save's request dropped.
    EXPECT_FALSE(gen.RequestTile(kS, 5, 5, kB, kO, 0, false, &source, nullptr).IsEmpty());
    EXPECT_EQ(gen.GetQueueState().requests, 0);
    // Each other setting starts over as well.
    for (int which = 0; which < 4; which++)
    {
        gen.RequestTile(kS, 0, 0, kB, kO, 0, false, &source, nullptr);
        ASSERT_EQ(gen.GetQueueState().requests, 1);
        const int s = which == 0 ? 2 : kS, b = which == 1 ? 96 : kB, o = which == 2 ? 32 : kO, m = which == 3 ? 1 : 0;
        gen.RequestTile(s, 3, 0, b, o, m, false, &source, nullptr);
        q = gen.GetQueueState();
        EXPECT_EQ(q.requests, 1) << which;
        EXPECT_EQ(q.queued, 1) << which;
    }
}

// The crop of a tile has one step of margin on every side: the pixels one outside the source
// follow the accessor's edge mode, those further out are zero.
TEST(TileGenerator, CropPixelsBeyondTheFirstOutsideAreZero)
{
    FakeRunner runner;
    FakeRunner::current = &runner;
    const int w = 20, h = 12;
    auto src = RandomImage(w, h, PixelFormat(kPixelBgr24), 3);
    ZelImageAccessor source(src.get(), kAccessRead);
    source.edgeModeX = kEdgeMirror;
    source.edgeModeY = kEdgeWrap;
    {
        ExternalTileGenerator gen(ExternalTileGenerator::kBudgetBytes, 1);
        gen.SetRunner(&FakeRunner::Run);
        // Tile (0, 0): the crop starts at source (-16, -16) and is 48 pixels square.
        gen.RequestTile(kS, 0, 0, kB, kO, 0, false, &source, nullptr);
        ASSERT_TRUE(WaitFor([&] { return gen.GetCache().Contains(MakeTileKey(kS, 0, 0, kB, kO, 0, false)); }));
    }
    ZelLockGuard guard(runner.lock);
    const ZelImage& crop = *runner.lastBatch;
    ASSERT_EQ(int(crop.width), 48);
    ASSERT_EQ(int(crop.height), 48);
    const int ox = -16, oy = -16;
    int wrong = 0;
    for (int cy = 0; cy < 48; cy++)
        for (int cx = 0; cx < 48; cx++)
        {
            const int x = ox + cx, y = oy + cy;
            uint8_t expected[3] = {0, 0, 0};
            if (x >= -1 && x <= w && y >= -1 && y <= h)
            {
                const int fx = x < 0 ? 1 : x >= w ? w - 2 : x; // mirror
                const int fy = y < 0 ? h - 1 : y >= h ? 0 : y;  // wrap
                std::memcpy(expected, Pixel(*src, fx, fy), 3);
            }
            wrong += std::memcmp(expected, Pixel(crop, cx, cy), 3) != 0;
        }
    EXPECT_EQ(wrong, 0);
    FakeRunner::current = nullptr;
}

// Destroying the generator while its worker runs the network stops the runner at its next
// tile and joins the worker.
TEST(TileGenerator, DestructionStopsTheRunnerAndJoinsTheWorker)
{
    FakeRunner runner;
    FakeRunner::current = &runner;
    runner.released = 0;
    auto src = RandomImage(40, 40, PixelFormat(kPixelBgr24), 4);
    ZelImageAccessor source(src.get(), kAccessRead);
    auto* gen = new ExternalTileGenerator(ExternalTileGenerator::kBudgetBytes, 1);
    gen->SetRunner(&FakeRunner::Run);
    gen->RequestTile(kS, 0, 0, kB, kO, 0, false, &source, nullptr);
    gen->PreloadTiles(kS, 1, 0, 2, 1, kB, kO, 0, false, &source, nullptr);
    ASSERT_TRUE(WaitFor([&] { return runner.running.load(); }));
    const int stepsBefore = runner.progressSteps.load();
    delete gen; // returns only once the worker has ended
    EXPECT_TRUE(runner.stoppedByCallback.load());
    EXPECT_FALSE(runner.running.load());
    EXPECT_LE(runner.progressSteps.load() - stepsBefore, 3) << "stopped at the next tile";
    EXPECT_EQ(runner.calls.load(), 1) << "the queued block never ran";
    FakeRunner::current = nullptr;
}

// Each generator has its own stop: deleting a detached one (a released cache whose last
// holder finishes) stops its own runner, never the current generator's.
TEST(TileGenerator, DeletingOneGeneratorNeverStopsAnothersRunner)
{
    FakeRunner runner;
    FakeRunner::current = &runner;
    runner.released = 0;
    auto src = RandomImage(40, 40, PixelFormat(kPixelBgr24), 8);
    ZelImageAccessor source(src.get(), kAccessRead);
    ExternalTileGenerator::SetDefaultRunner(&FakeRunner::Run);
    ExternalTileGenerator* old = ExternalTileGenerator::Acquire(1);
    old->RequestTile(kS, 0, 0, kB, kO, 0, false, &source, nullptr);
    ASSERT_TRUE(WaitFor([&] { return runner.active.load() == 1; }));
    ExternalTileGenerator::ReleaseExternalScalerCache(); // detached: still held, still running
    EXPECT_EQ(ExternalTileGenerator::Current(), nullptr);
    ExternalTileGenerator* current = ExternalTileGenerator::Acquire(1);
    ASSERT_NE(current, old);
    current->RequestTile(kS, 0, 0, kB, kO, 0, true, &source, nullptr);
    ASSERT_TRUE(WaitFor([&] { return runner.active.load() == 2; }));
    ExternalTileGenerator::Release(old); // the last holder: the old generator goes
    EXPECT_EQ(runner.stops.load(), 1);
    EXPECT_EQ(runner.active.load(), 1) << "the current generator's runner goes on";
    runner.released = 1000;
    ASSERT_TRUE(WaitFor([&] { return current->GetCache().Contains(MakeTileKey(kS, 0, 0, kB, kO, 0, true)); }));
    EXPECT_EQ(runner.stops.load(), 1);
    ExternalTileGenerator::Release(current);
    EXPECT_EQ(ExternalTileGenerator::Current(), current) << "a release of a hold keeps the current generator";
    ExternalTileGenerator::ReleaseExternalScalerCache();
    ExternalTileGenerator::SetDefaultRunner(nullptr);
    FakeRunner::current = nullptr;
}

// Five uniform requests at step 320, scale 4: k = min(4096 / 960, 2) = 2, so four run as one
// 2 x 2 batch and one stays queued.
TEST(TileGenerator, UniformRequestsRunAsTheLargestSquareBatch)
{
    FakeRunner runner;
    FakeRunner::current = &runner;
    runner.released = 0;
    auto src = RandomImage(400, 100, PixelFormat(kPixelBgr24), 5);
    ZelImageAccessor source(src.get(), kAccessRead);
    ExternalTileGenerator gen(ExternalTileGenerator::kBudgetBytes, 1);
    gen.SetRunner(&FakeRunner::Run);
    // A first request keeps the worker busy while the five are queued behind it.
    gen.RequestTile(4, 10, 0, 320, 80, 0, false, &source, nullptr);
    ASSERT_TRUE(WaitFor([&] { return runner.running.load(); }));
    for (int c = 0; c < 5; c++)
        gen.RequestTile(4, c, 0, 320, 80, 0, false, &source, nullptr);
    EXPECT_EQ(gen.GetQueueState().requests, 5);
    runner.released = 1;
    ASSERT_TRUE(WaitFor([&] { return runner.calls.load() == 2 && runner.running.load(); }));
    ExternalTileGenerator::QueueState q = gen.GetQueueState();
    EXPECT_EQ(q.inProgress, 4);
    EXPECT_EQ(q.requests, 1);
    EXPECT_EQ(runner.lastBatchWidth.load(), 2 * 240);
    EXPECT_EQ(runner.lastBatchHeight.load(), 2 * 240);
    runner.released = 1000;
    ASSERT_TRUE(WaitFor([&] { return gen.GetCache().GetCount() == 6; }));
    EXPECT_EQ(runner.calls.load(), 3);
    FakeRunner::current = nullptr;
}

// The worker's real network run: each tile, single or from a block, is the enlargement of its
// own place in the source (a nearest 4x model), cut from the runner's output at pitch T.
TEST(TileGenerator, TilesAreTheEnlargementOfTheirPlace)
{
    OV_SKIP_NETWORK_UNDER_SANITIZERS();
    const int w = 40, h = 36;
    auto src = RandomImage(w, h, PixelFormat(kPixelBgr24), 6);
    ZelImageAccessor source(src.get(), kAccessRead);
    ExternalTileGenerator gen(ExternalTileGenerator::kBudgetBytes, 1);
    const int failuresBefore = ExternalTileGenerator::failures.load();
    gen.PreloadTiles(kS, 0, 1, 2, 1, kB, kO, kModelNearest4, false, &source, nullptr);
    gen.RequestTile(kS, 2, 0, kB, kO, kModelNearest4, false, &source, nullptr);
    struct Want
    {
        int c, r;
    };
    for (Want t : {Want{0, 1}, Want{1, 1}, Want{2, 0}})
    {
        ImageCacheHandle tile;
        ASSERT_TRUE(WaitFor([&] {
            tile = gen.RequestTile(kS, t.c, t.r, kB, kO, kModelNearest4, false, &source, nullptr);
            return !tile.IsEmpty();
        }, 60000));
        int wrong = 0, checked = 0;
        for (int Y = 0; Y < kT; Y++)
            for (int X = 0; X < kT; X++)
            {
                const int sx = (t.c * kB + X) / kS, sy = (t.r * kB + Y) / kS;
                if (sx >= w || sy >= h) continue;
                checked++;
                wrong += std::memcmp(Pixel(*src, sx, sy), Pixel(*tile.GetImage(), X, Y), 3) != 0;
            }
        EXPECT_GT(checked, 0);
        EXPECT_EQ(wrong, 0) << "tile " << t.c << "," << t.r;
    }
    EXPECT_EQ(ExternalTileGenerator::failures.load(), failuresBefore);
    EXPECT_FLOAT_EQ(gen.GetProgress(), 0.0f) << "queues emptied: counters reset, worker idle";
}

// A failed run (no such model scale: the runner refuses the archive's missing entries here by
// a fake) still delivers its tiles, zero-filled, and counts in the failures.
TEST(TileGenerator, AFailedRunDeliversZeroTilesAndCountsAFailure)
{
    FakeRunner runner;
    FakeRunner::current = &runner;
    runner.fail = true;
    auto src = RandomImage(40, 40, PixelFormat(kPixelBgr24), 7);
    ZelImageAccessor source(src.get(), kAccessRead);
    const int before = ExternalTileGenerator::failures.load();
    {
        ExternalTileGenerator gen(ExternalTileGenerator::kBudgetBytes, 1);
        gen.SetRunner(&FakeRunner::Run);
        ImageCacheHandle tile;
        ASSERT_TRUE(WaitFor([&] {
            tile = gen.RequestTile(kS, 1, 1, kB, kO, 0, false, &source, nullptr);
            return !tile.IsEmpty();
        }));
        EXPECT_EQ(Pixel(*tile.GetImage(), 64, 64)[1], 0);
    }
    EXPECT_EQ(ExternalTileGenerator::failures.load(), before + 1);
    ExternalTileGenerator::failures = before;
    FakeRunner::current = nullptr;
}
