#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>

#include "common/oximage.h"
#include "src/cache/cachedimage.h"
#include "src/cache/memcache.h"
#include "src/cache/tests/sourcetestfiles.h"
#include "zel/zelimage.h"
#include "zel/zelthread.h"

namespace
{

class Reader : public ZelThread
{
public:
    explicit Reader(std::function<void()> body) : ZelThread("sourcereader"), work(std::move(body)) {}
    void Run() override { work(); }

private:
    std::function<void()> work;
};

// Reads every row of the region and counts the pixels that differ from the expected ones.
int CountWrongPixels(oxImage& image, uint32_t (*expected)(int x, int y))
{
    const IntPoint size = image.GetRegionSize();
    int wrong = 0;
    for (int y = 0; y < size.y; ++y)
    {
        const uint8_t* line = image.GetLine(0, y, size.x);
        if (!line) return size.x * size.y;
        for (int x = 0; x < size.x; ++x)
        {
            uint32_t v;
            std::memcpy(&v, line + x * 4, 4);
            wrong += v != expected(x, y);
        }
    }
    return wrong;
}

// A: 16 x 12 turned once, displayed (x, y) = source (y, 11 - x).
uint32_t ExpectedA(int x, int y)
{
    return 0xFF000000u | PatternPixel(y, 11 - x);
}

// B: 10 x 14 mirrored, displayed (x, y) = source (9 - x, y), with another colour offset.
uint32_t PixelB(int x, int y)
{
    return PatternPixel(x, y) ^ 0x808080u;
}
uint32_t ExpectedB(int x, int y)
{
    return 0xFF000000u | PixelB(9 - x, y);
}

TEST(SourceImageThreads, ReadersOfDifferentSourcesDoNotDisturbEachOther)
{
    ZelThreadLock::EnableThreading();
    // The toolkit makes one of its internal mutexes in the first thread that starts and ends;
    // one thread started and joined first keeps that race out of what is tested here.
    {
        Reader warm([] {});
        ASSERT_EQ(warm.Start(), 0);
        ASSERT_TRUE(warm.Wait());
    }
    ResetImageCaches();
    // Only the last image stays decoded, so switching reads the file again each time.
    GetOpenedImageCache().SetMaxBytes(0);
    const std::string pathA = TempPath("ta.bmp"), pathB = TempPath("tb.bmp");
    ASSERT_TRUE(WriteBmp24(pathA, 16, 12, PatternPixel));
    ASSERT_TRUE(WriteBmp24(pathB, 10, 14, PixelB));
    oxImage a = oxImage::Create(pathA, ""), b = oxImage::Create(pathB, "");
    ASSERT_TRUE(a.IsValid() && b.IsValid());
    ASSERT_EQ(a.GetImageCache(), b.GetImageCache());
    a.GetTransform().Rotate(1, false);
    b.GetTransform().Rotate(0, true);

    std::atomic<int> wrongA{0}, wrongB{0}, failed{0}, wrongWorker{0};
    auto loop = [&failed](oxImage& own, std::atomic<int>& wrong, uint32_t (*expected)(int, int))
    {
        for (int i = 0; i < 60; ++i)
        {
            // Alternate formats so that the line cache is set up anew now and then.
            if (!own.PrepareRead(PixelFormat(i % 5 == 4 ? 21 : 22), false))
            {
                ++failed;
                continue;
            }
            if (i % 5 != 4) wrong += CountWrongPixels(own, expected);
        }
    };
    // Each reader works on its own copy, made here: copying an image while the main thread
    // draws from it would itself be a race.
    oxImage ownA(a), ownB(b);
    Reader readerA([&] { loop(ownA, wrongA, ExpectedA); });
    Reader readerB([&] { loop(ownB, wrongB, ExpectedB); });

    // A job thread prepares its copy; a worker thread then reads it without preparing.
    oxImage job(a);
    ASSERT_TRUE(job.PrepareRead(PixelFormat(22), false));
    Reader worker(
        [&]
        {
            for (int i = 0; i < 30; ++i)
                wrongWorker += CountWrongPixels(job, ExpectedA);
        });

    ASSERT_EQ(readerA.Start(), 0);
    ASSERT_EQ(readerB.Start(), 0);
    ASSERT_EQ(worker.Start(), 0);
    // The main thread draws meanwhile, like the views do.
    for (int i = 0; i < 30; ++i)
    {
        ZelImage dest(10, 14, PixelFormat(22));
        b.Draw(IntRect(0, 0, 10, 14), dest, 0, 0, 0);
        for (int y = 0; y < 14; ++y)
        {
            for (int x = 0; x < 10; ++x)
            {
                uint32_t v;
                std::memcpy(&v, dest.Row(y) + x * 4, 4);
                wrongB += v != ExpectedB(x, y);
            }
        }
    }
    EXPECT_TRUE(readerA.Wait());
    EXPECT_TRUE(readerB.Wait());
    EXPECT_TRUE(worker.Wait());
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(wrongA.load(), 0);
    EXPECT_EQ(wrongB.load(), 0);
    EXPECT_EQ(wrongWorker.load(), 0);
    ResetImageCaches();
    GetOpenedImageCache().SetMaxBytes(0x2A00000);
}

} // namespace
