#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "libs/gfxlib/gfxscalerfilter.h"
#include "libs/gfxlib/neuralenlargestandin.h"
#include "libs/gfxlib/neuralstages.h"
#include "libs/gfxlib/subfilterhost.h"
#include "libs/gfxlib/tesselmax.h"
#include "libs/gfxlib/tests/filtertesthost.h"

namespace
{
constexpr int kSrcW = 200, kSrcH = 100;

// A Tessel Max graph over a 200 x 100 16-bit source, configured for the given factors.
struct Graph
{
    // Declaration order matters here: the accessor points at the image, the host lists the
    // accessor, and the filter works through the host. Destruction runs in reverse, so the filter
    // goes first while everything it refers to still exists.
    ZelImage source{kSrcW, kSrcH, PixelFormat(25), 0};
    ZelImageAccessor sourceAccessor{&source, kAccessRead};
    TestHost host{TesselMax::kDescription};
    std::unique_ptr<TesselMax> filter;

    // Area and settings go into the host parameters before the filter is created and configured,
    // because the chain is derived from them. The destination size is truncated to whole pixels: a
    // factor of 1.6 gives 320 x 160.
    explicit Graph(double fx, double fy, std::vector<std::pair<const char*, double>> settings = {})
    {
        host.sources = {&sourceAccessor};
        GfxScalerFilter::SetAreaParams(host.params, 0, 0, static_cast<int32_t>(kSrcW * fx),
                                       static_cast<int32_t>(kSrcH * fy), 0, 0, kSrcW, kSrcH);
        for (auto& [name, value] : settings)
            host.params->SetDouble(host.params->FindParam(name), value);
        filter.reset(static_cast<TesselMax*>(TesselMax::Create(&host, -1)));
        filter->ConfigureGraph();
    }

    // Joins the stage names in chain order, so a whole configuration can be compared as one string
    // such as "artefact, XL".
    std::string Chain()
    {
        std::string out;
        for (const String& stage : filter->DescribeChain())
            out += (out.empty() ? "" : ", ") + std::string(stage.c_str());
        return out;
    }
    // Reads from the stage's own host, which holds what the graph handed down, not from the
    // settings given to the graph itself.
    double Param(GfxFilter* stage, const char* name)
    {
        return stage->host->params->GetDouble(name);
    }
    IntRect DestArea(GfxFilter* stage)
    {
        FilterParams* p = stage->host->params;
        return IntRect(p->GetInt("destX"), p->GetInt("destY"), p->GetInt("destWidth"), p->GetInt("destHeight"));
    }
};
} // namespace

TEST(TesselMax, ChainFollowsTheScaleFactors)
{
    // The defaults (Reduce Artifacts 25, Sharpness 100) give one artefact stage and no blur.
    struct Case
    {
        double fx, fy;
        const char* chain;
    } cases[] = {
        {1.2, 1.2, "artefact, XL"},
        {2, 2, "artefact, neural x2"},
        {3, 3, "artefact, neural x2, XL"},
        {1.6, 1.6, "artefact, neural x2, downsampler B"},
        {4, 4, "artefact, neural x4"},
        {5, 5, "artefact, neural x4, XL"},
        {3.6, 3.6, "artefact, neural x4, downsampler B"},
        {0.5, 0.5, "artefact, downsampler A"},
        {2, 0.5, "artefact, downsampler A, neural x2"},
    };
    for (const Case& c : cases)
    {
        Graph g(c.fx, c.fy);
        EXPECT_EQ(g.Chain(), c.chain) << c.fx << " x " << c.fy;
    }
}

// The setting becomes a total that is dealt out in portions of at most 100. Reduce Artifacts 100
// gives 4.7 x 100 = 470, hence four full stages and one of 70; 25 gives about 89, which fits in
// one stage. Zero leaves no artefact stage, and the placeholder takes its place in the chain.
TEST(TesselMax, ArtefactStagesSplitTheirAmount)
{
    struct Case
    {
        double reduce;
        std::vector<double> amounts;
    } cases[] = {
        {0, {}},
        {100, {100, 100, 100, 100, 70}},
        {25, {4.7 * std::pow(0.25, 1.2) * 100}},
    };
    for (const Case& c : cases)
    {
        Graph g(1.2, 1.2, {{"Reduce Artifacts", c.reduce}});
        std::string expected;
        for (size_t i = 0; i < c.amounts.size(); i++)
            expected += "artefact, ";
        EXPECT_EQ(g.Chain(), expected + (c.amounts.empty() ? "placeholder, XL" : "XL")) << c.reduce;
        for (size_t i = 0; i < c.amounts.size(); i++)
            EXPECT_NEAR(g.Param(g.filter->artefactStages[i], "Amount"), c.amounts[i], 1e-9) << c.reduce << " " << i;
    }
}

TEST(TesselMax, AreasAndMargins)
{
    // Exact doubling: the neural stage writes the final image without a margin.
    Graph two(2, 2);
    EXPECT_EQ(two.DestArea(two.filter->directNeural), IntRect(0, 0, 400, 200));

    // Factor 3: the doubled image keeps a 32-pixel margin for the XL scaler, which reads
    // exactly the content.
    Graph three(3, 3);
    EXPECT_EQ(three.DestArea(three.filter->directNeural), IntRect(32, 32, 400, 200));
    // The XL source rectangle has to match the area the neural stage wrote. If it started at 0
    // instead of 32, the scaler would take margin pixels for picture content.
    FilterParams* xl = three.filter->xlScaler->host->params;
    EXPECT_EQ(xl->GetDouble("sourceX"), 32);
    EXPECT_EQ(xl->GetDouble("sourceWidth"), 400);
    EXPECT_EQ(three.DestArea(three.filter->xlScaler), IntRect(0, 0, 600, 300));

    // Reduction: the downsampler writes the final size, no margin.
    Graph half(0.5, 0.5);
    EXPECT_EQ(half.DestArea(half.filter->downsamplerA), IntRect(0, 0, 100, 50));
}

TEST(TesselMax, EffectStagesAndTheirParameters)
{
    // Factor 1 with nothing enabled is the placeholder alone.
    EXPECT_EQ(Graph(1, 1, {{"Reduce Artifacts", 0}}).Chain(), "placeholder");

    // Crispness 50 at a mean scale of 1.3.
    Graph crisp(1.3, 1.3, {{"Reduce Artifacts", 0}, {"Crispness", 50}});
    // The placeholder opens the chain even though other stages run, since it stands in for the
    // missing artefact stage.
    EXPECT_EQ(crisp.Chain(), "placeholder, XL, sketch edges, unsharp B");
    EXPECT_NEAR(crisp.Param(crisp.filter->sketchEdges, "Opacity"), 12.5, 1e-9);
    EXPECT_NEAR(crisp.Param(crisp.filter->unsharpB, "Intensity"), std::pow(0.5, 0.66666), 1e-9);

    // Sharpness 100 leaves unsharp mask A without blur: it needs intensity and radius.
    EXPECT_EQ(Graph(1.2, 1.2, {{"Intensity", 1}}).Chain(), "artefact, XL");
    EXPECT_EQ(Graph(1.2, 1.2, {{"Intensity", 1}, {"Radius", 2}}).Chain(), "artefact, XL, unsharp A");
    // Intensity and radius are left at their defaults here, so the low sharpness alone brings in
    // unsharp mask A, through its blur.
    Graph soft(1.2, 1.2, {{"Sharpness", 0}});
    EXPECT_EQ(soft.Chain(), "artefact, XL, unsharp A");
    EXPECT_GT(soft.Param(soft.filter->unsharpA, "Blur"), 1.3);

    // Switches on one setting per optional stage to fix their order: exposure runs ahead of the
    // artefact stage, the effects follow the enlargement, and the tile cache comes last so that it
    // holds finished pixels.
    Graph all(2, 2,
              {{"Brighten Shadows", 40}, {"Enhance detail", 30}, {"Vibrance", 20}, {"Film Grain", 30},
               {"Preview Caching", 1}});
    EXPECT_EQ(all.Chain(),
              "exposure, artefact, neural x2, enhanced detail, vibrance, film grain, tile cache");
    EXPECT_EQ(all.Param(all.filter->filmGrain, "Film Grain"), 30);
    EXPECT_EQ(all.Param(all.filter->exposure, "Brighten"), 40);
    EXPECT_EQ(all.Param(all.filter->enhancedDetail, "Amount"), 30);

    // A floating-point host document scales the grain.
    SetHostDocumentFloatScale(0.5);
    Graph scaled(2, 2, {{"Film Grain", 30}});
    // The scale can be reset before the check because the graph stored the scaled grain, 30 x 0.5
    // = 15, when it was configured.
    SetHostDocumentFloatScale(1);
    EXPECT_EQ(scaled.Param(scaled.filter->filmGrain, "Film Grain"), 15);
}

TEST(TesselMax, TileCacheTagKeepsSettingsAndScalesApart)
{
    auto tag = [](double f, double vibrance)
    {
        Graph g(f, f, {{"Preview Caching", 1}, {"Vibrance", vibrance}});
        // The text is copied into a std::string because the graph that owns the parameter is
        // destroyed when the lambda returns.
        return std::string(g.filter->tileCache->host->params->GetText(
                                                             g.filter->tileCache->host->params->FindParam("CacheTag"))
                               .c_str());
    };
    const std::string base = tag(2, 10);
    // Two separately built graphs with equal settings must agree on the tag, or a later preview
    // could not find the tiles of an earlier one. A changed setting or factor must alter it, or
    // stale tiles would be shown.
    EXPECT_EQ(base, tag(2, 10));
    EXPECT_NE(base, tag(2, 11));
    EXPECT_NE(base, tag(2.5, 10));
    EXPECT_EQ(base.find("sourceX"), std::string::npos);
    Graph g(2, 2, {{"Preview Caching", 1}});
    FilterParams* cache = g.filter->tileCache->host->params;
    EXPECT_STREQ(cache->GetText(cache->FindParam("CacheName")).c_str(), "TESSELMAX");
}

namespace
{
// Reports one network without looking at the pool, which lets the test below pass a pointer that
// is not a real pool.
int32_t CountOne(const OCLNetworkPool*)
{
    return 1;
}
} // namespace

TEST(TesselMax, ServiceScalerNeedsTypeAndNetworks)
{
    EXPECT_EQ(GetOCLNetworkPool(), nullptr);
    EXPECT_EQ(GetOCLNetworkPoolCount(), 0);
    // Asking for the service scaler while no networks exist falls back to the direct neural stage.
    Graph noPool(2, 2, {{"Type", 1}});
    EXPECT_TRUE(noPool.filter->FindSubFilter(noPool.filter->directNeural)->used);
    EXPECT_FALSE(noPool.filter->FindSubFilter(noPool.filter->serviceNeural)->used);

    int dummy = 0;
    SetOCLNetworkPool(reinterpret_cast<OCLNetworkPool*>(&dummy), &CountOne);
    Graph withPool(2, 2, {{"Type", 1}});
    Graph cpuOnly(2, 2, {{"Type", 0}});
    // Both graphs have to be built before the pool is withdrawn, since the choice of scaler is
    // made during configuration. The used flags read afterwards keep that choice.
    SetOCLNetworkPool(nullptr, nullptr);
    EXPECT_TRUE(withPool.filter->FindSubFilter(withPool.filter->serviceNeural)->used);
    EXPECT_FALSE(withPool.filter->FindSubFilter(withPool.filter->directNeural)->used);
    EXPECT_TRUE(cpuOnly.filter->FindSubFilter(cpuOnly.filter->directNeural)->used);
}

// Area reduction at a fractional ratio truncates each weighted tap, so a flat image may come
// out one step low; anything more is a stage reading outside its content (a margin).
TEST(TesselMax, ConstantImagesStayConstantThroughEveryChain)
{
    for (double f : {0.5, 1.0, 1.2, 2.0, 3.0, 1.6})
    {
        Graph g(f, f);
        for (int y = 0; y < kSrcH; y++)
            for (int x = 0; x < kSrcW; x++)
                for (int k = 0; k < 3; k++)
                    PixelAt<uint16_t>(g.source, x, y)[k] = static_cast<uint16_t>(9000 + 7000 * k);
        // The channels hold 9000, 16000 and 23000, so a swapped channel would show up as well as a
        // wrong level.
        const int w = static_cast<int>(kSrcW * f), h = static_cast<int>(kSrcH * f);
        ZelImage dest(w, h, PixelFormat(25), 0);
        // Only the source and the configured host are needed from here on. RunFilter creates its
        // own filter on that host, so the one made by the constructor is released first.
        g.filter.reset();
        RunFilter(TesselMax::Create, g.host, dest);
        int wrong = 0;
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
                for (int k = 0; k < 3; k++)
                    wrong += std::abs(PixelAt<uint16_t>(dest, x, y)[k] - (9000 + 7000 * k)) > 1;
        EXPECT_EQ(wrong, 0) << "factor " << f << ": " << PixelAt<uint16_t>(dest, 0, 0)[0] << " "
                            << PixelAt<uint16_t>(dest, w / 2, h / 2)[1] << " " << PixelAt<uint16_t>(dest, w - 1, h - 1)[2];
    }
}

TEST(NeuralEnlargeStandIn, InterpolatesInsideItsSourceRectangle)
{
    // A horizontal ramp doubled: interior values lie between their neighbours, and the
    // columns beside the rectangle (a margin of other content) never leak in.
    ZelImage src(12, 1, PixelFormat(25), 0);
    // Columns 2 to 9 carry the ramp 2000 to 9000 and the two columns on either side are full
    // white. A single white tap would lift a result well beyond the ramp, which the limit of 10000
    // below catches.
    for (int x = 0; x < 12; x++)
        for (int k = 0; k < 3; k++)
            PixelAt<uint16_t>(src, x, 0)[k] = static_cast<uint16_t>(x < 2 || x >= 10 ? 65535 : 1000 * x);
    ZelImageAccessor source(&src, kAccessRead);
    TestHost host(NeuralEnlargeStandIn::kDirectDescription);
    host.sources = {&source};
    GfxScalerFilter::SetAreaParams(host.params, 0, 0, 16, 2, 2, 0, 8, 1);
    ZelImage dest(16, 2, PixelFormat(25), 0);
    RunFilter(NeuralEnlargeStandIn::Create, host, dest);
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 16; x++)
        {
            const uint16_t v = PixelAt<uint16_t>(dest, x, y)[1];
            EXPECT_LT(v, 10000) << x;
            // Away from the ends all four taps lie on the ramp, which a cubic reproduces.
            if (x >= 3 && x <= 12)
            {
                // Pixel centres map to source position 2 + (x + 0.5) / 2 - 0.5 = 1.75 + x / 2, and
                // the ramp rises 1000 per column. At x = 3 the position is 3.25 with taps 2 to 5;
                // at x = 12 it is 7.75 with taps 6 to 9.
                EXPECT_NEAR(v, 1750 + 500 * x, 1) << x;
            }
            if (x > 0)
            {
                EXPECT_GE(v, PixelAt<uint16_t>(dest, x - 1, y)[1]) << x;
            }
        }
    IntRect area(0, 0, 16, 2);
    NeuralEnlargeStandIn probe;
    probe.host = &host;
    probe.GetSourceArea(area, 0);
    // The 8 x 1 source rectangle at (2, 0) grows by two pixels on each side. The result is not
    // clipped to the image, so y may be negative.
    EXPECT_EQ(area, IntRect(0, -2, 12, 5));
}

TEST(NeuralStages, SettersReplaceTheStandInAndNullRestoresIt)
{
    EXPECT_EQ(GetNeuralEnlargeStage().factory, &NeuralEnlargeStandIn::Create);
    // Serves only as a distinct factory address to compare with; the test does not call it.
    auto other = [](GfxFilterHost*, int) -> GfxFilter* { return nullptr; };
    SetNeuralEnlargeServiceStage({"\x01id\x02 0xA010\x01name\x02 Adaptive Scaling", other});
    EXPECT_EQ(GetNeuralEnlargeServiceStage().factory, other);
    EXPECT_EQ(GetNeuralEnlargeStage().factory, &NeuralEnlargeStandIn::Create);
    SetNeuralEnlargeServiceStage({});
    EXPECT_EQ(GetNeuralEnlargeServiceStage().description, NeuralEnlargeStandIn::kServiceDescription);
}
