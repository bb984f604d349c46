/*
 * Checks a graph filter that runs a scaler and, on request, a detail stage after it, by comparing
 * output bytes between runs. Enlarge makes one run with fixed sharpening settings, so the graph
 * and the bare scaler can be held against each other. GraphHost and GraphManager drive the same
 * graph through the thread manager, where strips from several workers must join into the
 * one-thread image. Runs share a process-wide cache of source rows, so it is removed after each of
 * them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "libs/gfxlib/filterinfo.h"
#include "libs/gfxlib/gfxscalerfilter.h"
#include "libs/gfxlib/lnvview2.h"
#include "libs/gfxlib/lnvview2withusmdetail.h"
#include "libs/gfxlib/multithreadgfxfilterhost.h"
#include "libs/gfxlib/multithreadgfxfiltermanager.h"
#include "libs/gfxlib/subfilterhost.h"
#include "libs/gfxlib/tilecacheregistry.h"
#include "libs/gfxlib/tests/filtertesthost.h"

namespace
{
// Deterministic 48-bit test picture: a colour ramp for smooth areas, a bright disc for edges and a
// sparse raised pattern for fine detail. Equal sizes give equal pixels, so runs can be compared
// byte for byte.
std::unique_ptr<ZelImage> Picture(int w, int h)
{
    std::unique_ptr<ZelImage> image(new ZelImage(w, h, PixelFormat(kPixelRgb48), 0));
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            for (int k = 0; k < 3; k++)
            {
                int v = 12000 + 700 * x + 300 * y + 5000 * k;
                // The disc is centred on (12, 9) with a radius of just under 5.5 pixels, as 5.5
                // squared is 30.25. The pattern is still added on top, giving 62000.
                if ((x - 12) * (x - 12) + (y - 9) * (y - 9) < 30) v = 58000;
                if ((x * 7 + y * 3) % 5 == 0) v += 4000;
                // Large pictures need the clamp: at (89, 39) channel 2 adds up to 12000 + 62300 +
                // 11700 + 10000 + 4000 = 100000, which the cast would wrap to 34464.
                PixelAt<uint16_t>(*image, x, y)[k] = static_cast<uint16_t>(v > 65535 ? 65535 : v);
            }
    return image;
}

// One run of the filter described by description over a dw x dh destination.
std::unique_ptr<ZelImage> Enlarge(const char* description, GfxFilterFactory factory, ZelImage& src, int dw, int dh,
                                  int enhance)
{
    TestHost host(description);
    ZelImageAccessor source(&src, kAccessRead);
    host.sources = {&source};
    FilterParams* p = host.params;
    // The source area starts a quarter pixel in, so it is off the pixel grid; a graph that rounded
    // or dropped it would no longer match the bare scaler.
    GfxScalerFilter::SetAreaParams(p, 0, 0, dw, dh, 0.25, 0, src.width - 0.5, src.height);
    p->SetDouble(p->FindParam("sharpness"), 1.3);
    p->SetDouble(p->FindParam("edgeBoost"), 0.9);
    p->SetDouble(p->FindParam("detailBoost"), 0.6);
    p->SetInt(p->FindParam("skinFilter"), 0);
    p->SetInt(p->FindParam("Enhance Detail"), enhance);
    std::unique_ptr<ZelImage> out(new ZelImage(dw, dh, src.format, 0));
    // A filled buffer makes a skipped row visible: its 16-bit samples stay 0xABAB.
    std::memset(out->data, 0xAB, static_cast<size_t>(out->stride) * dh);
    RunFilter(factory, host, *out);
    // The detail stage keeps its source rows in a process-wide cache named for it; a later run
    // of the same job serial would find them there.
    TileCacheRegistry::Instance().RemoveCache("UsmDetailSource");
    return out;
}

// Whole strides are compared, so padding at the row ends counts too; the size checks come first
// because memcmp reads both buffers to the same length.
bool SameBytes(const ZelImage& a, const ZelImage& b)
{
    return a.height == b.height && a.stride == b.stride &&
           std::memcmp(a.data, b.data, static_cast<size_t>(a.stride) * a.height) == 0;
}
} // namespace

TEST(LnvView2WithUsmDetail, DescriptionsOfBothScalers)
{
    FilterInfo xl(LnvView2::kDescription), withDetail(LnvView2WithUsmDetail::kDescription);
    EXPECT_EQ(xl.id, 0xA005u);
    EXPECT_STREQ(xl.name.c_str(), "Tessel XL scaling");
    EXPECT_EQ(withDetail.id, 0xA011u);
    EXPECT_STREQ(withDetail.name.c_str(), "Tessel XL scaling with enhanced detail.");
    EXPECT_EQ(xl.flags, 0);
    EXPECT_EQ(withDetail.flags, 0);
    FilterParams a(xl.params.c_str()), b(withDetail.params.c_str());
    // These stop the test on a wrong count, because the loop below indexes both lists by the
    // scaler's count.
    ASSERT_EQ(a.Count(), 12);
    ASSERT_EQ(b.Count(), 13);
    for (int i = 0; i < a.Count(); i++)
        EXPECT_STREQ(a.names[i].c_str(), b.names[i].c_str());
    EXPECT_EQ(a.GetInt("skinFilter"), 1);
    EXPECT_EQ(b.GetInt("Enhance Detail"), 0);
    EXPECT_EQ(b.FindParam("Enhance Detail"), 12);
}

TEST(LnvView2WithUsmDetail, WithoutEnhanceDetailItIsTheScalerAlone)
{
    // Every setting reaches the scaler: the graph's rows equal the scaler's own.
    auto src = Picture(31, 23);
    auto alone = Enlarge(LnvView2::kDescription, LnvView2::Create, *src, 77, 51, 0);
    auto graph = Enlarge(LnvView2WithUsmDetail::kDescription, LnvView2WithUsmDetail::Create, *src, 77, 51, 0);
    EXPECT_TRUE(SameBytes(*alone, *graph));
    // With the detail stage the rows change, and every one of them is written.
    auto detailed = Enlarge(LnvView2WithUsmDetail::kDescription, LnvView2WithUsmDetail::Create, *src, 77, 51, 80);
    EXPECT_FALSE(SameBytes(*alone, *detailed));
    // Testing the last column, x = 76, in every row catches rows that are missing or end early.
    for (int y = 0; y < 51; y++)
        ASSERT_NE(PixelAt<uint16_t>(*detailed, 76, y)[0], 0xABAB) << y;
}

TEST(LnvView2WithUsmDetail, ReconfiguresAtEveryRun)
{
    // One instance, two runs: switching the detail stage on in between takes effect.
    auto src = Picture(20, 16);
    TestHost host(LnvView2WithUsmDetail::kDescription);
    ZelImageAccessor source(src.get(), kAccessRead);
    host.sources = {&source};
    GfxScalerFilter::SetAreaParams(host.params, 0, 0, 40, 32, 0, 0, 20, 16);
    std::unique_ptr<GfxFilter> f(LnvView2WithUsmDetail::Create(&host, -1));
    auto* graph = static_cast<LnvView2WithUsmDetail*>(f.get());
    ZelImage first(40, 32, src->format, 0), second(40, 32, src->format, 0);
    IntRect area(0, 0, 40, 32);
    for (ZelImage* out : {&first, &second})
    {
        ZelImageAccessor dest(out, kAccessWrite);
        f->Start(&area, 40, 32, &out->format);
        // The choice is visible before any row is made: the scaler is the output in the first
        // pass, with the parameter at its default 0, and the detail filter in the second.
        EXPECT_EQ(graph->OutputFilter(), out == &first ? graph->scaler : graph->detail);
        f->ProcessLines(&dest);
        f->Stop();
        TileCacheRegistry::Instance().RemoveCache("UsmDetailSource");
        // Set after Stop, so the change takes effect with the next Start.
        host.params->SetInt(host.params->FindParam("Enhance Detail"), 100);
    }
    EXPECT_EQ(graph->HostOf(graph->detail)->params->GetInt("Amount"), 100);
    EXPECT_FALSE(SameBytes(first, second));
}

namespace
{
// Serves one source as input 0 and null for the others. The accessor is borrowed, so it must
// outlive the run.
class GraphHost : public MultiThreadGfxFilterHost
{
public:
    ImageAccessor* source = nullptr;
    explicit GraphHost(MultiThreadGfxFilterManager* m) : MultiThreadGfxFilterHost(m, LnvView2WithUsmDetail::kDescription)
    {
    }
    ImageAccessor* GetSourceAccessor(int input, int) override { return input == 0 ? source : nullptr; }
};

class GraphManager : public MultiThreadGfxFilterManager
{
public:
    GraphHost host{this};
    int created = 0;
    MultiThreadGfxFilterHost* GetHost() override { return &host; }
    GfxFilter* CreateFilter(MultiThreadGfxFilterHost* h, int, int instance) override
    {
        // A plain counter is enough, since the manager creates filters on the calling thread only.
        created++;
        return LnvView2WithUsmDetail::Create(h, instance);
    }
    FilterInfo* GetFilterInfo(int) override { return host.info; }
    void DestroyFilter(int, GfxFilter* f) override { delete f; }
    bool IsCancelled() override { return false; }
    void SetProgress(int, double) override {}
};
} // namespace

TEST(LnvView2WithUsmDetail, ThreadedRunsMatchTheCallingThread)
{
    // Each worker runs its own graph over its strip; the detail stage reads around the strip.
    auto src = Picture(90, 40);
    std::unique_ptr<ZelImage> reference;
    // One thread comes first because its image becomes the reference for the other counts.
    for (int threads : {1, 3, 6})
    {
        GraphManager m;
        ZelImageAccessor source(src.get(), kAccessRead);
        m.host.source = &source;
        FilterParams* p = m.host.params;
        GfxScalerFilter::SetAreaParams(p, 0, 0, 233, 101, 0, 0, 90, 40);
        p->SetDouble(p->FindParam("sharpness"), 1.0);
        p->SetDouble(p->FindParam("edgeBoost"), 0.8);
        p->SetDouble(p->FindParam("detailBoost"), 0.5);
        p->SetInt(p->FindParam("Enhance Detail"), 60);
        std::unique_ptr<ZelImage> out(new ZelImage(233, 101, src->format, 0));
        std::memset(out->data, 0xAB, static_cast<size_t>(out->stride) * 101);
        ZelImageAccessor dest(out.get(), kAccessWrite);
        m.SetThreadCount(threads);
        const IntRect area(0, 0, 233, 101);
        ASSERT_TRUE(m.Run(0, &dest, &area, true)) << threads;
        TileCacheRegistry::Instance().RemoveCache("UsmDetailSource");
        if (!reference)
            reference = std::move(out);
        else
        {
            // Without a second graph the run was not split, and equal bytes would prove nothing.
            EXPECT_GE(m.created, 2) << threads;
            EXPECT_TRUE(SameBytes(*out, *reference)) << threads;
        }
    }
}
