/*
 * Checks the UsmDetail filter graph by comparing its output with that of the same filters run one
 * at a time over whole images. Picture makes the input, RunGraph runs the graph, and Reference
 * chains Apply calls, each feeding finished images to a single filter. Same and Difference then
 * compare results byte by byte. DetailHost and DetailManager put the graph through the
 * multithreaded runner, whose joined strips must equal a single run. The runs share the
 * TileCacheRegistry, so a graph run takes a new job serial first and removes the named cache
 * afterwards.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "libs/gfxlib/cachefilter.h"
#include "libs/gfxlib/dru_blend.h"
#include "libs/gfxlib/dru_blendwithmask.h"
#include "libs/gfxlib/dru_gaussblur.h"
#include "libs/gfxlib/filtergrayscale.h"
#include "libs/gfxlib/multithreadgfxfilterhost.h"
#include "libs/gfxlib/multithreadgfxfiltermanager.h"
#include "libs/gfxlib/solidcolor.h"
#include "libs/gfxlib/stretchcontrast.h"
#include "libs/gfxlib/subfilterhost.h"
#include "libs/gfxlib/filterinfo.h"
#include "libs/gfxlib/filterparams.h"
#include "libs/gfxlib/tests/filtertesthost.h"
#include "libs/gfxlib/tilecacheregistry.h"
#include "libs/gfxlib/unsharpmasking.h"
#include "libs/gfxlib/usmdetail.h"

namespace
{
using Image = std::unique_ptr<ZelImage>;
using Settings = std::function<void(FilterParams*)>;

// Settings are found by name at each call, so the tests depend on parameter names and not on their
// order in a filter's description.
void SetD(FilterParams* p, const char* name, double v)
{
    p->SetDouble(p->FindParam(name), v);
}

void SetI(FilterParams* p, const char* name, int32_t v)
{
    p->SetInt(p->FindParam(name), v);
}

// Left half busy texture, right half a smooth ramp, so the mask has both kinds of area.
Image Picture(int w, int h, int type)
{
    Image image(new ZelImage(w, h, PixelFormat(type), 0));
    const int n = image->format.GetChannelCount();
    // A fixed seed makes the texture the same on every run, so RunGraph and Reference can be
    // compared on equal input and a failure repeats.
    uint32_t r = 99;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            for (int c = 0; c < n; c++)
            {
                r = r * 1103515245u + 12345u;
                // The texture takes bits 8 to 23 of the generator. The ramp starts at 12000, which
                // 8-bit formats store as 46 after the shift by 8. In a picture 260 wide it passes
                // 16 bits: x = 130 gives 103000, stored as 37464, so there the ramp wraps around.
                const int32_t v = x < w / 2 ? static_cast<int32_t>((r >> 8) & 0xFFFF)
                                            : 12000 + x * 700 + y * 300 + c * 2000;
                if (image->format.GetBitsPerChannel() == 16)
                    PixelAt<uint16_t>(*image, x, y)[c] = static_cast<uint16_t>(v);
                else
                    PixelAt<uint8_t>(*image, x, y)[c] = static_cast<uint8_t>(v >> 8);
            }
    return image;
}

// One filter over whole images, as a reference for what the graph wires together.
Image Apply(const char* description, GfxFilterFactory factory, std::vector<ZelImage*> inputs,
            const Settings& set, const ZelImage& like)
{
    TestHost host(description);
    // Owns the accessors until the function returns. The host holds plain pointers to them, so
    // they have to outlive RunFilter.
    std::vector<std::unique_ptr<ZelImageAccessor>> accessors;
    for (ZelImage* im : inputs)
    {
        accessors.emplace_back(new ZelImageAccessor(im, kAccessRead));
        // Position in the inputs list becomes the source index, so callers must list images in the
        // order the filter expects them.
        host.sources.push_back(accessors.back().get());
    }
    if (set) set(host.params);
    // Size and format come from the like image, because a filter such as SolidColor has no input
    // to take them from.
    Image out(new ZelImage(static_cast<int>(like.width), static_cast<int>(like.height), like.format, 0));
    RunFilter(factory, host, *out);
    return out;
}

// One set of values drives both RunGraph and Reference, so the two cannot drift apart. The radii
// and mask limits differ from the defaults in the filter's description, so a setting that failed
// to arrive would change the result.
struct Detail
{
    double usmRadius = 2.5, usmStrength = 1.5, blurRadius = 4, maskBlurRadius = 3, maskMin = 3, maskMax = 30;
    int amount = 100;
    int view = 0;
};

Image RunGraph(ZelImage& src, const Detail& d)
{
    TestHost host(UsmDetail::kDescription);
    host.AssignJobSerial(); // a cache of its own for every run
    ZelImageAccessor source(&src, kAccessRead);
    // The graph has a single input. Its accessor is a local declared after the host and is needed
    // only while RunFilter runs.
    host.sources = {&source};
    FilterParams* p = host.params;
    // All eight declared parameters are written, so nothing in the result depends on a default.
    SetI(p, "Amount", d.amount);
    SetD(p, "UsmRadius", d.usmRadius);
    SetD(p, "UsmStrength", d.usmStrength);
    SetD(p, "BlurRadius", d.blurRadius);
    SetD(p, "MaskBlurRadius", d.maskBlurRadius);
    SetD(p, "MaskMin", d.maskMin);
    SetD(p, "MaskMax", d.maskMax);
    SetI(p, "View", d.view);
    Image out(new ZelImage(static_cast<int>(src.width), static_cast<int>(src.height), src.format, 0));
    RunFilter(UsmDetail::Create, host, *out);
    // Removed by name once the output is complete, so that no cached source rows stay in the
    // registry after the run.
    TileCacheRegistry::Instance().RemoveCache("UsmDetailSource");
    return out;
}

// The mask, built filter by filter: the blurred largest channel of |blur(image) - image|,
// stretched between the mask limits.
Image ReferenceMask(ZelImage& src, const Detail& d)
{
    // The unique_ptrs keep each intermediate image alive while the next filter reads it through a
    // raw pointer.
    Image blurred = Apply(Dru_GaussBlur::kDescription, Dru_GaussBlur::Create, {&src},
                          [&](FilterParams* p) { SetD(p, "Radius", d.blurRadius); }, src);
    Image difference = Apply(Dru_Blend::kDescription, Dru_Blend::Create, {blurred.get(), &src},
                             [](FilterParams* p) { SetI(p, "Blend Method", 8); }, src);
    Image gray = Apply(FilterGrayScale::kDescription, FilterGrayScale::Create, {difference.get()},
                       [](FilterParams* p) { SetI(p, "Type", 2); }, src);
    Image soft = Apply(Dru_GaussBlur::kDescription, Dru_GaussBlur::Create, {gray.get()},
                       [&](FilterParams* p) { SetD(p, "Radius", d.maskBlurRadius); }, src);
    return Apply(StretchContrast::kDescription, StretchContrast::Create, {soft.get()},
                 [&](FilterParams* p)
                 {
                     // Mask limits are given on a 0 to 255 scale while the stretch filter takes
                     // fractions: 3 becomes about 0.0118 and 30 about 0.118.
                     SetD(p, "Black Point", d.maskMin / 255);
                     SetD(p, "White Point", d.maskMax / 255);
                 },
                 src);
}

// Follows the same branches as the graph's views. The mask is needed by each of them, so it is
// built first and returned as it is for the mask view; the mask effect blends with a solid colour,
// and the amount plays a part in the normal view alone.
Image Reference(ZelImage& src, const Detail& d)
{
    Image mask = ReferenceMask(src, d);
    if (d.view == UsmDetail::kViewMask) return mask;
    // Both masked blends need the same inversion, with the source as first input and the changed
    // picture as second.
    const Settings invert = [](FilterParams* p) { SetI(p, "Invert Mask", 1); };
    if (d.view == UsmDetail::kViewMaskEffect)
    {
        Image red = Apply(SolidColor::kDescription, SolidColor::Create, {},
                          [](FilterParams* p) { SetI(p, "col", 0xFF0000); }, src);
        return Apply(Dru_BlendWithMask::kDescription, Dru_BlendWithMask::Create, {&src, red.get(), mask.get()},
                     invert, src);
    }
    Image sharp = Apply(UnsharpMasking::kDescription, UnsharpMasking::Create, {&src},
                        [&](FilterParams* p)
                        {
                            SetD(p, "radius", d.usmRadius);
                            SetD(p, "intensity", d.usmStrength);
                        },
                        src);
    Image masked = Apply(Dru_BlendWithMask::kDescription, Dru_BlendWithMask::Create, {&src, sharp.get(), mask.get()},
                         invert, src);
    // The amount is a percentage and the opacity runs to 255, with integer division: 100 gives
    // 255, 40 gives 102 and 0 gives 0.
    return Apply(Dru_Blend::kDescription, Dru_Blend::Create, {&src, masked.get()},
                 [&](FilterParams* p) { SetI(p, "Opacity", d.amount * 255 / 100); }, src);
}

// Equal pixels, leaving out a band of the given size at the right and the bottom.
// The graph on all processors: every worker builds its own graph.
class DetailHost : public MultiThreadGfxFilterHost
{
public:
    ImageAccessor* source = nullptr;
    explicit DetailHost(MultiThreadGfxFilterManager* m) : MultiThreadGfxFilterHost(m, UsmDetail::kDescription) {}
    // Input 0 is the one image the graph reads; a request for another input gets null.
    ImageAccessor* GetSourceAccessor(int input, int) override { return input == 0 ? source : nullptr; }
};

class DetailManager : public MultiThreadGfxFilterManager
{
public:
    // The base part of the manager is complete before this member is built, so its address can be
    // handed to the host here. The one host serves every worker.
    DetailHost host{this};
    MultiThreadGfxFilterHost* GetHost() override { return &host; }
    GfxFilter* CreateFilter(MultiThreadGfxFilterHost* h, int, int instance) override
    {
        // Makes a separate graph for each instance number, so workers share the settings in the
        // host but not the sub-filters. DestroyFilter deletes what is created here.
        return UsmDetail::Create(h, instance);
    }
    FilterInfo* GetFilterInfo(int) override { return host.info; }
    void DestroyFilter(int, GfxFilter* f) override { delete f; }
    bool IsCancelled() override { return false; }
    void SetProgress(int, double) override {}
};

// Compares rows with memcmp over the pixel bytes only, so padding at the end of a row and
// different strides do not matter. Sizes and format are taken from a, so b must match them. The
// band must stay below the width, since it is subtracted from it; a band of 3 on a 44 by 31 image
// compares 41 by 28 pixels.
bool Same(const ZelImage& a, const ZelImage& b, int band = 0)
{
    for (uint32_t y = 0; y + band < a.height; y++)
        if (std::memcmp(a.data + static_cast<int64_t>(y) * a.stride, b.data + static_cast<int64_t>(y) * b.stride,
                        static_cast<size_t>(a.width - band) * a.format.GetBytesPerPixel()) != 0)
            return false;
    return true;
}

// Counts differing bytes, not pixels, so one changed 16-bit channel can add 2. Both images must
// have the same size and format.
int64_t Difference(const ZelImage& a, const ZelImage& b)
{
    int64_t n = 0;
    for (uint32_t y = 0; y < a.height; y++)
        for (int64_t i = 0; i < static_cast<int64_t>(a.width) * a.format.GetBytesPerPixel(); i++)
            n += a.data[y * a.stride + i] != b.data[y * b.stride + i];
    return n;
}
} // namespace

TEST(UsmDetail, EveryViewIsItsFiltersRunOneAfterAnother)
{
    // Type 25 is read back as 16 bits per channel and type 20 as 8. The amount of 40 covers a
    // partial blend, where the opacity is neither 0 nor 255.
    const struct
    {
        int type, view, amount;
    } cases[] = {{25, UsmDetail::kViewMask, 100}, {25, UsmDetail::kViewMaskEffect, 100},
                 {25, UsmDetail::kViewNormal, 100}, {25, UsmDetail::kViewNormal, 40},
                 {20, UsmDetail::kViewNormal, 100}, {20, UsmDetail::kViewMask, 100}};
    for (const auto& c : cases)
    {
        Image src = Picture(44, 31, c.type);
        Detail d;
        d.view = c.view;
        d.amount = c.amount;
        Image out = RunGraph(*src, d);
        Image expect = Reference(*src, d);
        // Intermediate images of a graph reach past the right and bottom edges as far as
        // their readers ask, so the mask blur sees computed rather than repeated pixels
        // there; everything farther in is what the sequential runs give.
        EXPECT_TRUE(Same(*out, *expect, static_cast<int>(std::ceil(d.maskBlurRadius)))) << "type " << c.type << " view " << c.view << " amount " << c.amount;
        if (c.view == UsmDetail::kViewMask)
        {
            // Full where the texture is busy, empty over the smooth ramp.
            const int full = c.type == 25 ? 65535 : 255;
            const auto at = [&](int x, int y)
            { return c.type == 25 ? PixelAt<uint16_t>(*out, x, y)[0] : PixelAt<uint8_t>(*out, x, y)[0]; };
            // Both probes lie 14 pixels from the seam at x = 22, one on each side, to keep the
            // blurred transition between the halves away from them.
            EXPECT_EQ(at(8, 12), full) << c.type;
            EXPECT_EQ(at(36, 12), 0) << c.type;
        }
        // Every view changes the picture.
        EXPECT_GT(Difference(*out, *src), 100) << "type " << c.type << " view " << c.view;
    }
}

TEST(UsmDetail, StripsOnSeveralThreadsJoinSeamlessly)
{
    // Each worker's graph runs over its own strip and reads past the strip's edges into
    // real pixels, so the strips together are exactly the single run.
    Image src = Picture(260, 40, 25);
    // View is not set on the manager's host below, so the defaults of Detail must stand for the
    // same view as the description's default.
    Detail d;
    Image whole = RunGraph(*src, d);
    for (int threads : {2, 4})
    {
        DetailManager m;
        // A new serial for each thread count, together with the cache removal below, keeps one
        // round from reading rows cached by another.
        m.host.AssignJobSerial();
        ZelImageAccessor source(src.get(), kAccessRead);
        m.host.source = &source;
        FilterParams* p = m.host.params;
        SetI(p, "Amount", d.amount);
        SetD(p, "UsmRadius", d.usmRadius);
        SetD(p, "UsmStrength", d.usmStrength);
        SetD(p, "BlurRadius", d.blurRadius);
        SetD(p, "MaskBlurRadius", d.maskBlurRadius);
        SetD(p, "MaskMin", d.maskMin);
        SetD(p, "MaskMax", d.maskMax);
        ZelImage out(260, 40, src->format, 0);
        ZelImageAccessor dest(&out, kAccessWrite);
        m.SetThreadCount(threads);
        IntRect area(0, 0, 260, 40);
        ASSERT_TRUE(m.Run(0, &dest, &area, true)) << threads;
        TileCacheRegistry::Instance().RemoveCache("UsmDetailSource");
        // No band is left out here: both images come from the graph, so even the pixels at the
        // right and bottom edges have to agree.
        EXPECT_TRUE(Same(out, *whole)) << threads << " threads";
    }
}

TEST(UsmDetail, NoAmountReturnsTheImageUnprocessed)
{
    for (int type : {25, 20, 27})
    {
        Image src = Picture(37, 23, type);
        Detail d;
        d.amount = 0;
        // Strong sharpening makes sure that any trace of the processed branch would show up in the
        // comparison.
        d.usmStrength = 5;
        // The image returned by RunGraph is a temporary that lives until the end of this
        // statement, long enough for Same to read it.
        EXPECT_TRUE(Same(*RunGraph(*src, d), *src)) << type;
    }
}

TEST(UsmDetail, SettingsReachTheSubFiltersAtEveryRun)
{
    TestHost host(UsmDetail::kDescription);
    // A fixed serial gives a known cache tag: it is written as lowercase hexadecimal without a
    // prefix, here 2bc.
    host.jobSerial = 0x2BC;
    // Declared after the host, so the filter is destroyed first and never outlives the host it was
    // created with.
    std::unique_ptr<UsmDetail> f(static_cast<UsmDetail*>(UsmDetail::Create(&host, -1)));
    ASSERT_EQ(f->subFilters.Count(), 10u);
    SetD(host.params, "UsmRadius", 7.5);
    SetD(host.params, "MaskMax", 25.5);
    SetI(host.params, "Amount", 100);
    // Parameters set on the host reach the sub-filters through this call, so it has to come after
    // the settings and before the checks.
    f->ConfigureGraph();
    auto param = [&](GfxFilter* s, const char* name) { return s->host->params->GetDouble(name); };
    EXPECT_DOUBLE_EQ(param(f->sharpen, "radius"), 7.5);
    EXPECT_DOUBLE_EQ(param(f->sharpen, "blur"), 0);
    // 25.5 / 255 = 0.1, the same scaling that ReferenceMask applies.
    EXPECT_DOUBLE_EQ(param(f->stretch, "White Point"), 0.1);
    EXPECT_EQ(f->finalBlend->host->params->GetInt("Opacity"), 255);
    EXPECT_STREQ(f->cache->host->params->GetText(f->cache->host->params->FindParam("CacheTag")).c_str(), "2bc");
    EXPECT_STREQ(f->cache->host->params->GetText(f->cache->host->params->FindParam("CacheName")).c_str(),
                 "UsmDetailSource");
    EXPECT_EQ(f->OutputFilter(), f->finalBlend);
    SetI(host.params, "View", UsmDetail::kViewMask);
    SetD(host.params, "UsmRadius", 3);
    // A second call on the same graph must replace earlier values and choose the output anew. The
    // sharpen radius follows too, although the mask view does not end in that branch.
    f->ConfigureGraph();
    EXPECT_EQ(f->OutputFilter(), f->stretch);
    EXPECT_DOUBLE_EQ(param(f->sharpen, "radius"), 3);
    // The source area is the widest branch: the blur of the mask path on top of the first.
    IntRect r(20, 20, 10, 10);
    f->GetSourceArea(r, 0);
    // GetSourceArea widens r in place. BlurRadius was not set, so it is still 20, and that blur
    // alone accounts for 10 + 2 * 20 = 50; a larger width shows that the mask blur is added to it.
    EXPECT_GT(r.width, 10 + 2 * 20);
}

TEST(UsmDetail, DescriptionDeclaresOneInputAndTheMaskSettings)
{
    FilterInfo info(UsmDetail::kDescription);
    // The parameters are parsed from the text inside the description, so this checks the
    // declaration itself and needs no filter.
    FilterParams p(info.params.c_str());
    EXPECT_EQ(info.id, 0xD021u);
    EXPECT_STREQ(info.name.c_str(), "Enhanced Detail");
    EXPECT_EQ(info.inputNames.Count(), 1u);
    // Fatal on a mismatch, because the lookups by name below rely on the full set being there.
    ASSERT_EQ(p.Count(), 8);
    EXPECT_EQ(p.GetInt("Amount"), 100);
    EXPECT_DOUBLE_EQ(p.GetDouble("UsmRadius"), 10);
    EXPECT_DOUBLE_EQ(p.GetDouble("UsmStrength"), 1.25);
    EXPECT_DOUBLE_EQ(p.GetDouble("BlurRadius"), 20);
    EXPECT_DOUBLE_EQ(p.GetDouble("MaskBlurRadius"), 10);
    EXPECT_DOUBLE_EQ(p.GetDouble("MaskMin"), 0);
    EXPECT_DOUBLE_EQ(p.GetDouble("MaskMax"), 50);
    EXPECT_STREQ(p.GetValueText(p.FindParam("View")).c_str(), "Normal");
    p.SetInt(p.FindParam("View"), 2);
    EXPECT_STREQ(p.GetValueText(p.FindParam("View")).c_str(), "Mask");
}
