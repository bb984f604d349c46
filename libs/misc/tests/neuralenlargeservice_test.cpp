// NeuralEnlargeService against the direct filter: the network service runs its evaluations on
// stand-in device networks (the built-in network evaluated on float inputs, batch by batch),
// so batching, the in-flight limit and failed batches can be set up at will; the Tessel Max
// graph then runs it over a real PoCL network from a stored device record.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "libs/gfxlib/filterhost.h"
#include "libs/gfxlib/filterparams.h"
#include "libs/gfxlib/gfxscalerfilter.h"
#include "libs/gfxlib/imageaccessor.h"
#include "libs/gfxlib/multithreadgfxfilterhost.h"
#include "libs/gfxlib/multithreadgfxfiltermanager.h"
#include "libs/gfxlib/neuralstages.h"
#include "libs/gfxlib/tesselmax.h"
#include "libs/gfxlib/zelimageaccessor.h"
#include "libs/misc/neuralenlarge.h"
#include "libs/misc/neuralenlargeservice.h"
#include "libs/misc/neuralnetwork.h"
#include "libs/misc/neuralwindow.h"
#include "libs/misc/oclnetworkpool.h"
#include "libs/service/neuralnetworkoclservice.h"
#include "libs/settings/appinfo.h"
#include "libs/wxfuncs/openclloader.h"
#include "testsupport/tempfolder.h"
#include "testsupport/toolkitenvironment.h"
#include "zel/zelimage.h"

namespace
{
// Registration happens during static initialization, before main runs the tests. The variable
// exists to trigger that call; googletest takes ownership of the environment and deletes it.
[[maybe_unused]] auto* const wxEnv = ::testing::AddGlobalTestEnvironment(new testsupport::ToolkitEnvironment);

const int32_t* Blob()
{
    return reinterpret_cast<const int32_t*>(kBuiltinNetworkBlob);
}

// A device network stand-in: the built-in network on the processor, one batch at a time.
class BatchNetwork : public NeuralNetworkBase
{
public:
    // batch is the starting capacity and may exceed optimalBatch, because the clamp to optimal is
    // applied in SetBatchCapacity and not here. The ring test depends on that with 16 and 256.
    BatchNetwork(int32_t optimalBatch, int32_t batch) : optimal(optimalBatch), capacity(batch)
    {
        net.reset(DeserializeNetwork(Blob(), nullptr));
        buffer.resize(static_cast<size_t>(capacity) * kStride);
    }
    void Train(const double*, const double*) override {}
    const double* Run(const double* in) override { return net->Run(in); }
    const double* RunFloat(const float* in) override { return net->RunFloat(in); }
    int32_t GetBatchCapacity() override { return capacity; }
    int32_t GetMaxBatch() override { return optimal; }
    int32_t GetMinBatch() override { return 1; }
    // Input and output are the same memory: a successful RunBatch overwrites inputs with results,
    // so a caller must fill the rows again before the next batch.
    float* GetInputBuffer() override { return buffer.data(); }
    int32_t GetInputStride() override { return kStride; }
    float* GetOutputBuffer() override { return buffer.data(); }
    // Packing in place works because i runs upwards and row i is read before result i is stored.
    // Result i goes to index i, while the next unread row starts at (i + 1) x 64: result 70 lands
    // inside row 1, which was consumed long before.
    bool RunBatch() override
    {
        // Both counters advance before the failure check, so a test can see that a failing network
        // was really asked. items grows by the filled count, not the capacity, so a partly filled
        // batch adds just its real evaluations.
        batches++;
        items += count;
        // Failure leaves the buffer as it was, with inputs where a caller would look for results;
        // the return value is the sole sign that they must not be read.
        if (fail) return false;
        // Outputs are packed by output count over the inputs they came from, in order.
        for (int32_t i = 0; i < count; i++)
            buffer[static_cast<size_t>(i)] = static_cast<float>(net->RunFloat(&buffer[static_cast<size_t>(i) * kStride])[0]);
        return true;
    }
    void Init(int32_t, const int32_t*, int32_t, double, double) override {}
    int32_t Serialize(int32_t*) override { return 0; }
    void UploadWeights() override {}
    int32_t GetInputCount() override { return 49; }
    int32_t GetOutputCount() override { return 1; }
    // The request is recorded before the clamp and even when the capacity is fixed, so tests can
    // check what was asked for apart from what was granted. With optimal 4096 a request of 400 is
    // granted as is; with optimal 16 it would become 16. Resizing may move the buffer, so a
    // pointer from GetInputBuffer must be fetched again afterwards.
    void SetBatchCapacity(int32_t n) override
    {
        requested.push_back(n);
        if (!fixedCapacity)
        {
            capacity = n < 1 ? 1 : n > optimal ? optimal : n;
            buffer.resize(static_cast<size_t>(capacity) * kStride);
        }
    }
    // Clamped to 1..capacity, which keeps the rows RunBatch reads inside the buffer.
    void SetBatchCount(int32_t n) override { count = n < 1 ? 1 : n > capacity ? capacity : n; }

    // Rows are 64 floats apart although a network takes 49 inputs, so the last 15 floats of a row
    // are padding that callers have to skip.
    static constexpr int32_t kStride = 64;
    std::unique_ptr<NeuralNetwork> net;
    int32_t optimal, capacity, count = 1;
    bool fail = false;
    // When set, SetBatchCapacity still logs the request but leaves capacity and buffer alone,
    // which lets a test hold a batch size that the clamp would not allow.
    bool fixedCapacity = false;
    std::vector<int32_t> requested;
    std::vector<float> buffer;
    std::atomic<int64_t> batches{0}, items{0};
};

// Stands in for the process's pool: only the network list is read by the filter.
struct FakePool
{
    // Takes ownership of the raw pointers; a test may keep its own copy of one for as long as the
    // FakePool lives. An empty list is valid and gives a registered pool that counts zero
    // networks.
    explicit FakePool(std::vector<BatchNetwork*> nets)
    {
        pool.reset(new OCLNetworkPool(nullptr, Blob()));
        for (BatchNetwork* n : nets)
        {
            owned.emplace_back(n);
            pool->networks.Add(n);
        }
        // The count comes from the list itself, so it follows what was added above. Registration
        // comes last, once the list is complete.
        SetOCLNetworkPool(pool.get(), [](const OCLNetworkPool* p) { return static_cast<int32_t>(p->networks.Count()); });
    }
    ~FakePool()
    {
        // The list is emptied first because owned is declared after pool and is therefore
        // destroyed before it: without Clear the pool would be left holding pointers to deleted
        // networks during its own destruction.
        pool->networks.Clear();
        SetOCLNetworkPool(nullptr, nullptr);
    }
    std::unique_ptr<OCLNetworkPool> pool;
    std::vector<std::unique_ptr<BatchNetwork>> owned;
};

struct RunStats
{
    int64_t serviceJobs = 0, processorJobs = 0;
    // Index 0 is the first doubling and index 1 the second, which a 4x enlargement adds.
    int64_t passWindows[2] = {}, passJobs[2] = {};
    // One entry per destroyed filter instance, in order of destruction, which need not be the
    // order of creation.
    std::vector<int64_t> perInstanceJobs;
};

class Host : public MultiThreadGfxFilterHost
{
public:
    // Not owned. RunFilter points it at an accessor on its own stack, so it has to be set anew
    // before another run of the same manager.
    ImageAccessor* source = nullptr;
    Host(MultiThreadGfxFilterManager* m, const char* description) : MultiThreadGfxFilterHost(m, description) {}
    ImageAccessor* GetSourceAccessor(int input, int) override { return input == 0 ? source : nullptr; }
};

class Manager : public MultiThreadGfxFilterManager
{
public:
    explicit Manager(GfxFilterFactory f, const char* description) : host(this, description), factory(f) {}
    MultiThreadGfxFilterHost* GetHost() override { return &host; }
    GfxFilter* CreateFilter(MultiThreadGfxFilterHost* h, int, int instance) override { return factory(h, instance); }
    FilterInfo* GetFilterInfo(int) override { return host.info; }
    // The counters live in the filter and vanish with it, so they are added to stats here, just
    // before the delete. The totals are therefore complete only after the filters of a run have
    // been destroyed.
    void DestroyFilter(int, GfxFilter* f) override
    {
        // The factory pointer tells which class the filter has, which is what makes the
        // static_cast valid; a manager built for NeuralEnlarge skips this and keeps zero counts.
        if (factory == &NeuralEnlargeService::Create)
        {
            auto* s = static_cast<NeuralEnlargeService*>(f);
            stats.serviceJobs += s->serviceJobs;
            stats.processorJobs += s->processorJobs;
            for (int p = 0; p < 2; p++)
            {
                stats.passWindows[p] += s->passWindows[p];
                stats.passJobs[p] += s->passJobs[p];
            }
            stats.perInstanceJobs.push_back(s->serviceJobs);
        }
        delete f;
    }
    bool IsCancelled() override { return false; }
    void SetProgress(int, double) override {}

    Host host;
    GfxFilterFactory factory;
    RunStats stats;
};

// The picture is the same on every call because the seed is fixed, so separate runs can be
// compared. It mixes smooth waves, hard-edged diagonal stripes and noise, and expects a format
// with 16-bit samples, since n is bytes per pixel halved.
std::unique_ptr<ZelImage> TestImage(int w, int h, const PixelFormat& format)
{
    auto img = std::make_unique<ZelImage>(w, h, format, 0);
    const int n = format.GetBytesPerPixel() / 2;
    uint32_t seed = 777;
    for (int y = 0; y < h; y++)
    {
        uint16_t* row = reinterpret_cast<uint16_t*>(img->data + static_cast<int64_t>(y) * img->stride);
        for (int x = 0; x < w; x++)
            for (int c = 0; c < n; c++)
            {
                seed = seed * 1664525u + 1013904223u;
                double v = 30000 + 18000 * std::sin(0.6 * x + 1.1 * c) * std::cos(0.35 * y - c);
                if ((x + 3 * y + c) % 11 < 3) v = (x * 9 + c * 5000) % 65536;
                // Flat patches as well: windows whose range is zero go through the network too.
                if (x < 12 && y < 12) v = 20000 + 1000 * c;
                // The top 11 bits of the seed give 0..2047, so the noise is -1024..1023. The clamp
                // below is needed: a stripe sample at x = 20, c = 0 is 180 before noise and can
                // drop to -844, which would wrap to a bright value when cast.
                v += static_cast<double>(seed >> 21) - 1024;
                row[x * n + c] = static_cast<uint16_t>(v < 0 ? 0 : v > 65535 ? 65535 : v);
            }
    }
    return img;
}

// Shared by the direct and the service runs, so that geometry, source and cleared destination
// match and just the filter behind the manager differs. A failed run is reported but the picture
// is still returned.
std::unique_ptr<ZelImage> RunFilter(Manager& m, const ZelImage& src, int dw, int dh, int threads)
{
    // The accessor takes a non-const image; the cast goes with read access, and the source is
    // meant to stay unchanged for later runs on it.
    ZelImageAccessor source(const_cast<ZelImage*>(&src), kAccessRead);
    m.host.source = &source;
    GfxScalerFilter::SetAreaParams(m.host.params, 0, 0, dw, dh, 0, 0, src.width, src.height);
    auto dest = std::make_unique<ZelImage>(dw, dh, src.format, 0);
    // Clearing makes a sample that the filter never wrote compare as 0, rather than as whatever
    // the memory held.
    std::memset(dest->data, 0, static_cast<size_t>(dest->stride) * dest->height);
    ZelImageAccessor d(dest.get(), kAccessWrite);
    m.SetThreadCount(threads);
    const IntRect area(0, 0, dw, dh);
    EXPECT_TRUE(m.Run(0, &d, &area, true));
    return dest;
}

std::unique_ptr<ZelImage> Direct(const ZelImage& src, int dw, int dh)
{
    Manager m(&NeuralEnlarge::Create, NeuralEnlarge::kDescription);
    return RunFilter(m, src, dw, dh, 4);
}

// Largest difference of any sample over the whole picture.
int MaxDifference(const ZelImage& a, const ZelImage& b)
{
    int worst = 0;
    const int n = a.format.GetBytesPerPixel() / 2;
    for (uint32_t y = 0; y < a.height; y++)
    {
        const uint16_t* ra = reinterpret_cast<const uint16_t*>(a.data + static_cast<int64_t>(y) * a.stride);
        const uint16_t* rb = reinterpret_cast<const uint16_t*>(b.data + static_cast<int64_t>(y) * b.stride);
        for (int64_t i = 0; i < static_cast<int64_t>(a.width) * n; i++)
            worst = std::max(worst, std::abs(ra[i] - rb[i]));
    }
    return worst;
}

// Compares row by row over the pixel bytes, so padding at the end of a stride cannot make equal
// pictures differ.
bool Identical(const ZelImage& a, const ZelImage& b)
{
    for (uint32_t y = 0; y < a.height; y++)
        if (std::memcmp(a.data + static_cast<int64_t>(y) * a.stride, b.data + static_cast<int64_t>(y) * b.stride,
                        static_cast<size_t>(a.width) * a.format.GetBytesPerPixel()) != 0)
            return false;
    return true;
}

// The using-declaration makes EvaluateWindows callable from a test, so single windows can be
// evaluated without a host, a source or a run.
struct Probe : NeuralEnlargeService
{
    using NeuralEnlargeService::EvaluateWindows;
};
} // namespace

TEST(NeuralEnlargeService, DescriptionAndStages)
{
    // The literal is broken after the last \x02 for a reason: a hex escape takes in every hex
    // digit that follows, so joined to "double" it would also swallow the d.
    EXPECT_STREQ(NeuralEnlargeService::kDescription,
                 "\x01id\x02 0xA010\x01name\x02 Adaptive Scaling\x01params\x02"
                 "double sourceX; min=0; max=-1; double sourceY; min=0; max=-1; "
                 "double sourceWidth; min=0; max=-1; double sourceHeight; min=0; max=-1; "
                 "int destX; min=0; max=-1; int destY; min=0; max=-1; "
                 "int destWidth; min=0; max=-1; int destHeight; min=0; max=-1;");
    RegisterNeuralFilters();
    EXPECT_EQ(GetNeuralEnlargeServiceStage().factory, &NeuralEnlargeService::Create);
    EXPECT_STREQ(GetNeuralEnlargeServiceStage().description, NeuralEnlargeService::kDescription);
    EXPECT_EQ(GetNeuralEnlargeStage().factory, &NeuralEnlarge::Create);
}

// Through the service (two stand-in networks, four filter threads) the pictures equal the
// direct filter's within 4 of 65535, with the processor fallback (no network in the pool)
// giving the same.
TEST(NeuralEnlargeService, EqualsTheDirectFilterWithinFour)
{
    struct Case
    {
        const char* what;
        PixelFormat format;
        int factor;
        // Zero registers an empty pool, which sends the evaluations to the processor and turns the
        // counter checks below around.
        int networks;
    };
    const Case cases[] = {
        {"RGB 2x", PixelFormat(kPixelRgb48), 2, 2},  {"RGB 4x", PixelFormat(kPixelRgb48), 4, 2},
        {"gray 2x", PixelFormat(kPixelGray16), 2, 2}, {"gray 4x", PixelFormat(kPixelGray16), 4, 1},
        {"CMYK 2x", PixelFormat(kPixelCmyk64), 2, 1}, {"CMYK 4x", PixelFormat(kPixelCmyk64), 4, 2},
        {"RGB 2x on the processor", PixelFormat(kPixelRgb48), 2, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto src = TestImage(40, 30, c.format);
        const int dw = 40 * c.factor, dh = 30 * c.factor;
        auto direct = Direct(*src, dw, dh);
        std::vector<BatchNetwork*> nets;
        for (int i = 0; i < c.networks; i++)
            nets.push_back(new BatchNetwork(1024, 1024));
        // Declared before the manager, so it is destroyed after it and the networks outlive the
        // filters that use them.
        FakePool pool(nets);
        Manager m(&NeuralEnlargeService::Create, NeuralEnlargeService::kDescription);
        auto viaService = RunFilter(m, *src, dw, dh, 4);
        EXPECT_LE(MaxDifference(*direct, *viaService), 4);
        EXPECT_EQ(NeuralEnlargeService::CurrentService(), nullptr); // the last Finish deleted it
        if (c.networks > 0)
        {
            EXPECT_GT(m.stats.serviceJobs, 0);
            EXPECT_EQ(m.stats.processorJobs, 0);
        }
        else
            EXPECT_GT(m.stats.processorJobs, 0);
    }
}

// A window yields four values. The first pass adds two evaluations for each, hence 8; the second
// uses one for each, hence 4. A 2x enlargement is the first pass alone, so its second counters
// must stay 0.
TEST(NeuralEnlargeService, EightEvaluationsPerWindowInTheFirstPassAndFourInTheSecond)
{
    auto src = TestImage(24, 20, PixelFormat(kPixelGray16));
    FakePool pool({new BatchNetwork(512, 512)});
    Manager two(&NeuralEnlargeService::Create, NeuralEnlargeService::kDescription);
    RunFilter(two, *src, 48, 40, 2);
    EXPECT_GT(two.stats.passWindows[0], 0);
    EXPECT_EQ(two.stats.passJobs[0], 8 * two.stats.passWindows[0]);
    EXPECT_EQ(two.stats.passWindows[1], 0);
    Manager four(&NeuralEnlargeService::Create, NeuralEnlargeService::kDescription);
    RunFilter(four, *src, 96, 80, 2);
    EXPECT_GT(four.stats.passWindows[1], 0);
    EXPECT_EQ(four.stats.passJobs[0], 8 * four.stats.passWindows[0]);
    EXPECT_EQ(four.stats.passJobs[1], 4 * four.stats.passWindows[1]);
    EXPECT_EQ(four.stats.serviceJobs, four.stats.passJobs[0] + four.stats.passJobs[1]);
    // Both runs used this one network, so its item count must equal their jobs together: an
    // evaluation lost, repeated or padded into a batch would break the sum.
    EXPECT_EQ(pool.owned[0]->items.load(), four.stats.serviceJobs + two.stats.serviceJobs);
}

TEST(NeuralEnlargeService, TwoThreadsBothSubmitAndCollectTheirOwnResults)
{
    auto src = TestImage(64, 48, PixelFormat(kPixelRgb48));
    FakePool pool({new BatchNetwork(4096, 4096)});
    Manager m(&NeuralEnlargeService::Create, NeuralEnlargeService::kDescription);
    auto out = RunFilter(m, *src, 128, 96, 2);
    // Fatal on purpose, because the next lines index both entries.
    ASSERT_EQ(m.stats.perInstanceJobs.size(), 2u);
    EXPECT_GT(m.stats.perInstanceJobs[0], 0);
    EXPECT_GT(m.stats.perInstanceJobs[1], 0);
    EXPECT_LE(MaxDifference(*Direct(*src, 128, 96), *out), 4);
}

// A source width of 100 leads to a request of 400. Three filter threads share the service, yet
// each network must be asked exactly once. The optimal batch of 4096 lies well above 400, so the
// clamp cannot hide a wrong request.
TEST(NeuralEnlargeService, TheFirstUsersSourceWidthSetsEveryNetworksBatch)
{
    auto src = TestImage(100, 10, PixelFormat(kPixelGray16));
    FakePool pool({new BatchNetwork(4096, 4096), new BatchNetwork(4096, 4096)});
    Manager m(&NeuralEnlargeService::Create, NeuralEnlargeService::kDescription);
    RunFilter(m, *src, 200, 20, 3);
    for (auto& n : pool.owned)
    {
        ASSERT_EQ(n->requested.size(), 1u);
        EXPECT_EQ(n->requested[0], 400);
        EXPECT_EQ(n->capacity, 400);
    }
}

// With the in-flight limit (ring - 2 x slots) below a worker's batch no batch can fill: the
// run completes only because a starved slot finishes and takes its results back.
TEST(NeuralEnlargeService, ARingSmallerThanTheBatchCompletes)
{
    auto src = TestImage(40, 24, PixelFormat(kPixelRgb48));
    // 32 - 2 x 4 = 24 jobs can be out at a time, against a batch of 256.
    auto* net = new BatchNetwork(16, 256); // ring 32, four slots: at most 24 jobs out
    // Must be set before the run: otherwise the service's capacity request would be clamped to 16,
    // a batch that 24 jobs can fill, and the starved case would not arise.
    net->fixedCapacity = true;
    FakePool pool({net});
    Manager m(&NeuralEnlargeService::Create, NeuralEnlargeService::kDescription);
    auto out = RunFilter(m, *src, 80, 48, 4);
    EXPECT_GT(m.stats.serviceJobs, 0);
    EXPECT_EQ(m.stats.processorJobs, 0);
    EXPECT_LE(MaxDifference(*Direct(*src, 80, 48), *out), 4);
}

TEST(NeuralEnlargeService, AFailedBatchGivesTheProcessorsValues)
{
    auto src = TestImage(40, 30, PixelFormat(kPixelRgb48));
    Manager onProcessor(&NeuralEnlargeService::Create, NeuralEnlargeService::kDescription);
    std::unique_ptr<ZelImage> reference;
    {
        FakePool empty({});
        reference = RunFilter(onProcessor, *src, 80, 60, 3);
    }
    auto* net = new BatchNetwork(1024, 1024);
    net->fail = true;
    FakePool pool({net});
    // The failing network writes garbage into its buffer: nothing of it may reach the picture.
    std::fill(net->buffer.begin(), net->buffer.end(), 0.75f);
    Manager m(&NeuralEnlargeService::Create, NeuralEnlargeService::kDescription);
    auto out = RunFilter(m, *src, 80, 60, 3);
    EXPECT_GT(net->batches.load(), 0);
    // Equality means that each job handed to the service was worked out again on the processor,
    // with none taken from a failed batch. The comparison below can then be exact instead of
    // within 4, as both pictures hold processor results.
    EXPECT_EQ(m.stats.processorJobs, m.stats.serviceJobs);
    EXPECT_TRUE(Identical(*reference, *out));
}

// A window of range <= 1e-5 goes through the network with every input at E (no shortcut), and
// its value is min + (o x s - 1) x range / F with F = 1/pi.
TEST(NeuralEnlargeService, AFlatWindowUsesTheValueFormula)
{
    std::unique_ptr<NeuralNetwork> net(DeserializeNetwork(Blob(), nullptr));
    struct Case
    {
        double level, range;
    };
    const Case cases[] = {{0.3, 0.0}, {0.3, 8e-6}, {0.02, 1e-5}, {0.9, 5e-6}};
    for (const Case& c : cases)
        for (int pass = 0; pass < 2; pass++)
        {
            double window[neuralwindow::kCount];
            // Every third value is raised by the range and the others stay at the level, so the
            // minimum is the level and the spread is the range, up to rounding.
            for (int i = 0; i < neuralwindow::kCount; i++)
                window[i] = c.level + (i % 3 == 0 ? c.range : 0);
            window[5] = c.level; // the minimum is present
            neuralwindow::Scale s;
            neuralwindow::Measure(window, s);
            float inputs[neuralwindow::kCount];
            for (float& v : inputs)
                v = static_cast<float>(s.offset);
            // The result is narrowed to float, as it would be on its way through a network's
            // output buffer; keeping the double would shift the expected value.
            const double o1 = static_cast<float>(net->RunFloat(inputs)[0]);
            // The passes differ in how they reach o x s: the first sums two evaluations at scale
            // 1, the second doubles a single one. With identical inputs both come to 2 x o1, so
            // the expected value is the same for both.
            const double o = pass == 0 ? o1 + o1 : o1;
            const double sc = pass == 0 ? 1.0 : 2.0;
            // Uses the measured range, not c.range, because adding 8e-6 to 0.3 and subtracting
            // again does not give back exactly 8e-6. For a range of 0 the term vanishes and the
            // level itself is expected.
            const double expected = c.level + (o * sc - 1) * s.range / neuralwindow::kMinSpan;

            // A new probe for each pass starts its counters at zero, so the job check at the end
            // sees this one window alone.
            Probe probe;
            double values[4];
            probe.EvaluateWindows(pass, window, 1, values);
            for (double v : values)
            {
                EXPECT_NEAR(v, expected, 1e-12) << c.level << " " << c.range << " pass " << pass;
                // Dividing by 1/pi multiplies by pi, so the value stays within pi x range of the
                // minimum as long as 2 x o1 - 1 lies between -1 and 1. For a range of 1e-5 that is
                // about 3.1e-5. The added 1e-15 lets the strict comparison hold when the range is
                // 0.
                EXPECT_LT(std::fabs(v - c.level), M_PI * s.range + 1e-15);
            }
            EXPECT_EQ(probe.passJobs[pass], pass == 0 ? 8 : 4);
        }
}

// ---- the Tessel Max graph over a pool holding a PoCL network

namespace
{
// Runs the whole graph instead of a single stage. It gathers no counters, so the test has to tell
// from the pictures which stage ran.
class GraphManager : public MultiThreadGfxFilterManager
{
public:
    GraphManager() : host(this, TesselMax::kDescription) {}
    MultiThreadGfxFilterHost* GetHost() override { return &host; }
    GfxFilter* CreateFilter(MultiThreadGfxFilterHost* h, int, int instance) override
    {
        return TesselMax::Create(h, instance);
    }
    FilterInfo* GetFilterInfo(int) override { return host.info; }
    void DestroyFilter(int, GfxFilter* f) override { delete f; }
    bool IsCancelled() override { return false; }
    void SetProgress(int, double) override {}
    Host host;
};

class PoclGraph : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Only the configuration moves: PoCL keeps the cache folder it found under HOME at its
        // first use for the whole process, and a test folder is gone after its test.
        setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
        // The registered pointer refers to a member of the fixture, so TearDown has to clear it
        // before the fixture is destroyed.
        SetAppInfo(&app);
    }
    void TearDown() override
    {
        DestroyOCLNetworkPool();
        SetAppInfo(nullptr);
    }
    testsupport::TempFolder folder{"ovpoclgraph"};
    DefaultAppInfo app;
};
} // namespace

TEST_F(PoclGraph, TypeOnePicksTheServiceStageAndEqualsTheDirectScaler)
{
    RegisterNeuralFilters();
    OpenCLManager manager(true);
    // Fatal, since the record below is built from the first device.
    ASSERT_EQ(manager.devices.Count(), 1u) << "the PoCL device";
    {
        OCLBenchmarkConfig record(manager.devices[0]->idText);
        record.SetSupported(2);
        record.SetOptimalParallelism(4096);
        record.SetMinimalParallelism(256);
        record.SetSpeedRatio(2.0);
        record.Save();
    }
    CreateOCLNetworkPool(&manager, Blob());
    ASSERT_EQ(GetOCLNetworkPoolCount(), 1);
    struct Case
    {
        const char* what;
        PixelFormat format;
        int factor;
    };
    const Case cases[] = {
        {"RGB 2x", PixelFormat(kPixelRgb48), 2},  {"RGB 4x", PixelFormat(kPixelRgb48), 4},
        {"gray 2x", PixelFormat(kPixelGray16), 2}, {"gray 4x", PixelFormat(kPixelGray16), 4},
        {"CMYK 2x", PixelFormat(kPixelCmyk64), 2}, {"CMYK 4x", PixelFormat(kPixelCmyk64), 4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const int w = 48, h = 36;
        auto src = TestImage(w, h, c.format);
        ZelImageAccessor source(src.get(), kAccessRead);
        std::unique_ptr<ZelImage> out[2];
        // Type 0 runs the direct scaler and type 1 the service stage, on the same source and with
        // a new manager each time, so no filter or parameter carries over.
        for (int type = 0; type < 2; type++)
        {
            GraphManager m;
            m.host.source = &source;
            GfxScalerFilter::SetAreaParams(m.host.params, 0, 0, w * c.factor, h * c.factor, 0, 0, w, h);
            m.host.params->SetDouble(m.host.params->FindParam("Type"), type);
            out[type] = std::make_unique<ZelImage>(w * c.factor, h * c.factor, c.format, 0);
            ZelImageAccessor dest(out[type].get(), kAccessWrite);
            m.SetThreadCount(2);
            const IntRect area(0, 0, w * c.factor, h * c.factor);
            EXPECT_TRUE(m.Run(0, &dest, &area, true)) << m.lastResult;
        }
        EXPECT_LE(MaxDifference(*out[0], *out[1]), 4);
        // Needed beside the bound above: if both types ran the same stage the difference would be
        // 0 and pass. The two evaluate with different arithmetic, so some sample is expected to
        // differ slightly.
        EXPECT_FALSE(Identical(*out[0], *out[1])) << "type 1 ran the same stage as type 0";
    }
}
