/*
 * Tests film grain from the noise table and the arithmetic for a single value up to whole images.
 * The image tests recompute the expected pixels: a generator seeded with the row number draws a
 * start, and column plus start, modulo 16384, picks the table entry. Grain thus depends only on
 * the setting and the pixel's position, which is why strips, tiles and threaded runs must equal
 * one run over the full image. GrainRun drives a filter directly on the calling thread, while
 * GrainManager and its GrainHost go through the threaded engine.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "libs/gfxlib/filmgrain.h"
#include "libs/gfxlib/multithreadgfxfilterhost.h"
#include "libs/gfxlib/multithreadgfxfiltermanager.h"
#include "libs/gfxlib/filterinfo.h"
#include "libs/gfxlib/filterparams.h"
#include "libs/gfxlib/tests/filtertesthost.h"
#include "zel/zelhash.h"

namespace
{
// Keeps the host and the accessor it points to together. The image passed in must outlive the
// object, and a copy would still point to the accessor of the original. The grain setting is a
// percentage, so 100 here corresponds to 1.0 for BuildTable.
struct GrainRun
{
    TestHost host{FilmGrain::kDescription};
    ZelImageAccessor source;

    GrainRun(ZelImage& src, double grain) : source(&src, kAccessRead)
    {
        host.sources = {&source};
        host.params->SetDouble(host.params->FindParam("Film Grain"), grain);
    }
    void SetInt(const char* name, int32_t v) { host.params->SetInt(host.params->FindParam(name), v); }
    // One run over a part of the destination.
    void Run(ZelImage& dest, IntRect area)
    {
        ZelImageAccessor d(&dest, kAccessWrite);
        std::unique_ptr<GfxFilter> f(FilmGrain::Create(&host, -1));
        // Start receives the size of the whole destination besides the part to fill, and the area
        // stays in whole-image coordinates. Each call uses a new filter instance, so nothing
        // carries over from one part to the next.
        f->Start(&area, static_cast<int32_t>(dest.width), static_cast<int32_t>(dest.height), &dest.format);
        f->ProcessLines(&d);
        f->Stop();
    }
};

// The grain filter on all processors, through the engine's own threaded run.
class GrainHost : public MultiThreadGfxFilterHost
{
public:
    // Borrowed, and to be set before the run. The second argument of GetSourceAccessor is ignored,
    // so all callers share this one accessor.
    ImageAccessor* source = nullptr;
    GrainHost(MultiThreadGfxFilterManager* m) : MultiThreadGfxFilterHost(m, FilmGrain::kDescription) {}
    ImageAccessor* GetSourceAccessor(int input, int) override { return input == 0 ? source : nullptr; }
};

class GrainManager : public MultiThreadGfxFilterManager
{
public:
    // Members are built after the base class, so the pointer handed over here already refers to a
    // constructed MultiThreadGfxFilterManager.
    GrainHost host{this};
    MultiThreadGfxFilterHost* GetHost() override { return &host; }
    GfxFilter* CreateFilter(MultiThreadGfxFilterHost* h, int, int instance) override
    {
        return FilmGrain::Create(h, instance);
    }
    FilterInfo* GetFilterInfo(int) override { return host.info; }
    // Counterpart of CreateFilter, whose result the caller must hand back here to be freed.
    void DestroyFilter(int, GfxFilter* f) override { delete f; }
    bool IsCancelled() override { return false; }
    void SetProgress(int, double) override {}
};

// Fills the image with repeatable noise from a linear congruential generator with a fixed seed.
// Bits 16 to 23 are taken because the lowest bits of such a generator repeat after short periods.
// Row padding is filled as well.
std::unique_ptr<ZelImage> Pattern(int w, int h, int type)
{
    std::unique_ptr<ZelImage> image(new ZelImage(w, h, PixelFormat(type), 0));
    uint32_t v = 977;
    for (int y = 0; y < h; y++)
        for (int i = 0; i < image->stride; i++)
        {
            v = v * 1103515245u + 12345u;
            image->Row(y)[i] = static_cast<uint8_t>(v >> 16);
        }
    return image;
}

// Both images must have the same size and format, as only those of the first are read. Padding at
// the row ends is left out of the comparison.
bool SameImage(ZelImage& a, ZelImage& b)
{
    for (uint32_t y = 0; y < a.height; y++)
        if (std::memcmp(a.Row(y), b.Row(y), static_cast<size_t>(a.width) * a.format.GetBytesPerPixel()) != 0)
            return false;
    return true;
}
} // namespace

// The amplitude is the setting as a fraction, raised to 1.2, times 9000 and truncated. A setting
// of 25 gives 0.1895 x 9000 = 1705; 0.01 gives about 0.14, thus 0, and counts as no grain.
TEST(FilmGrain, TableAmplitudeFollowsTheSetting)
{
    const struct
    {
        double setting;
        int32_t c; // values lie in [-c, c - 1]
    } cases[] = {{100, 9000}, {25, static_cast<int32_t>(std::pow(0.25, 1.2) * 9000)}, {0.01, 0}, {0, 0}};
    for (const auto& c : cases)
    {
        std::vector<int32_t> table;
        // Starts true so that the zero settings show BuildTable clearing it.
        bool on = true;
        FilmGrain::BuildTable(c.setting / 100, table, on);
        // Must stop the test on failure, since the extremes of an empty table could not be
        // dereferenced below.
        ASSERT_EQ(table.size(), 16384u);
        EXPECT_EQ(on, c.c != 0) << c.setting;
        const auto [lo, hi] = std::minmax_element(table.begin(), table.end());
        EXPECT_GE(*lo, -c.c) << c.setting;
        EXPECT_LE(*hi, c.c == 0 ? 0 : c.c - 1) << c.setting;
        if (c.c > 0)
        {
            // Uniform over the range: the extremes are nearly reached and the mean is near 0.
            EXPECT_LT(*lo, -c.c * 99 / 100) << c.setting;
            EXPECT_GT(*hi, c.c * 99 / 100) << c.setting;
            double mean = 0;
            for (int32_t v : table)
                mean += v;
            // The mean of 16384 uniform values typically strays by about 0.5% of the amplitude, so
            // 5% leaves ample room.
            EXPECT_LT(std::fabs(mean / 16384), c.c * 0.05) << c.setting;
        }
    }
    // The same setting always makes the same table.
    std::vector<int32_t> a, b;
    bool on;
    FilmGrain::BuildTable(0.7, a, on);
    FilmGrain::BuildTable(0.7, b, on);
    EXPECT_EQ(a, b);
}

// Grain is weighted from one half at black to full strength at white. For level 40000 the weight
// is 0.5 + 40000 / 131070 = 0.805, so grain 1000 adds 805.
TEST(FilmGrain, GrainGrowsWithBrightnessAndClampsAtTheEnds)
{
    const struct
    {
        uint32_t m;
        int32_t grain;
        uint16_t expect;
    } cases[] = {{0, 1000, 500},  {40000, 1000, 40805}, {65535, 1000, 65535}, {65000, 800, 65535},
                 {100, -1000, 0}, {30000, -2000, 28542}, {1234, 0, 1234}};
    for (const auto& c : cases)
        EXPECT_EQ(FilmGrain::AddGrain(c.m, c.grain), c.expect) << c.m << " " << c.grain;
}

TEST(FilmGrain, EachPixelGetsItsRowAndColumnGrainOnColourChannelsOnly)
{
    auto src = Pattern(40, 6, 27);
    ZelImage dest(40, 6, PixelFormat(27), 0);
    GrainRun run(*src, 100);
    run.Run(dest, IntRect(0, 0, 40, 6));
    std::vector<int32_t> table;
    bool on;
    FilmGrain::BuildTable(1.0, table, on);
    for (int y = 0; y < 6; y++)
    {
        // Seeding by row lets a run that begins at any row find the same start without going
        // through the rows above.
        Random r(y);
        const uint32_t start = r.Next(16384);
        for (int x = 0; x < 40; x++)
        {
            // The index wraps at the table's end: column 39 with start 16380 reads entry 35. One
            // value serves all three colour channels of the pixel.
            const int32_t g = table[(x + start) % 16384];
            const uint16_t* in = PixelAt<uint16_t>(*src, x, y);
            const uint16_t* out = PixelAt<uint16_t>(dest, x, y);
            for (int c = 0; c < 3; c++)
                ASSERT_EQ(out[c], FilmGrain::AddGrain(in[c], g)) << x << "," << y;
            ASSERT_EQ(out[3], in[3]) << "alpha at " << x << "," << y;
        }
    }
}

TEST(FilmGrain, NoGrainPassesThroughWithTheOffset)
{
    auto src = Pattern(30, 20, 27);
    ZelImage dest(20, 10, PixelFormat(27), 0);
    GrainRun run(*src, 0);
    run.SetInt("Xoffset", 7);
    run.SetInt("Yoffset", 4);
    std::unique_ptr<GfxFilter> f(FilmGrain::Create(&run.host, -1));
    IntRect source(0, 0, 20, 10);
    // The area is changed in place from destination to source coordinates: moved by the offsets,
    // same size. It ends at column 27 and row 14, inside the 30 x 20 source, so no edge handling
    // is involved.
    f->GetSourceArea(source, 0);
    EXPECT_EQ(source, IntRect(7, 4, 20, 10));
    run.Run(dest, IntRect(0, 0, 20, 10));
    for (int y = 0; y < 10; y++)
        ASSERT_EQ(std::memcmp(dest.Row(y), PixelAt<uint8_t>(*src, 7, y + 4), 20 * 8), 0) << y;
}

TEST(FilmGrain, SamePixelSameGrainWhateverTheStripOrThread)
{
    for (int type : {27, 25})
    {
        auto src = Pattern(230, 37, type);
        ZelImage whole(230, 37, PixelFormat(type), 0);
        GrainRun(*src, 60).Run(whole, IntRect(0, 0, 230, 37));
        // Row strips and tiles on the calling thread, in an odd order.
        const std::vector<std::vector<IntRect>> splits = {
            {IntRect(0, 20, 230, 17), IntRect(0, 0, 230, 1), IntRect(0, 1, 230, 19)},
            {IntRect(117, 0, 113, 37), IntRect(0, 0, 117, 12), IntRect(0, 12, 3, 25), IntRect(3, 12, 114, 25)},
            {IntRect(229, 0, 1, 37), IntRect(0, 0, 229, 37)}};
        for (size_t s = 0; s < splits.size(); s++)
        {
            ZelImage parts(230, 37, PixelFormat(type), 0);
            // Clearing gives any pixel that a split failed to write a known value. The rectangles
            // of each split cover the image exactly once.
            std::memset(parts.data, 0, static_cast<size_t>(parts.stride) * 37);
            for (const IntRect& r : splits[s])
                GrainRun(*src, 60).Run(parts, r);
            EXPECT_TRUE(SameImage(parts, whole)) << "type " << type << " split " << s;
        }
        // The threaded run cuts the width into strips, one filter instance per worker.
        for (int threads : {1, 3, 4})
        {
            GrainManager m;
            ZelImageAccessor source(src.get(), kAccessRead);
            m.host.source = &source;
            // Has to equal the setting used for the reference image, or the tables would differ.
            m.host.params->SetDouble(m.host.params->FindParam("Film Grain"), 60);
            ZelImage out(230, 37, PixelFormat(type), 0);
            ZelImageAccessor dest(&out, kAccessWrite);
            m.SetThreadCount(threads);
            IntRect area(0, 0, 230, 37);
            ASSERT_TRUE(m.Run(0, &dest, &area, true)) << threads;
            EXPECT_TRUE(SameImage(out, whole)) << "type " << type << " threads " << threads;
        }
    }
}

TEST(FilmGrain, EightBitSourcesGetTheGrainOfTheirSixteenBitForm)
{
    auto src = Pattern(50, 4, 22);
    ZelImage dest(50, 4, PixelFormat(22), 0);
    GrainRun run(*src, 100);
    run.Run(dest, IntRect(0, 0, 50, 4));
    std::vector<int32_t> table;
    bool on;
    FilmGrain::BuildTable(1.0, table, on);
    int changed = 0;
    for (int y = 0; y < 4; y++)
    {
        Random r(y);
        const uint32_t start = r.Next(16384);
        for (int x = 0; x < 50; x++)
        {
            const uint8_t* in = PixelAt<uint8_t>(*src, x, y);
            const uint8_t* out = PixelAt<uint8_t>(dest, x, y);
            for (int c = 0; c < 3; c++)
            {
                // Multiplying by 257 maps 0 to 0 and 255 to 65535 exactly.
                const uint32_t wide = FilmGrain::AddGrain(in[c] * 257u, table[(x + start) % 16384]);
                // Scales back with rounding to nearest: 40805 becomes 159. Grain below about half
                // an 8-bit step, 128, therefore disappears.
                ASSERT_EQ(out[c], static_cast<uint8_t>((wide * 255 + 32767) / 65535)) << x << "," << y;
                changed += out[c] != in[c];
            }
            ASSERT_EQ(out[3], in[3]);
        }
    }
    // Of 600 colour values more than half must change, so the test cannot pass with grain that
    // does nothing.
    EXPECT_GT(changed, 300);
}

TEST(FilmGrain, DescriptionDeclaresTheGrainAmount)
{
    FilterInfo info(FilmGrain::kDescription);
    FilterParams p(info.params.c_str());
    EXPECT_EQ(info.id, 0xA003u);
    EXPECT_STREQ(info.name.c_str(), "Film Grain");
    EXPECT_EQ(info.inputNames.Count(), 1u);
    ASSERT_EQ(p.Count(), 3);
    EXPECT_DOUBLE_EQ(p.GetDouble("Film Grain"), 25);
    // With 1.0 as second argument the default 25 comes back as 0.25, the fraction BuildTable
    // takes; the lower-case name finds the same parameter.
    EXPECT_DOUBLE_EQ(p.GetDouble("film grain", 1.0), 0.25);
}
