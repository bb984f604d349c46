// The preview's runner without a window: a tile of the destination rendered into an image in
// memory (a view into a larger buffer, rows at its stride) is the same area of the whole
// off-screen render, rows become visible to another thread only once they are written, and a
// tile once rendered comes from the preview cache. Also the navigator's thumbnail of a source.
// Runs under ThreadSanitizer: the render runs on a thread of its own, as on the navigator's.
#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "common/filter.h"
#include "common/jobs/resamplejobmain.h"
#include "common/jobs/tests/jobtestsupport.h"
#include "common/methodregistry.h"
#include "common/previewcache.h"
#include "src/resizers/oxnavsourceimage.h"
#include "src/resizers/previewresizer.h"
#include "src/resizers/tests/offscreenjob.h"
#include "zel/zelimage.h"
#include "zel/zelthread.h"

using namespace jobtest;

namespace
{

using resizerstest::OffscreenJob;

class PreviewRender : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(WriteBmp(temp.Path(L"photo.bmp"), kWidth, kHeight)); }

    void Configure(ResampleJobMain& doc, const wxString& options)
    {
        ASSERT_EQ(jobtest::Configure(doc, L"-i \"" + temp.Path(L"photo.bmp") + L"\" " + options + L" -o memory.bmp"),
                  0);
    }

    // The whole output of the document, off-screen.
    std::unique_ptr<ZelImage> RenderWhole(ResampleJobMain& doc)
    {
        int32_t w = 0, h = 0;
        doc.GetDestPixelSize(w, h);
        auto whole = std::make_unique<ZelImage>(w, h, PixelFormat(kPixelBgr24));
        OffscreenJob job;
        job.SetTargetImage(whole.get(), FloatRect(0, 0, float(kWidth), float(kHeight)), IntRect(0, 0, w, h));
        job.ResetProgress();
        job.Start(&doc, nullptr);
        EXPECT_EQ(job.GetOutcome(), JobOutcome::written) << S(job.GetOutcomeReason());
        return whole;
    }

    // The source rectangle of a destination area, as the navigator converts it.
    static FloatRect SourceArea(ResampleJobMain& doc, const IntRect& area)
    {
        int32_t w = 0, h = 0;
        doc.GetDestPixelSize(w, h);
        const IntPoint region = doc.GetImage().GetRegionSize();
        const float sx = float(region.x) / float(w), sy = float(region.y) / float(h);
        return FloatRect(float(area.x) * sx, float(area.y) * sy, float(area.width) * sx, float(area.height) * sy);
    }

    // The same area off-screen, into an image of its own.
    static std::unique_ptr<ZelImage> RenderArea(ResampleJobMain& doc, const IntRect& area)
    {
        auto image = std::make_unique<ZelImage>(area.width, area.height, PixelFormat(kPixelBgr24));
        OffscreenJob job;
        job.SetTargetImage(image.get(), SourceArea(doc, area), IntRect(0, 0, area.width, area.height));
        job.ResetProgress();
        job.Start(&doc, nullptr);
        EXPECT_EQ(job.GetOutcome(), JobOutcome::written) << S(job.GetOutcomeReason());
        return image;
    }

    static int DifferingRows(const ZelImage& tile, const ZelImage& whole, const IntRect& area, int rows)
    {
        const size_t bytes = size_t(area.width) * 3;
        int differing = 0;
        for (int y = 0; y < rows; ++y)
            differing += std::memcmp(tile.Row(y), whole.Row(area.y + y) + size_t(area.x) * 3, bytes) != 0;
        return differing;
    }

    static constexpr int kWidth = 160;
    static constexpr int kHeight = 120;
    TempFolder temp;
};

// A render thread of its own, as the navigator's.
class RenderThread : public ZelThread
{
public:
    RenderThread(PreviewResizer& r, FilterDoc& d) : ZelThread("imagenavigator"), runner(r), doc(d) {}
    void Run() override
    {
        runner.Start(&doc, nullptr);
        done.store(true, std::memory_order_release);
    }
    std::atomic<bool> done{false};

private:
    PreviewResizer& runner;
    FilterDoc& doc;
};

} // namespace

TEST_F(PreviewRender, ATileInAViewOfALargerBufferIsTheSameAreaOfTheWholeRender)
{
    // Without unsharp masking a tile is exactly its part of the whole output; the mask needs
    // the rows around it, so a sharpened tile is compared with the same area off-screen.
    const struct
    {
        const wchar_t* options;
        IntRect area;
        bool partOfWhole;
    } cases[] = {
        {L"-w 400% -m lanczos -s -nousm", IntRect(101, 77, 230, 150), true},
        {L"-w 50% -m lanczos -s -nousm", IntRect(13, 9, 50, 40), true},
        {L"-w 400% -m lanczos", IntRect(250, 200, 300, 170), false},
        {L"-w 250% -m lanczos", IntRect(0, 0, 120, 90), false},
        {L"-w 300% -m bicubic", IntRect(333, 250, 147, 110), false},
    };
    for (const auto& c : cases)
    {
        ResampleJobMain doc;
        Configure(doc, c.options);
        const std::unique_ptr<ZelImage> whole = c.partOfWhole ? RenderWhole(doc) : RenderArea(doc, c.area);
        const IntRect at = c.partOfWhole ? c.area : IntRect(0, 0, c.area.width, c.area.height);

        // The render view of the navigator: a corner of a wider and taller buffer.
        ZelImage buffer(c.area.width + 37, c.area.height + 11, PixelFormat(kPixelBgr24));
        std::memset(buffer.data, 0xA5, size_t(buffer.stride) * buffer.height);
        ZelImage view;
        view.AttachSubImage(buffer, 0, 0, c.area.width, c.area.height);
        auto* runner = new PreviewResizer(nullptr, nullptr);
        runner->SetRows(uint32_t(c.area.height));
        runner->SetTargetImage(&view, SourceArea(doc, c.area), IntRect(0, 0, c.area.width, c.area.height));
        runner->Start(&doc, nullptr);
        EXPECT_EQ(runner->GetOutcome(), JobOutcome::written) << S(c.options) << S(runner->GetOutcomeReason());
        EXPECT_EQ(runner->GetTargetRowsReady(), c.area.height) << S(c.options);
        runner->StopAndDelete();

        EXPECT_EQ(DifferingRows(view, *whole, at, c.area.height), 0) << S(c.options);
        // Nothing beyond the view's rows and columns is touched.
        bool outsideUntouched = true;
        for (uint32_t y = 0; y < buffer.height; ++y)
            for (uint32_t x = 0; x < buffer.width * 3; ++x)
                if ((y >= uint32_t(c.area.height) || x >= uint32_t(c.area.width) * 3) && buffer.Row(y)[x] != 0xA5)
                    outsideUntouched = false;
        EXPECT_TRUE(outsideUntouched) << S(c.options);
    }
}

TEST_F(PreviewRender, RowsPublishedDuringARenderOnItsThreadAreFinished)
{
    // Large enough that the render is still running while the rows are looked at; sharpened,
    // since the mask's own progress runs ahead of the rows it has handed on.
    ASSERT_TRUE(WriteBmp(temp.Path(L"photo.bmp"), 640, 480));
    ResampleJobMain doc;
    Configure(doc, L"-w 400% -m lanczos");
    const IntRect area(64, 48, 2400, 1700);
    const std::unique_ptr<ZelImage> reference = RenderArea(doc, area);
    const IntRect at(0, 0, area.width, area.height);
    ZelImage view(area.width, area.height, PixelFormat(kPixelBgr24));
    auto* runner = new PreviewResizer(nullptr, nullptr);
    runner->SetRows(uint32_t(area.height));
    runner->SetTargetImage(&view, SourceArea(doc, area), IntRect(0, 0, area.width, area.height));
    RenderThread thread(*runner, doc);
    thread.Start(1);
    int looks = 0, partialLooks = 0, faults = 0;
    while (!thread.done.load(std::memory_order_acquire))
    {
        const int32_t ready = runner->GetTargetRowsReady();
        if (ready > 0 && ready < area.height) ++partialLooks;
        faults += DifferingRows(view, *reference, at, ready);
        ++looks;
        ZelThread::Sleep(1);
    }
    thread.Stop(true);
    EXPECT_GT(looks, 0);
    EXPECT_EQ(faults, 0) << "rows counted as ready differed from the finished render (" << partialLooks
                         << " looks during the render)";
    EXPECT_EQ(runner->GetTargetRowsReady(), area.height);
    EXPECT_EQ(DifferingRows(view, *reference, at, area.height), 0);
    runner->StopAndDelete();
}

TEST_F(PreviewRender, TheSameTileAgainComesFromThePreviewCache)
{
    ResampleJobMain doc;
    Configure(doc, L"-w 300% -m lanczos");
    const IntRect area(40, 30, 200, 120);
    const FloatRect source = SourceArea(doc, area);
    ZelImage first(area.width, area.height, PixelFormat(kPixelBgr24));
    auto* runner = new PreviewResizer(nullptr, nullptr);
    runner->SetRows(uint32_t(area.height));
    runner->SetTargetImage(&first, source, IntRect(0, 0, area.width, area.height));
    runner->Start(&doc, nullptr);
    ASSERT_EQ(runner->GetOutcome(), JobOutcome::written);
    const uint32_t key = runner->GetPreviewCacheKey(doc.GetMethod(), source, IntRect(0, 0, area.width, area.height));
    runner->StopAndDelete();

    // The cache holds the whole tile under the job's key.
    ZelImage probe(area.width, area.height, PixelFormat(kPixelBgr24));
    ASSERT_EQ(GetPreviewCache()->Lookup(&probe, IntPoint(0, 0), key), area.height);
    EXPECT_EQ(std::memcmp(probe.data, first.data, size_t(first.stride) * first.height), 0);

    // A stored tile that no render could give shows that the second render is the cache's.
    ZelImage marked(area.width, area.height, PixelFormat(kPixelBgr24));
    std::memset(marked.data, 0x3C, size_t(marked.stride) * marked.height);
    GetPreviewCache()->Store(&marked, IntRect(0, 0, area.width, area.height), key);
    ZelImage second(area.width, area.height, PixelFormat(kPixelBgr24));
    runner = new PreviewResizer(nullptr, nullptr);
    runner->SetRows(uint32_t(area.height));
    runner->SetTargetImage(&second, source, IntRect(0, 0, area.width, area.height));
    runner->Start(&doc, nullptr);
    EXPECT_EQ(runner->GetOutcome(), JobOutcome::written);
    EXPECT_EQ(runner->GetTargetRowsReady(), area.height);
    runner->StopAndDelete();
    EXPECT_EQ(std::memcmp(second.data, marked.data, size_t(marked.stride) * marked.height), 0);
}

// The navigator may still be copying the first approximation into the view when the render
// thread starts: the job writes nothing into it, neither rendered rows nor rows from the preview
// cache, before the gate opens, and then the whole render.
TEST_F(PreviewRender, ATargetBehindAClosedGateIsWrittenOnlyOnceItOpens)
{
    ResampleJobMain doc;
    Configure(doc, L"-w 300% -m lanczos");
    const IntRect area(30, 20, 360, 240);
    const std::unique_ptr<ZelImage> reference = RenderArea(doc, area);
    const IntRect at(0, 0, area.width, area.height);
    const size_t bytes = size_t(area.width) * 3;
    // First a tile the cache does not hold, then the same tile again, which it does.
    for (const bool cached : {false, true})
    {
        ZelImage view(area.width, area.height, PixelFormat(kPixelBgr24));
        std::memset(view.data, 0x11, size_t(view.stride) * view.height);
        std::atomic<bool> open{false};
        auto* runner = new PreviewResizer(nullptr, nullptr);
        runner->SetRows(uint32_t(area.height));
        runner->SetTargetImage(&view, SourceArea(doc, area), IntRect(0, 0, area.width, area.height));
        runner->SetTargetGate(&open);
        RenderThread thread(*runner, doc);
        thread.Start(1);
        bool untouched = true;
        for (int look = 0; look < 5; ++look)
        {
            ZelThread::Sleep(20);
            untouched = untouched && runner->GetTargetRowsReady() == 0 && !thread.done.load();
            for (uint32_t y = 0; y < view.height; ++y)
                for (size_t x = 0; x < bytes; ++x)
                    untouched = untouched && view.Row(y)[x] == 0x11;
        }
        EXPECT_TRUE(untouched) << (cached ? "cached" : "rendered");
        // The approximation, as the navigator draws it while the gate is closed.
        std::memset(view.data, 0x22, size_t(view.stride) * view.height);
        open.store(true, std::memory_order_release);
        while (!thread.done.load(std::memory_order_acquire))
            ZelThread::Sleep(1);
        thread.Stop(true);
        EXPECT_EQ(runner->GetOutcome(), JobOutcome::written) << S(runner->GetOutcomeReason());
        EXPECT_EQ(runner->GetTargetRowsReady(), area.height);
        EXPECT_EQ(DifferingRows(view, *reference, at, area.height), 0) << (cached ? "cached" : "rendered");
        const uint32_t key = runner->GetPreviewCacheKey(doc.GetMethod(), SourceArea(doc, area),
                                                        IntRect(0, 0, area.width, area.height));
        EXPECT_TRUE(GetPreviewCache()->Holds(key));
        runner->StopAndDelete();
    }
}

TEST_F(PreviewRender, ProgressReportsPassOnlyStepsOfMoreThan24Rows)
{
    // 240 rows: a step must exceed 0.1 of the tile; of the smaller steps every second passes.
    PreviewResizer* runner = new PreviewResizer(nullptr, nullptr);
    runner->SetRows(240);
    const struct
    {
        float progress;
        float shownTotal; // the last total passed on after this report
    } steps[] = {{0.01f, 0.01f}, {0.05f, 0.01f}, {0.08f, 0.08f}, {0.2f, 0.2f},
                 {0.25f, 0.2f},  {0.28f, 0.28f}, {0.29f, 0.28f}, {0.5f, 0.5f}};
    for (const auto& s : steps)
    {
        EXPECT_FALSE(runner->OnProgress(s.progress, s.progress));
        EXPECT_FLOAT_EQ(runner->GetLastTotalProgress(), s.shownTotal) << s.progress;
    }
    runner->StopAndDelete();
}

TEST_F(PreviewRender, NavigationThumbnailOfTheRegion)
{
    // Region sizes against the thumbnail: blitted unchanged, sampled to at most 1200 x 800
    // first, or a plain stretch when the thumbnail is larger than the region.
    const struct
    {
        int width, height;
        int thumbWidth, thumbHeight;
        int intermediateWidth, intermediateHeight; // 0: a plain stretch
        bool sampled;
    } cases[] = {
        {1200, 800, 150, 100, 1200, 800, false},
        {1201, 100, 120, 10, 1200, 100, true},
        {2000, 1500, 149, 100, 1200, 800, true},
        {100, 50, 300, 150, 0, 0, false},
    };
    for (const auto& c : cases)
    {
        const wxString path = temp.Path(wxString::Format(L"region%dx%d.bmp", c.width, c.height));
        ASSERT_TRUE(WriteBmp(path, c.width, c.height));
        ResampleJobMain doc;
        ASSERT_EQ(jobtest::Configure(doc, L"-i \"" + path + L"\" -w 200%"), 0);
        oxImage& image = doc.GetImage();
        oxNavSourceImage source(&image);
        ASSERT_TRUE(source.IsValid());
        ASSERT_TRUE(source.Open());
        ASSERT_EQ(source.GetWidth(), uint32_t(c.width));
        ASSERT_EQ(source.GetHeight(), uint32_t(c.height));

        ZelImage thumb(c.thumbWidth + 4, c.thumbHeight + 4, PixelFormat(kPixelBgr24));
        std::memset(thumb.data, 0, size_t(thumb.stride) * thumb.height);
        source.ScaleTo(thumb, 2, 2, c.thumbWidth, c.thumbHeight, 0);

        ZelImage expected(c.thumbWidth + 4, c.thumbHeight + 4, PixelFormat(kPixelBgr24));
        std::memset(expected.data, 0, size_t(expected.stride) * expected.height);
        if (c.intermediateWidth == 0)
            image.DrawScaled(FloatRect(0, 0, float(c.width), float(c.height)), expected, 2, 2, c.thumbWidth,
                             c.thumbHeight, 0);
        else
        {
            ZelImage intermediate(c.intermediateWidth, c.intermediateHeight, PixelFormat(kPixelBgr24));
            if (c.sampled)
                image.DrawScaled(FloatRect(0, 0, float(c.width), float(c.height)), intermediate, 0, 0,
                                 c.intermediateWidth, c.intermediateHeight, 0);
            else
            {
                // Unchanged: the decoded file itself.
                std::unique_ptr<ZelImage> file(LoadImage(path));
                ASSERT_TRUE(file);
                for (int y = 0; y < c.height; ++y)
                    for (int x = 0; x < c.width; ++x)
                        for (int k = 0; k < 3; ++k)
                            intermediate.Row(y)[3 * x + k] = PatternValue(x, y, k);
            }
            intermediate.ScaleTo(expected, 2, 2, c.thumbWidth, c.thumbHeight, 0);
        }
        EXPECT_EQ(std::memcmp(thumb.data, expected.data, size_t(thumb.stride) * thumb.height), 0)
            << c.width << " x " << c.height;
    }
}
