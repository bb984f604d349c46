/*
 * Tests the exposure filter as a whole against its parts. The expected result comes from running
 * brightness extraction, blur, curve and overlay one after another over whole images, while
 * ExposureRun drives the combined filter over a chosen area. Settings go into the host's
 * parameters before a run, and one graph may be run repeatedly. Further tests use flat images, a
 * stripe and neutral settings, where the outcome can be stated without the separate stages.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "libs/gfxlib/dru_brightnessoverlayfilter.h"
#include "libs/gfxlib/dru_extractbrightnessfilter.h"
#include "libs/gfxlib/dru_fixexposurecurve.h"
#include "libs/gfxlib/dru_gaussblur.h"
#include "libs/gfxlib/filterfixexposure.h"
#include "libs/gfxlib/tests/filtertesthost.h"

namespace
{
// Members are destroyed in reverse order, so the graph goes before the host and the accessor it
// works with. The host holds a pointer to the source member, so the object has to stay where it
// was built.
struct ExposureRun
{
    TestHost host{FilterFixExposure::kDescription};
    ZelImageAccessor source;
    std::unique_ptr<GfxFilter> graph;

    explicit ExposureRun(ZelImage& src) : source(&src, kAccessRead)
    {
        host.sources = {&source};
        graph.reset(FilterFixExposure::Create(&host, -1));
    }
    void Set(double brighten, double darken, double radius)
    {
        // The values are only stored here; the graph picks them up at its next use, so Set comes
        // before GetSourceArea or Run.
        FilterParams* p = host.params;
        p->SetDouble(p->FindParam("Brighten"), brighten);
        p->SetDouble(p->FindParam("Darken"), darken);
        p->SetDouble(p->FindParam("Radius"), radius);
    }
    void Run(ZelImage& dest, IntRect area)
    {
        ZelImageAccessor d(&dest, kAccessWrite);
        // The area may be smaller than the image, but the full destination size is passed along
        // with it.
        graph->Start(&area, static_cast<int32_t>(dest.width), static_cast<int32_t>(dest.height),
                     &dest.format);
        graph->ProcessLines(&d);
        graph->Stop();
    }
};

std::unique_ptr<ZelImage> Blank(const ZelImage& like, uint8_t fill)
{
    std::unique_ptr<ZelImage> im(
        new ZelImage(static_cast<int>(like.width), static_cast<int>(like.height), like.format, 0));
    // Fills whole rows by stride, padding bytes included.
    std::memset(im->data, fill, static_cast<size_t>(im->stride) * im->height);
    return im;
}

void Noise(ZelImage& im, uint32_t seed)
{
    for (uint32_t y = 0; y < im.height; y++)
        for (int64_t i = 0; i < im.stride; i++)
        {
            // A linear congruential step whose unsigned overflow wraps by definition, so a seed
            // gives the same image on every run. The top byte is used because the low bits of such
            // a generator repeat after short periods.
            seed = seed * 1664525u + 1013904223u;
            im.Row(y)[i] = static_cast<uint8_t>(seed >> 24);
        }
}

// One filter of the chain run on its own over whole images.
std::unique_ptr<ZelImage> Stage(const char* description, GfxFilterFactory factory,
                                const std::vector<ZelImage*>& inputs,
                                const std::function<void(FilterParams*)>& set = nullptr)
{
    TestHost host(description);
    std::vector<std::unique_ptr<ZelImageAccessor>> accessors;
    for (ZelImage* im : inputs)
    {
        // Accessors are held by pointer, so growth of the vector does not move them and the raw
        // pointers given to the host stay valid.
        accessors.emplace_back(new ZelImageAccessor(im, kAccessRead));
        host.sources.push_back(accessors.back().get());
    }
    if (set) set(host.params);
    // The output takes size and format from the first input, so every image along the chain below
    // has the format of the source.
    auto out = Blank(*inputs[0], 0);
    RunFilter(factory, host, *out);
    return out;
}

std::unique_ptr<ZelImage> StagesOneAfterAnother(ZelImage& src, double brighten, double darken, double radius)
{
    auto bright =
        Stage(Dru_ExtractBrightnessFilter::kDescription, Dru_ExtractBrightnessFilter::Create, {&src});
    auto blurred = Stage(Dru_GaussBlur::kDescription, Dru_GaussBlur::Create, {bright.get()},
                         [&](FilterParams* p) { p->SetDouble(p->FindParam("Radius"), radius); });
    auto curved = Stage(Dru_FixExposureCurve::kDescription, Dru_FixExposureCurve::Create, {blurred.get()},
                        [&](FilterParams* p)
                        {
                            p->SetDouble(p->FindParam("Brighten"), brighten);
                            p->SetDouble(p->FindParam("Darken"), darken);
                        });
    // The overlay takes the untouched source as input 0 and the curve's result as input 1; the
    // order of the two decides which is laid under the other.
    return Stage(Dru_BrightnessOverlayFilter::kDescription, Dru_BrightnessOverlayFilter::Create,
                 {&src, curved.get()});
}

int32_t Sample(ZelImage& im, int x, int y, int c)
{
    // Values stay in the range of the image's own depth, 0 to 255 or 0 to 65535.
    return im.format.GetBitsPerChannel() > 8 ? PixelAt<uint16_t>(im, x, y)[c] : PixelAt<uint8_t>(im, x, y)[c];
}

// Pixels of a that differ from b, inside the area and outside it.
void CountDifferences(ZelImage& a, ZelImage& b, IntRect area, int& inside, int& outside)
{
    inside = outside = 0;
    const int bpp = a.format.GetBytesPerPixel();
    for (int y = 0; y < static_cast<int>(a.height); y++)
        for (int x = 0; x < static_cast<int>(a.width); x++)
        {
            const bool in = x >= area.x && x < area.Right() && y >= area.y && y < area.Bottom();
            // Whole pixels are compared byte for byte, so alpha or padding that differs counts
            // too, and a pixel counts once however many channels differ.
            const bool differs =
                std::memcmp(a.Row(y) + x * bpp, b.Row(y) + x * bpp, static_cast<size_t>(bpp)) != 0;
            (in ? inside : outside) += differs;
        }
}
} // namespace

TEST(FilterFixExposure, SourceAreaGrowsByTheRadiusRoundedUp)
{
    // The margin is the radius rounded up and held to 50: 2.2 gives 3 and 80 gives 50. For 21 the
    // area 30,40 10x5 becomes 9,19 52x47. The source is just 4x4, so the result is not clipped to
    // the image.
    const struct
    {
        double radius;
        int32_t grow;
    } cases[] = {{21, 21}, {0.5, 1}, {0, 0}, {2.2, 3}, {50, 50}, {80, 50}};
    ZelImage src(4, 4, PixelFormat(kPixelArgb32), 0);
    for (const auto& c : cases)
    {
        ExposureRun run(src);
        run.Set(50, 50, c.radius);
        IntRect r(30, 40, 10, 5);
        run.graph->GetSourceArea(r, 0);
        EXPECT_EQ(r, IntRect(30 - c.grow, 40 - c.grow, 10 + 2 * c.grow, 5 + 2 * c.grow)) << c.radius;
    }
}

TEST(FilterFixExposure, MatchesItsStagesRunOneAfterAnother)
{
    const struct
    {
        int type, width, height;
        double brighten, darken, radius;
        IntRect area; // width -1: the whole image
    } cases[] = {
        {kPixelArgb32, 31, 23, 50, 50, 21, {}},
        {kPixelArgb64, 29, 19, 80, 30, 3.5, {4, 3, 17, 11}},
        {kPixelRgb24, 40, 9, 100, 0, 0, {}},
        {kPixelGray16, 17, 15, 0, 100, 50, {2, 2, 10, 10}},
        {kPixelCmyk32, 12, 30, 65, 45, 6, {0, 7, 12, 20}},
    };
    for (const auto& c : cases)
    {
        ZelImage src(c.width, c.height, PixelFormat(c.type), 0);
        Noise(src, static_cast<uint32_t>(c.type * 977 + c.width));
        // The default rectangle has width -1, which stands for the whole image here.
        const IntRect area = c.area.width < 0 ? IntRect(0, 0, c.width, c.height) : c.area;
        ExposureRun run(src);
        run.Set(c.brighten, c.darken, c.radius);
        // The fill is neither black nor white, so a stray write outside the area shows up against
        // the second, unwritten copy.
        auto dest = Blank(src, 0x5A), untouched = Blank(src, 0x5A);
        run.Run(*dest, area);
        int inside, outside;
        // The reference covers the whole image even when the area is smaller. Pixels on the rim of
        // the area therefore match only if the graph reads the real neighbours beyond it instead
        // of repeating the rim.
        auto expect = StagesOneAfterAnother(src, c.brighten, c.darken, c.radius);
        CountDifferences(*dest, *expect, area, inside, outside);
        EXPECT_EQ(inside, 0) << "type " << c.type << " radius " << c.radius;
        CountDifferences(*dest, *untouched, area, inside, outside);
        EXPECT_EQ(outside, 0) << "type " << c.type << ": only the area is written";

        // The same graph again with other settings: they reach the sub-filters anew.
        run.Set(c.darken, c.brighten, c.radius + 1);
        run.Run(*dest, area);
        expect = StagesOneAfterAnother(src, c.darken, c.brighten, c.radius + 1);
        CountDifferences(*dest, *expect, area, inside, outside);
        EXPECT_EQ(inside, 0) << "type " << c.type << " second run";
    }
}

TEST(FilterFixExposure, ConstantImagesMapThroughCurveAndOverlay)
{
    // Level L blurs to itself, the curve gives C, and L laid under C gives the result:
    // 64 -> 143 -> 71 lifts, 200 -> 107 -> 192 lowers, black and white stay, and
    // mid-grey moves by the one step the overlay allows.
    const struct
    {
        int32_t level, expect;
    } cases[] = {{64, 71}, {200, 192}, {0, 0}, {255, 255}, {128, 129}};
    for (const auto& c : cases)
    {
        ZelImage src(9, 7, PixelFormat(kPixelArgb32), 0);
        for (int y = 0; y < 7; y++)
            for (int x = 0; x < 9; x++)
            {
                uint8_t* p = PixelAt<uint8_t>(src, x, y);
                p[0] = p[1] = p[2] = static_cast<uint8_t>(c.level);
                // Alpha gets a value unlike any of the levels, so a colour result written into it
                // would be noticed.
                p[3] = 77;
            }
        // Set is not called, so the expected levels hold for the default settings of the
        // description; changing those defaults changes this table.
        ExposureRun run(src);
        auto dest = Blank(src, 0);
        run.Run(*dest, IntRect(0, 0, 9, 7));
        int wrong = 0;
        for (int y = 0; y < 7; y++)
            for (int x = 0; x < 9; x++)
            {
                const uint8_t* p = PixelAt<uint8_t>(*dest, x, y);
                wrong += p[0] != c.expect || p[1] != c.expect || p[2] != c.expect || p[3] != 77;
            }
        EXPECT_EQ(wrong, 0) << "level " << c.level;
    }
}

TEST(FilterFixExposure, SurroundingsDecideTheDirection)
{
    // A mid-grey stripe brightens among dark pixels and darkens among bright ones.
    for (int32_t around : {30, 230})
    {
        // The stripe is one column wide and the blur radius is 5, so the blurred brightness at the
        // stripe comes mostly from its surroundings.
        ZelImage src(21, 9, PixelFormat(kPixelRgb24), 0);
        for (int y = 0; y < 9; y++)
            for (int x = 0; x < 21; x++)
                for (int ch = 0; ch < 3; ch++)
                    PixelAt<uint8_t>(src, x, y)[ch] = static_cast<uint8_t>(x == 10 ? 128 : around);
        ExposureRun run(src);
        run.Set(50, 50, 5);
        auto dest = Blank(src, 0);
        run.Run(*dest, IntRect(0, 0, 21, 9));
        const int32_t stripe = Sample(*dest, 10, 4, 1);
        // Both limits lie 12 levels from 128, well beyond the single step that rounding may cause.
        if (around < 128)
            EXPECT_GT(stripe, 140);
        else
            EXPECT_LT(stripe, 116);
    }
}

TEST(FilterFixExposure, ZeroBrightenAndDarkenKeepTheSourceWithinOneStep)
{
    for (int type : {kPixelArgb32, kPixelArgb64, kPixelRgb24})
    {
        ZelImage src(23, 11, PixelFormat(type), 0);
        Noise(src, static_cast<uint32_t>(type));
        ExposureRun run(src);
        run.Set(0, 0, 5);
        auto dest = Blank(src, 0);
        run.Run(*dest, IntRect(0, 0, 23, 11));
        // Channels below the colour count may be off by one level; those after it, such as alpha,
        // must be equal. One level means one unit of the image's own depth, so the 16-bit case is
        // far stricter.
        const int colour = src.format.GetColourChannelCount(), channels = src.format.GetChannelCount();
        int far = 0, alphaChanged = 0;
        for (int y = 0; y < 11; y++)
            for (int x = 0; x < 23; x++)
                for (int ch = 0; ch < channels; ch++)
                {
                    const int32_t d = std::abs(Sample(*dest, x, y, ch) - Sample(src, x, y, ch));
                    if (ch < colour)
                        far += d > 1;
                    else
                        alphaChanged += d != 0;
                }
        EXPECT_EQ(far, 0) << "type " << type;
        EXPECT_EQ(alphaChanged, 0) << "type " << type;
    }
}
