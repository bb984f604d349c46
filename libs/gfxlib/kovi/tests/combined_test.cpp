/*
 * Checks the scaler in three ways: the chain of stages it picks for given factors and settings,
 * the parameter values it hands to those stages, and whole runs with a replaced network runner.
 * Settings reach the stages only when the graph is configured, so the tests set values first, ask
 * for the chain, and then read the stages. The default tile size, default runner, current
 * generator, failure count and float scale belong to the process, not to a filter. Tests that
 * change the tile size therefore hold a guard object declared ahead of the graph, which puts this
 * state back after the graph is gone.
 */
#include "libs/gfxlib/kovi/externalcombinedscaler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "libs/gfxlib/gfxscalerfilter.h"
#include "libs/gfxlib/kovi/externaltilegenerator.h"
#include "libs/gfxlib/kovi/tests/kovitest.h"
#include "libs/gfxlib/neuralstages.h"
#include "libs/gfxlib/zelimageaccessor.h"
#include "zel/zelimage.h"

using namespace kovitest;

namespace
{

// The GPU's answer for one test, and nothing left behind for the next.
struct TileSize
{
    explicit TileSize(int32_t value) { ExternalCombinedScaler::SetDefaultTileSizeForTesting(value); }
    ~TileSize()
    {
        // Restoring the default runner alone is not enough: it applies to generators made from
        // then on, and the current one would keep the test's runner and its tiles.
        ExternalTileGenerator::ReleaseExternalScalerCache();
        ExternalTileGenerator::SetDefaultRunner(nullptr);
        // Not 0, which is itself an answer: it stands for no GPU.
        ExternalCombinedScaler::SetDefaultTileSizeForTesting(-1);
        SetHostDocumentFloatScale(1.0);
    }
};

// A scaler on a test host, configured and read without running it on an image.
struct Graph
{
    // Declared before the filter, so it is destroyed after it; the filter is created with a
    // pointer to this host.
    FilterTestHost host{ExternalCombinedScaler::kDescription};
    std::unique_ptr<ExternalCombinedScaler> filter;

    Graph(double srcX, double srcY, double srcW, double srcH, int dstW, int dstH)
    {
        // The destination comes first here and the source second, the reverse of the constructor's
        // order.
        GfxScalerFilter::SetAreaParams(host.params, 0, 0, dstW, dstH, srcX, srcY, srcW, srcH);
        filter.reset(static_cast<ExternalCombinedScaler*>(ExternalCombinedScaler::Create(&host, 0)));
    }
    // The name must be one of the description's parameters; the ones used below are looked up in
    // the first test.
    void Set(const char* name, double value) { host.params->SetDouble(host.params->FindParam(name), value); }
    std::string Chain()
    {
        // Configures on every call, so a test also calls this just to carry a changed setting into
        // the stages.
        filter->ConfigureGraph();
        std::string text;
        // Joins the stage names in running order, as in "external > downsampler"; no stages give
        // an empty string.
        for (const String& stage : filter->DescribeChain())
            text += (text.empty() ? "" : " > ") + std::string(stage.c_str());
        return text;
    }
    // Reads from the stage's own host, which holds what the graph passed down, not what the test
    // set on the graph.
    static double Param(GfxFilter* f, const char* name) { return f->host->params->GetDouble(name); }
    static int32_t IntParam(GfxFilter* f, const char* name) { return f->host->params->GetInt(name); }
};

} // namespace

TEST(TesselMaxAI, DescriptionAndSubFilters)
{
    FilterTestHost host(ExternalCombinedScaler::kDescription);
    EXPECT_EQ(host.info->id, 0xA012u);
    EXPECT_STREQ(host.info->name.c_str(), "Tessel Max AI");
    for (const char* name : {"sourceX", "destHeight", "model", "Brighten Shadows", "Fix Overexposure", "Film Grain",
                             "Crispness", "Intensity", "Radius", "Enhance detail", "Sharpness", "Vibrance"})
        EXPECT_GE(host.params->FindParam(name), 0) << name;
    EXPECT_EQ(host.params->GetDouble("Sharpness"), 100);
    std::unique_ptr<GfxFilter> f(ExternalCombinedScaler::Create(&host, 0));
    auto* g = static_cast<ExternalCombinedScaler*>(f.get());
    // Counted before any configuration: the stages exist from creation, and the chain only selects
    // among them.
    EXPECT_EQ(g->subFilters.Count(), 12u);
    EXPECT_EQ(g->external->host->info->id, 0xD027u);
    EXPECT_EQ(g->grayscale->host->info->id, 0x1006u);
}

// The scaling stages by factor and GPU, with the final scaler's source in the coordinates of
// the image it reads (the 4x network result when the network runs).
TEST(TesselMaxAI, ScalingChainsByFactorAndGpu)
{
    struct Case
    {
        int tile;
        int dstW, dstH;
        const char* chain;
        double finalSourceWidth;
    } cases[] = {
        {200, 100, 80, "reducer", 100},                 // factor 1: the reducing downsampler alone
        {0, 100, 80, "grayscale > reducer", 100},       // ... marked gray without a GPU
        {200, 50, 40, "reducer", 100},                  // a reduction
        {200, 300, 240, "external > downsampler", 400}, // x3: x4, then down from the x4 image
        {200, 500, 400, "external > XL", 400},          // x5: x4, then the XL scaler
        {0, 200, 160, "grayscale > XL", 100},           // no GPU: the XL scaler from the source
        {0, 300, 240, "grayscale > XL", 100},
        {100, 400, 320, "external > downsampler", 400}, // exactly x4: the second downsampler
    };
    for (const Case& c : cases)
    {
        // Made anew in each pass and declared before the graph, so one row's GPU answer is undone
        // before the next row starts.
        TileSize gpu(c.tile);
        Graph g(0, 0, 100, 80, c.dstW, c.dstH);
        EXPECT_EQ(g.Chain(), c.chain) << c.tile << " " << c.dstW;
        GfxFilter* last = g.filter->OutputFilter();
        // Ends the test here on null, because the next lines dereference it; the guard's
        // destructor still runs.
        ASSERT_NE(last, nullptr);
        EXPECT_DOUBLE_EQ(Graph::Param(last, "sourceWidth"), c.finalSourceWidth) << c.chain;
        EXPECT_EQ(Graph::IntParam(last, "destWidth"), c.dstW);
    }
}

TEST(TesselMaxAI, ExternalStageSettings)
{
    struct Case
    {
        // The rows fit a tile capped at 200 and an overlap of 25, or half the tile where that is
        // less: 64 would give 32 and keeps 25, while 32 gives 16.
        int gpu, tile, overlap;
    } cases[] = {{300, 200, 25}, {200, 200, 25}, {100, 100, 25}, {64, 64, 25}, {32, 32, 16}};
    for (const Case& c : cases)
    {
        TileSize gpu(c.gpu);
        Graph g(2.7, 1.2, 50.3, 40, 200, 160);
        g.Set("model", 2);
        // A test for "starts with". It also does the configuring, without which the values read
        // below would not be set yet.
        ASSERT_EQ(g.Chain().rfind("external", 0), 0u);
        GfxFilter* e = g.filter->external;
        EXPECT_EQ(Graph::IntParam(e, "tilesize"), c.tile) << c.gpu;
        EXPECT_EQ(Graph::IntParam(e, "overlap"), c.overlap) << c.gpu;
        EXPECT_EQ(Graph::IntParam(e, "scale"), 4);
        EXPECT_EQ(Graph::IntParam(e, "model"), 2);
        const IntPoint start = e->host->params->GetPos(e->host->params->FindParam("areaStart"));
        const IntPoint size = e->host->params->GetPos(e->host->params->FindParam("areaSize"));
        EXPECT_EQ(start.x, 10); // trunc(2.7 * 4)
        EXPECT_EQ(start.y, 4);  // trunc(1.2 * 4)
        EXPECT_EQ(size.x, 202); // ceil(50.3 * 4)
        EXPECT_EQ(size.y, 160);
    }
}

// The finishing stages and their values.
TEST(TesselMaxAI, FinishingStagesFollowTheSettings)
{
    TileSize gpu(200);
    {
        // x2 in width only: maxScale 2, rms 1.581, R 1.615, crispness curve 0.374.
        Graph g(0, 0, 100, 80, 200, 80);
        g.Set("Sharpness", 0);
        g.Set("Crispness", 100);
        EXPECT_EQ(g.Chain(), "external > downsampler > sketch edges > unsharp second > unsharp first");
        // Root mean square of the width factor 200/100 and the height factor 80/80, which is the
        // square root of 2.5. It is worked out from constants to document the expected blur, not
        // read from the filter.
        const double rms = std::sqrt((4.0 + 1.0) / 2);
        EXPECT_NEAR(rms, 1.581, 1e-3);
        EXPECT_NEAR(Graph::Param(g.filter->unsharpFirst, "blur"), 1.615, 1e-3);
        // The curve value 0.374 as a percentage.
        EXPECT_NEAR(Graph::Param(g.filter->sketchEdges, "Opacity"), 37.4, 0.05);
        EXPECT_NEAR(Graph::Param(g.filter->unsharpSecond, "Intensity"), 1.0, 1e-9);
        EXPECT_EQ(Graph::Param(g.filter->unsharpSecond, "Radius"), 2);
        EXPECT_EQ(Graph::Param(g.filter->sketchEdges, "Multiply"), 200);
    }
    {
        // Sharpness 100 (the default): no softening blur; the first unsharp masking runs only
        // with both intensity and radius.
        Graph g(0, 0, 100, 80, 400, 320);
        EXPECT_EQ(g.Chain(), "external > downsampler");
        // The stage can be read although the chain leaves it out.
        EXPECT_EQ(Graph::Param(g.filter->unsharpFirst, "blur"), 0);
        g.Set("Intensity", 1);
        EXPECT_EQ(g.Chain(), "external > downsampler");
        g.Set("Radius", 2);
        EXPECT_EQ(g.Chain(), "external > downsampler > unsharp first");
    }
    {
        // Crispness 100 at x4: opacity 100 and amount 1; at 0 neither stage.
        Graph g(0, 0, 100, 80, 400, 320);
        g.Set("Crispness", 100);
        EXPECT_EQ(g.Chain(), "external > downsampler > sketch edges > unsharp second");
        EXPECT_NEAR(Graph::Param(g.filter->sketchEdges, "Opacity"), 100, 1e-9);
        // Lowered on the same graph, which shows that configuring again drops stages as well as
        // adding them.
        g.Set("Crispness", 0);
        EXPECT_EQ(g.Chain(), "external > downsampler");
    }
    {
        // Everything on, in the chain's order; grain scaled by the host's float scale.
        Graph g(0, 0, 100, 80, 400, 320);
        // Six settings give seven stages, since crispness brings two. The first unsharp masking
        // comes from sharpness below 100 here; intensity and radius are not set.
        g.Set("Brighten Shadows", 10);
        g.Set("Crispness", 20);
        g.Set("Enhance detail", 30);
        g.Set("Sharpness", 50);
        g.Set("Vibrance", 20);
        g.Set("Film Grain", 40);
        EXPECT_EQ(g.Chain(), "external > downsampler > exposure > sketch edges > unsharp second > enhanced detail > "
                             "unsharp first > vibrance > film grain");
        EXPECT_EQ(Graph::Param(g.filter->enhancedDetail, "Amount"), 30);
        EXPECT_EQ(Graph::Param(g.filter->exposure, "Brighten"), 10);
        EXPECT_EQ(Graph::Param(g.filter->filmGrain, "Film Grain"), 40);
        // The setting itself stays 40; the next configuration passes on 40 * 0.25 = 10. The guard
        // restores the scale to 1.
        SetHostDocumentFloatScale(0.25);
        g.Chain();
        EXPECT_EQ(Graph::Param(g.filter->filmGrain, "Film Grain"), 10);
    }
}

namespace
{
// Fails at once, without writing to the destination or reporting progress.
bool FailingRunner(const Strings&, ZelImage*, ZelImage*, void*, RealEsrganProgressCallback)
{
    return false;
}
} // namespace

// After a failed network run the next configuration turns the GPU off for good: tile size 0,
// a gray chain without the network.
TEST(TesselMaxAI, AFailedRunTurnsTheNetworkOff)
{
    TileSize gpu(200);
    ExternalTileGenerator::SetDefaultRunner(&FailingRunner);
    // The count covers the whole process, so the test waits for a change from this value rather
    // than for 1.
    const int before = ExternalTileGenerator::failures.load();
    Graph g(0, 0, 100, 80, 400, 320);
    EXPECT_EQ(g.Chain(), "external > downsampler");
    EXPECT_FALSE(ExternalCombinedScaler::ExternalScalerHasFailed());
    auto src = RandomImage(100, 80, PixelFormat(kPixelBgr24), 1);
    ZelImageAccessor source(src.get(), kAccessRead);
    // Made after the default runner was replaced, so it takes the failing one.
    ExternalTileGenerator* gen = ExternalTileGenerator::Acquire(1);
    // The run happens on a worker thread, so this polls, sleeping 5 ms a turn for up to 2000
    // turns, and stops at the first counted failure.
    for (int i = 0; i < 2000 && ExternalTileGenerator::failures.load() == before; i++)
    {
        // Step 175 and overlap 25 make up the 200-pixel tile. The filter may be null because it
        // serves only the abort tests.
        gen->RequestTile(4, 0, 0, 175, 25, 0, false, &source, nullptr);
        ZelThread::Sleep(5);
    }
    // Gives up only this hold. The generator stays current, which the next check needs because it
    // asks the current generator.
    ExternalTileGenerator::Release(gen);
    EXPECT_TRUE(ExternalCombinedScaler::ExternalScalerHasFailed());
    EXPECT_EQ(ExternalCombinedScaler::GetDefaultTileSize(), 200) << "not before the next configuration";
    EXPECT_EQ(g.Chain(), "grayscale > XL");
    EXPECT_EQ(ExternalCombinedScaler::GetDefaultTileSize(), 0);
    // The guard does not reset this count, so a later test would otherwise still see a failed run.
    ExternalTileGenerator::failures = before;
}

// Whole engine runs (the engine's 16-bit channels): two engine threads and the generator's worker (a stand-in runner) give
// the one-thread picture, also when the cache is released during the run, as a source change
// does during a preview; the released generator goes with the run's last instance.
TEST(TesselMaxAI, EngineThreadsAndAReleaseDuringAPreview)
{
    // Small tiles, so that the 160 by 120 result needs many of them.
    TileSize gpu(32);
    ExternalTileGenerator::SetDefaultRunner(&NearestRunner);
    const int w = 40, h = 30, W = 4 * w, H = 4 * h;
    auto src = RandomImage(w, h, PixelFormat(kPixelRgb48), 2);
    ZelImageAccessor source(src.get(), kAccessRead);
    auto run = [&](int threads, bool releaseDuring) {
        std::unique_ptr<ZelImage> dest = FilledImage(W, H, PixelFormat(kPixelRgb48), 0);
        GraphManager m(ExternalCombinedScaler::kDescription, &ExternalCombinedScaler::Create);
        m.host.source = &source;
        GfxScalerFilter::SetAreaParams(m.host.params, 0, 0, W, H, 0, 0, w, h);
        ZelImageAccessor out(dest.get(), kAccessWrite);
        m.SetThreadCount(threads);
        // Detaches the current generator again and again while the engine runs, so that instances
        // holding it must finish with it while others may get a new one.
        class Releaser : public ZelThread
        {
        public:
            Releaser() : ZelThread("releaser") {}
            void Run() override
            {
                while (!TestDestroy())
                {
                    if (ExternalTileGenerator::Current()) ExternalTileGenerator::ReleaseExternalScalerCache();
                    ZelThread::Sleep(3);
                }
            }
        } releaser;
        if (releaseDuring) releaser.Start(3);
        const IntRect area(0, 0, W, H);
        EXPECT_TRUE(m.Run(0, &out, &area, false)) << m.lastResult;
        // Stopped before returning, as the thread object is a local of this lambda.
        if (releaseDuring) releaser.Stop(true);
        return dest;
    };
    std::unique_ptr<ZelImage> one = run(1, false);
    // Makes the two-thread run compute its tiles anew instead of finding those of the first run in
    // the cache.
    ExternalTileGenerator::ReleaseExternalScalerCache();
    std::unique_ptr<ZelImage> two = run(2, false);
    std::unique_ptr<ZelImage> released = run(2, true);
    int diff = 0, diffReleased = 0, notNearest = 0;
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++)
        {
            // Six bytes are one pixel: three channels of 16 bits.
            diff += std::memcmp(Pixel(*one, x, y), Pixel(*two, x, y), 6) != 0;
            diffReleased += std::memcmp(Pixel(*one, x, y), Pixel(*released, x, y), 6) != 0;
            // Compares with the source itself, as the other two counts only show that the runs
            // agree with each other. Output column 7 must equal source column 7 / 4 = 1.
            notNearest += std::memcmp(Pixel(*one, x, y), Pixel(*src, x / 4, y / 4), 6) != 0;
        }
    EXPECT_EQ(diff, 0);
    EXPECT_EQ(diffReleased, 0);
    EXPECT_EQ(notNearest, 0) << "x4 exactly: the network's result through the second downsampler unchanged";
}
