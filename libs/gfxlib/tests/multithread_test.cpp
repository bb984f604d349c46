/*
 * Checks the manager that splits a filter run over worker threads: parts must join into the same
 * bytes as a run on the calling thread, and rows must reach the destination from the top down.
 * RunThreaded makes one run with a fresh TestManager and RecordingDest and hands back the image,
 * the order of arrival and the instances used. GateFilter and AreaRecorder expose partitioning,
 * cancelling and stalls. Their switches are statics, since the manager makes the filters itself,
 * so a test sets them before Run and must put the gate and skip rows back afterwards.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "libs/gfxlib/downsampler.h"
#include "libs/gfxlib/dru_gaussblur.h"
#include "libs/gfxlib/filterfixexposure.h"
#include "libs/gfxlib/gfxscalerfilter.h"
#include "libs/gfxlib/multithreadgfxfilterhost.h"
#include "libs/gfxlib/multithreadgfxfiltermanager.h"
#include "libs/gfxlib/simplescaler.h"
#include "libs/gfxlib/tesselmax.h"
#include "libs/gfxlib/tests/filtertesthost.h"

namespace
{
// Hands out the accessors by input number, and null for a number outside the list. It owns none of
// them, so they must outlive the run.
class RunHost : public MultiThreadGfxFilterHost
{
public:
    std::vector<ImageAccessor*> sources;
    RunHost(MultiThreadGfxFilterManager* m, const char* description)
        : MultiThreadGfxFilterHost(m, description)
    {
    }
    ImageAccessor* GetSourceAccessor(int input, int) override
    {
        return input >= 0 && input < static_cast<int>(sources.size()) ? sources[static_cast<size_t>(input)]
                                                                      : nullptr;
    }
};

// Builds filters through a factory and records what the manager asks for, so tests can tell how a
// run was split and whether each filter was given back. It can also refuse one worker's start or
// ask for a cancel.
class TestManager : public MultiThreadGfxFilterManager
{
public:
    RunHost host;
    GfxFilterFactory factory;
    std::vector<int> instances; // CreateFilter runs on the calling thread only
    int destroyed = 0;
    // Index of the worker whose start is refused; -1 refuses none.
    int refuseStartOf = -1;
    std::function<bool()> cancel;

    TestManager(const std::string& description, GfxFilterFactory f)
        : host(this, description.c_str()), factory(f)
    {
    }

    MultiThreadGfxFilterHost* GetHost() override { return &host; }
    GfxFilter* CreateFilter(MultiThreadGfxFilterHost* h, int, int instance) override
    {
        instances.push_back(instance);
        return factory(h, instance);
    }
    FilterInfo* GetFilterInfo(int) override { return host.info; }
    void DestroyFilter(int, GfxFilter* f) override
    {
        destroyed++;
        delete f;
    }
    // An empty function means no cancel; it is tested first because calling an empty std::function
    // throws.
    bool IsCancelled() override { return cancel && cancel(); }
    void SetProgress(int, double) override {}
    // Returning without the base call leaves that worker's thread unstarted; the other workers
    // start as usual.
    int StartWorker(GfxFilterThread* thread, int priorityClass) override
    {
        // A refused start, as when the system has no thread left to give.
        if (thread->index == refuseStartOf) return 1;
        return MultiThreadGfxFilterManager::StartWorker(thread, priorityClass);
    }
};

// A destination that records the order in which rows arrive.
class RecordingDest : public ZelImageAccessor
{
public:
    std::vector<int32_t> rows;
    // Atomic because a cancel callback reads it while rows are still arriving; the plain vector is
    // looked at after Run has returned.
    std::atomic<int32_t> rowCount{0};
    explicit RecordingDest(ZelImage* image) : ZelImageAccessor(image, kAccessWrite) {}
    // Both buffer calls go past ZelImageAccessor to the ImageAccessor versions, so that rows
    // written through a buffer also pass WriteRowData and are recorded. They must stay a pair.
    uint8_t* GetWriteBuffer(int32_t x, int32_t y, int32_t width, GfxFilter* writer) override
    {
        return ImageAccessor::GetWriteBuffer(x, y, width, writer);
    }
    void FlushWriteBuffer(GfxFilter* writer) override { ImageAccessor::FlushWriteBuffer(writer); }
    void WriteRowData(int32_t x, int32_t y, int32_t count, const uint8_t* src, GfxFilter* writer) override
    {
        // Only y is noted, so a row delivered in two pieces would count twice and fail the order
        // check: parts side by side must be joined before they get here.
        rows.push_back(y);
        rowCount.fetch_add(1);
        ZelImageAccessor::WriteRowData(x, y, count, src, writer);
    }
};

// Repeatable noise: the fixed start value gives the same bytes for the same size and format, row
// padding included.
std::unique_ptr<ZelImage> Noise(int w, int h, int type)
{
    std::unique_ptr<ZelImage> image(new ZelImage(w, h, PixelFormat(type), 0));
    uint32_t v = 12345;
    for (int y = 0; y < h; y++)
        for (int64_t i = 0; i < image->stride; i++)
        {
            // Unsigned overflow wraps, as the generator needs. The byte comes from bits 16 to 23,
            // as the lowest bits of such a sequence repeat after short periods.
            v = v * 1103515245u + 12345u;
            image->data[y * image->stride + i] = static_cast<uint8_t>(v >> 16);
        }
    return image;
}

// What is left of a run after its manager is gone: the return value of Run in ok, lastResult in
// result, and the image, which the caller owns.
struct RunOutcome
{
    std::unique_ptr<ZelImage> image;
    std::vector<int32_t> rows;
    bool ok;
    int32_t result;
    std::vector<int> instances;
};

// One run of the filter over area of a dw x dh destination; setParams fills in the filter's
// parameters.
RunOutcome RunThreaded(const std::string& description, GfxFilterFactory factory, ZelImage& src, int dw,
                       int dh, const IntRect& area, int threads, uint32_t collectBytes,
                       const std::function<void(FilterParams*)>& setParams)
{
    TestManager m(description, factory);
    ZelImageAccessor source(&src, kAccessRead);
    m.host.sources = {&source};
    setParams(m.host.params);
    RunOutcome out;
    out.image.reset(new ZelImage(dw, dh, src.format, 0));
    // Bytes outside the area should keep this fill, so comparing whole images also catches a split
    // run that writes beyond an inner area.
    std::memset(out.image->data, 0xAB, static_cast<size_t>(out.image->stride) * dh);
    RecordingDest dest(out.image.get());
    m.SetThreadCount(threads);
    // Byte budget for finished rows waiting for their turn; some tests allow just a few rows'
    // worth to make workers wait.
    m.collectBytes = collectBytes;
    // A run may use fewer workers than asked for, but must leave the setting itself alone.
    const uint32_t before = m.threadCount;
    out.ok = m.Run(0, &dest, &area, true);
    EXPECT_EQ(m.threadCount, before);
    // Each created filter must have been destroyed by the time Run returns.
    EXPECT_EQ(m.destroyed, static_cast<int>(m.instances.size()));
    out.result = m.lastResult;
    out.rows = dest.rows;
    out.instances = m.instances;
    return out;
}

RunOutcome RunScaler(const std::string& description, GfxFilterFactory factory, ZelImage& src, int dw, int dh,
                     const IntRect& area, int threads, uint32_t collectBytes)
{
    // The whole source maps to the whole destination here; area only selects the part to produce,
    // without changing the scale.
    return RunThreaded(description, factory, src, dw, dh, area, threads, collectBytes,
                       [&](FilterParams* p)
                       { GfxScalerFilter::SetAreaParams(p, 0, 0, dw, dh, 0, 0, src.width, src.height); });
}

bool SameBytes(const ZelImage& a, const ZelImage& b)
{
    return a.height == b.height && a.stride == b.stride &&
           std::memcmp(a.data, b.data, static_cast<size_t>(a.stride) * a.height) == 0;
}

// Writes value y into every byte of row y; from gateRow on it first waits for the run's abort,
// as a row that is in progress when the cancel comes.
class GateFilter : public GfxFilter
{
public:
    // Shared by all instances, as the factory gives a test no hold on single filters. Rows from
    // this one on wait; a value above the image height keeps the gate open.
    static int32_t gateRow;
    static int32_t skipRow;
    void ProcessLine(int32_t x, int32_t y, int32_t width, ImageAccessor* dest) override
    {
        // No buffer is asked for, so the destination never hears of this row.
        if (y == skipRow) return;
        // The wait ends only with an abort, so a closed gate needs a run that gets cancelled. The
        // row is still written afterwards.
        if (y >= gateRow)
            while (!host->IsAborted())
                ZelThread::Sleep(1);
        uint8_t* out = dest->GetWriteBuffer(x, y, width, this);
        if (out)
            std::memset(out, y & 0xFF,
                        static_cast<size_t>(width) * dest->GetPixelFormat().GetBytesPerPixel());
        dest->FlushWriteBuffer(this);
    }
};
int32_t GateFilter::gateRow = 1 << 30;
int32_t GateFilter::skipRow = -1;
// Names follow \x01 and values follow \x02. The blank after \x02 also ends the escape; without it
// the 0 of 0xD100 would be taken as another hex digit.
const char* const kGateDescription = "\x01id\x02 0xD100\x01name\x02 Gate";

// Records the part every run starts with.
class AreaRecorder : public GateFilter
{
public:
    // Both pointers are borrowed from the running test and must be set before Run.
    static std::vector<IntRect>* seen;
    static ZelThreadLock* lock;
    void Prepare() override
    {
        // Workers may prepare at the same time, and push_back may move the vector's storage. The
        // order of the entries is therefore not fixed.
        ZelLockGuard guard(*lock);
        seen->push_back(area);
    }
};
std::vector<IntRect>* AreaRecorder::seen = nullptr;
ZelThreadLock* AreaRecorder::lock = nullptr;

// Demands consecutive rows: first 40 and count 150 accept just 40 to 189 in rising order. The
// ASSERTs leave only this helper, so the calling test goes on to its own clean-up.
void ExpectRowsInOrder(const std::vector<int32_t>& rows, int32_t first, size_t count)
{
    ASSERT_EQ(rows.size(), count);
    for (size_t i = 0; i < rows.size(); i++)
        ASSERT_EQ(rows[i], first + static_cast<int32_t>(i)) << "arrival " << i;
}
} // namespace

TEST(MultiThreadGfxFilterManager, ThreadedRunsMatchTheCallingThread)
{
    auto rgb48 = Noise(97, 61, kPixelRgb48);
    auto big = Noise(640, 480, kPixelRgb48);
    // Bytes in one destination row at 6 bytes a pixel: 301 pixels take 1806, so a 5-row window is
    // 9030 bytes.
    const uint32_t row301 = 301 * 6, row203 = 203 * 6;
    const struct
    {
        const char* name;
        const char* description;
        GfxFilterFactory factory;
        ZelImage* src;
        int dw, dh;
        IntRect area;
        uint32_t collectBytes;
    } cases[] = {
        // The simple scaler asks for blocks; a 5-row window makes it strips that wait.
        {"scaler blocks",
         SimpleScaler::kDescription,
         SimpleScaler::Create,
         rgb48.get(),
         301,
         207,
         {0, 0, 301, 207},
         0x2000000},
        {"scaler 5-row window",
         SimpleScaler::kDescription,
         SimpleScaler::Create,
         rgb48.get(),
         301,
         207,
         {0, 0, 301, 207},
         row301 * 5},
        {"scaler inner area",
         SimpleScaler::kDescription,
         SimpleScaler::Create,
         rgb48.get(),
         301,
         207,
         {13, 40, 250, 150},
         0x2000000},
        {"downsampler strips",
         DownSampler::kDescription,
         DownSampler::Create,
         big.get(),
         203,
         151,
         {0, 0, 203, 151},
         0x2000000},
        {"downsampler 1-row window",
         DownSampler::kDescription,
         DownSampler::Create,
         big.get(),
         203,
         151,
         {0, 0, 203, 151},
         row203},
    };
    for (const auto& c : cases)
    {
        RunOutcome reference =
            RunScaler(c.description, c.factory, *c.src, c.dw, c.dh, c.area, 1, c.collectBytes);
        ASSERT_TRUE(reference.ok) << c.name;
        // A run on the calling thread uses a single filter, created with instance number -1.
        ASSERT_EQ(reference.instances, std::vector<int>{-1}) << c.name;
        for (int n : {2, 3, 8})
        {
            RunOutcome run =
                RunScaler(c.description, c.factory, *c.src, c.dw, c.dh, c.area, n, c.collectBytes);
            EXPECT_TRUE(run.ok) << c.name << " on " << n;
            EXPECT_EQ(run.result, kGfxRunDone);
            EXPECT_TRUE(SameBytes(*run.image, *reference.image)) << c.name << " on " << n;
            // The order check starts from the area's first row: the inner area begins at row 40,
            // not 0.
            ExpectRowsInOrder(run.rows, c.area.y, static_cast<size_t>(c.area.height));
            EXPECT_LE(run.instances.size(), static_cast<size_t>(n));
            // At least two filters show that the work was really split; a silent fall back to one
            // would pass the byte comparison.
            EXPECT_GE(run.instances.size(), 2u) << c.name << " on " << n;
        }
    }
}

TEST(MultiThreadGfxFilterManager, ThreadedBlurMatchesTheCallingThread)
{
    // The blur is a graph of two passes: every worker runs its own graph, and the vertical
    // pass of each reads rows its own horizontal pass made from the shared source.
    auto rgb48 = Noise(157, 83, kPixelRgb48);
    auto rgb24 = Noise(130, 70, 22);
    const struct
    {
        const char* name;
        ZelImage* src;
        double radius;
        IntRect area;
        uint32_t windowRows; // 0: the default byte budget
    } cases[] = {
        {"16-bit radius 2.5", rgb48.get(), 2.5, {0, 0, 157, 83}, 0},
        {"16-bit radius 10", rgb48.get(), 10.0, {0, 0, 157, 83}, 0},
        {"16-bit inner area, 4-row window", rgb48.get(), 6.0, {11, 7, 120, 60}, 4},
        {"8-bit radius 10, 1-row window", rgb24.get(), 10.0, {0, 0, 130, 70}, 1},
        {"8-bit radius 60 over a narrow area", rgb24.get(), 60.0, {20, 3, 110, 64}, 0},
    };
    for (const auto& c : cases)
    {
        const int dw = static_cast<int>(c.src->width), dh = static_cast<int>(c.src->height);
        // The window is sized in rows of the area, not of the image: 120 pixels of 48 bits are 720
        // bytes, so four rows come to 2880.
        const uint32_t rowBytes = static_cast<uint32_t>(c.area.width * c.src->format.GetBytesPerPixel());
        const uint32_t collectBytes = c.windowRows ? c.windowRows * rowBytes : 0x2000000;
        auto setRadius = [&](FilterParams* p) { p->SetDouble(p->FindParam("Radius"), c.radius); };
        RunOutcome reference = RunThreaded(Dru_GaussBlur::kDescription, Dru_GaussBlur::Create, *c.src, dw, dh,
                                           c.area, 1, collectBytes, setRadius);
        ASSERT_TRUE(reference.ok) << c.name;
        ASSERT_EQ(reference.instances, std::vector<int>{-1}) << c.name;
        for (int n : {2, 3, 8})
        {
            RunOutcome run = RunThreaded(Dru_GaussBlur::kDescription, Dru_GaussBlur::Create, *c.src, dw, dh,
                                         c.area, n, collectBytes, setRadius);
            EXPECT_TRUE(run.ok) << c.name << " on " << n;
            EXPECT_EQ(run.result, kGfxRunDone) << c.name << " on " << n;
            EXPECT_TRUE(SameBytes(*run.image, *reference.image)) << c.name << " on " << n;
            ExpectRowsInOrder(run.rows, c.area.y, static_cast<size_t>(c.area.height));
            EXPECT_LE(run.instances.size(), static_cast<size_t>(n)) << c.name;
            EXPECT_GE(run.instances.size(), 2u) << c.name << " on " << n;
        }
    }
}

TEST(MultiThreadGfxFilterManager, ThreadedFixExposureMatchesTheCallingThread)
{
    // A graph with a fan-out (the source feeds both the brightness branch and the
    // overlay) and a blur inside: each worker's private graph must give the same rows.
    auto rgb48 = Noise(121, 77, kPixelRgb48);
    auto argb32 = Noise(240, 160, kPixelArgb32);
    const struct
    {
        const char* name;
        ZelImage* src;
        double brighten, darken, radius;
        IntRect area;
    } cases[] = {
        {"16-bit defaults", rgb48.get(), 50, 50, 21, {0, 0, 121, 77}},
        {"16-bit inner area", rgb48.get(), 90, 20, 4.5, {9, 5, 100, 60}},
        {"8-bit with alpha", argb32.get(), 30, 70, 8, {0, 0, 240, 160}},
    };
    for (const auto& c : cases)
    {
        const int dw = static_cast<int>(c.src->width), dh = static_cast<int>(c.src->height);
        auto set = [&](FilterParams* p)
        {
            p->SetDouble(p->FindParam("Brighten"), c.brighten);
            p->SetDouble(p->FindParam("Darken"), c.darken);
            p->SetDouble(p->FindParam("Radius"), c.radius);
        };
        RunOutcome reference = RunThreaded(FilterFixExposure::kDescription, FilterFixExposure::Create, *c.src,
                                           dw, dh, c.area, 1, 0x2000000, set);
        ASSERT_TRUE(reference.ok) << c.name;
        for (int n : {2, 5})
        {
            RunOutcome run = RunThreaded(FilterFixExposure::kDescription, FilterFixExposure::Create, *c.src,
                                         dw, dh, c.area, n, 0x2000000, set);
            EXPECT_TRUE(run.ok) << c.name << " on " << n;
            EXPECT_EQ(run.result, kGfxRunDone) << c.name << " on " << n;
            EXPECT_TRUE(SameBytes(*run.image, *reference.image)) << c.name << " on " << n;
            EXPECT_GE(run.instances.size(), 2u) << c.name << " on " << n;
        }
    }
}

TEST(MultiThreadGfxFilterManager, PartitionChoice)
{
    auto src = Noise(64, 64, kPixelRgb48);
    // Held as a string so that a further key can be appended to the description below.
    const std::string down = DownSampler::kDescription;
    // 120 x 100 splits into 2 strips only, so 8 workers become 2.
    RunOutcome split = RunScaler(down, DownSampler::Create, *src, 120, 100, {0, 0, 120, 100}, 8, 0x2000000);
    EXPECT_TRUE(split.ok);
    EXPECT_EQ(split.instances, (std::vector<int>{0, 1}));
    // Without threading the calling thread runs the one instance.
    RunOutcome alone = RunScaler(down + "\x01nothreading", DownSampler::Create, *src, 120, 100,
                                 {0, 0, 120, 100}, 8, 0x2000000);
    EXPECT_TRUE(alone.ok);
    EXPECT_EQ(alone.instances, std::vector<int>{-1});
    EXPECT_TRUE(SameBytes(*alone.image, *split.image));

    // Blocks for an overpartitioned filter: 100 window rows give 50-row bands over the
    // workers, 40 give 32-row bands over twice as many columns.
    const struct
    {
        uint32_t windowRows;
        int32_t blockHeight, columns;
    } blocks[] = {{100, 50, 4}, {40, 32, 8}};
    for (const auto& b : blocks)
    {
        std::vector<IntRect> seen;
        ZelThreadLock lock;
        // The statics point at locals of this pass, so each pass sets them anew before its run.
        AreaRecorder::seen = &seen;
        AreaRecorder::lock = &lock;
        GateFilter::gateRow = 1 << 30;
        // The budget is windowRows times one row of 400 pixels at 6 bytes: 240000 bytes for 100
        // rows and 96000 for 40.
        RunOutcome run =
            RunScaler(std::string(kGateDescription) + "\x01overpartition", CreateGfxFilter<AreaRecorder>,
                      *src, 400, 100, {0, 0, 400, 100}, 4, b.windowRows * 400 * 6);
        EXPECT_TRUE(run.ok);
        // Rounded up to count a short last band: 100 rows give 2 bands of 50, or 4 of up to 32.
        // With 4 and 8 columns that makes 8 and 32 parts.
        const int32_t bands = (100 + b.blockHeight - 1) / b.blockHeight;
        ASSERT_EQ(seen.size(), static_cast<size_t>(bands * b.columns)) << b.windowRows;
        for (const IntRect& r : seen)
        {
            EXPECT_EQ(r.width, 400 / b.columns);
            EXPECT_EQ(r.y % b.blockHeight, 0);
            // The last band takes what is left: with height 32 the one at row 96 has 4 rows.
            EXPECT_EQ(r.height, r.y + b.blockHeight <= 100 ? b.blockHeight : 100 - r.y);
        }
    }
}

TEST(MultiThreadGfxFilterManager, CancelStopsAfterTheRowsInProgress)
{
    // Every part reaches row 20 and waits there for the abort, so the rows written at the
    // cancel are exactly 0-19; at most row 20, which was in progress, may follow.
    auto src = Noise(8, 8, kPixelRgb48);
    for (int threads : {1, 4})
    {
        TestManager m(kGateDescription, CreateGfxFilter<GateFilter>);
        ZelImage image(400, 64, PixelFormat(kPixelRgb48), 0);
        RecordingDest dest(&image);
        GateFilter::gateRow = 20;
        // Counts arrived rows, so it turns true once rows 0 to 19 are all in the destination.
        m.cancel = [&] { return dest.rowCount.load() >= 20; };
        m.SetThreadCount(threads);
        IntRect area(0, 0, 400, 64);
        EXPECT_FALSE(m.Run(0, &dest, &area, false));
        EXPECT_EQ(m.lastResult, kGfxRunCancelled);
        ASSERT_GE(dest.rows.size(), 20u);
        ASSERT_LE(dest.rows.size(), 21u);
        ExpectRowsInOrder(dest.rows, 0, dest.rows.size());
        EXPECT_EQ(m.destroyed, static_cast<int>(m.instances.size()));
        // The gate has to open before the second run, which has no cancel to release waiting
        // workers.
        GateFilter::gateRow = 1 << 30;

        // The manager is ready for the next run.
        m.cancel = nullptr;
        dest.rows.clear();
        EXPECT_TRUE(m.Run(0, &dest, &area, false));
        ExpectRowsInOrder(dest.rows, 0, 64);
    }
}

TEST(MultiThreadGfxFilterManager, RefusedWorkerFailsTheRunCleanly)
{
    auto src = Noise(97, 61, kPixelRgb48);
    // Covers the first, a middle and the last of the four worker indexes.
    for (int refused : {0, 2, 3})
    {
        TestManager m(SimpleScaler::kDescription, SimpleScaler::Create);
        ZelImageAccessor source(src.get(), kAccessRead);
        m.host.sources = {&source};
        GfxScalerFilter::SetAreaParams(m.host.params, 0, 0, 400, 300, 0, 0, 97, 61);
        // A millisecond a row, so the workers that did start cannot finish the whole area
        // before the refused start ends the run, however the threads are scheduled.
        m.host.params->SetInt(m.host.params->FindParam("slow"), 1);
        ZelImage image(400, 300, PixelFormat(kPixelRgb48), 0);
        RecordingDest dest(&image);
        m.SetThreadCount(4);
        m.refuseStartOf = refused;
        IntRect area(0, 0, 400, 300);
        EXPECT_FALSE(m.Run(0, &dest, &area, true)) << refused;
        EXPECT_EQ(m.lastResult, kGfxRunStartFailed);
        EXPECT_EQ(m.failedStarts, 1);
        // All four filters are given back, including the one whose worker never started.
        EXPECT_EQ(m.destroyed, 4);
        EXPECT_LT(dest.rows.size(), 300u);
        // However many rows got through, they form an unbroken sequence from row 0.
        ExpectRowsInOrder(dest.rows, 0, dest.rows.size());

        m.refuseStartOf = -1;
        dest.rows.clear();
        EXPECT_TRUE(m.Run(0, &dest, &area, true));
        EXPECT_EQ(m.failedStarts, 0);
        ExpectRowsInOrder(dest.rows, 0, 300);
    }
}

TEST(MultiThreadGfxFilterManager, UnwrittenRowsFailTheRunInsteadOfHanging)
{
    // Row 5 is never written: with a full-height window the run ends incomplete; with a
    // 3-row window the writers below it wait for ever, and the run notices the stall.
    for (uint32_t windowRows : {64u, 3u})
    {
        TestManager m(kGateDescription, CreateGfxFilter<GateFilter>);
        ZelImage image(400, 64, PixelFormat(kPixelRgb48), 0);
        RecordingDest dest(&image);
        GateFilter::skipRow = 5;
        m.SetThreadCount(4);
        // One row is 2400 bytes, so the windows are 153600 and 7200 bytes.
        m.collectBytes = windowRows * 400 * 6;
        IntRect area(0, 0, 400, 64);
        EXPECT_FALSE(m.Run(0, &dest, &area, false));
        EXPECT_EQ(m.lastResult, kGfxRunIncomplete);
        // Row 5 holds back all later rows, even finished ones, so just 0 to 4 arrive.
        ExpectRowsInOrder(dest.rows, 0, 5);
        // Reset for later runs, which would otherwise lose row 5 as well.
        GateFilter::skipRow = -1;
    }
}

TEST(MultiThreadGfxFilterManager, ThreadedTesselMaxMatchesTheCallingThread)
{
    // Every worker builds its own chain with margins between the scalers; parts must join
    // into the same image whatever the split.
    auto rgb48 = Noise(90, 61, kPixelRgb48);
    const struct
    {
        const char* name;
        double factor, reduce, detail, grain;
    } cases[] = {
        {"x3: neural, XL", 3, 25, 0, 0},
        {"x1.6: neural, downsampler", 1.6, 100, 0, 0},
        {"x1.2 with detail and grain", 1.2, 0, 40, 30},
        {"x0.7: downsampler", 0.7, 25, 0, 0},
    };
    for (const auto& c : cases)
    {
        // Sizes are cut to whole pixels: factor 1.6 gives 144 x 97, the height coming from 97.6.
        const int dw = static_cast<int>(90 * c.factor), dh = static_cast<int>(61 * c.factor);
        auto set = [&](FilterParams* p)
        {
            GfxScalerFilter::SetAreaParams(p, 0, 0, dw, dh, 0, 0, 90, 61);
            p->SetDouble(p->FindParam("Reduce Artifacts"), c.reduce);
            p->SetDouble(p->FindParam("Enhance detail"), c.detail);
            p->SetDouble(p->FindParam("Film Grain"), c.grain);
        };
        const IntRect area(0, 0, dw, dh);
        RunOutcome reference =
            RunThreaded(TesselMax::kDescription, TesselMax::Create, *rgb48, dw, dh, area, 1, 0x2000000, set);
        ASSERT_TRUE(reference.ok) << c.name;
        RunOutcome run = RunThreaded(TesselMax::kDescription, TesselMax::Create, *rgb48, dw, dh, area, 4, 0x2000000, set);
        EXPECT_EQ(run.result, kGfxRunDone) << c.name;
        // Film grain has to match too, so it must not depend on which worker makes a row.
        EXPECT_TRUE(SameBytes(*run.image, *reference.image)) << c.name;
        // The reduced image is too small to be worth splitting.
        if (c.factor > 1)
        {
            EXPECT_GE(run.instances.size(), 2u) << c.name;
        }
    }
}
