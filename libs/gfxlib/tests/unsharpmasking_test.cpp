/*
 * Checks the unsharp mask at 8 and 16 bits per channel, from its declared parameters and integer
 * kernel to the pixels it writes. Each case sets up a UsmRun over a source image and then takes
 * one of two ways: Prepared starts the filter so that its kernel can be read, while RunFilter
 * produces a whole destination image. Offsets have to be set before either call. Weights are
 * fixed-point with 4096 standing for 1, so expected values come from a sum shifted right by 12.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <numeric>

#include "libs/gfxlib/filterinfo.h"
#include "libs/gfxlib/filterparams.h"
#include "libs/gfxlib/tests/filtertesthost.h"
#include "libs/gfxlib/unsharpmasking.h"

namespace
{
// The host keeps a pointer to the source member, so a run must stay where it was built, and the
// image passed in has to outlive it.
struct UsmRun
{
    TestHost host{UnsharpMasking::kDescription};
    ZelImageAccessor source;

    UsmRun(ZelImage& src, double radius, double intensity, double blur) : source(&src, kAccessRead)
    {
        host.sources = {&source};
        Set("radius", radius);
        Set("intensity", intensity);
        Set("blur", blur);
    }
    // Parameter names match regardless of case: the lower-case names used here reach the
    // parameters that the description test reads as "Radius", "Intensity" and "Blur".
    void Set(const char* name, double v) { host.params->SetDouble(host.params->FindParam(name), v); }
    void SetInt(const char* name, int32_t v) { host.params->SetInt(host.params->FindParam(name), v); }
    // The filter as prepared for a run, so its kernel can be looked at.
    std::unique_ptr<UnsharpMasking> Prepared()
    {
        // The returned filter still refers to this run's host, so callers keep the run alive for
        // longer than the filter. A 1 x 1 area is enough, as the kernel depends on the settings
        // and not on the size.
        std::unique_ptr<UnsharpMasking> f(static_cast<UnsharpMasking*>(UnsharpMasking::Create(&host, -1)));
        IntRect area(0, 0, 1, 1);
        PixelFormat fmt = source.GetPixelFormat();
        f->Start(&area, 1, 1, &fmt);
        return f;
    }
};

int32_t Value(ZelImage& im, int x, int y, int c)
{
    // Any depth other than 16 bits is read as one byte per channel.
    return im.format.GetBitsPerChannel() == 16 ? PixelAt<uint16_t>(im, x, y)[c] : PixelAt<uint8_t>(im, x, y)[c];
}

void SetValue(ZelImage& im, int x, int y, int c, int32_t v)
{
    if (im.format.GetBitsPerChannel() == 16)
        PixelAt<uint16_t>(im, x, y)[c] = static_cast<uint16_t>(v);
    else
        PixelAt<uint8_t>(im, x, y)[c] = static_cast<uint8_t>(v);
}

void Fill(ZelImage& im, int32_t v)
{
    for (uint32_t y = 0; y < im.height; y++)
        for (uint32_t x = 0; x < im.width; x++)
            for (int c = 0; c < im.format.GetChannelCount(); c++)
                SetValue(im, static_cast<int>(x), static_cast<int>(y), c, v);
}

// Holds an index inside 0 to n - 1, which repeats the edge pixels: with n = 24, -1 becomes 0 and
// 24 becomes 23.
int Clamp(int v, int n)
{
    return v < 0 ? 0 : v >= n ? n - 1 : v;
}
} // namespace

TEST(UnsharpMasking, NoIntensityAndNoBlurCopiesTheSourceRow)
{
    // A zero intensity has to give an exact copy whatever the radius, even 50. The offsets are
    // small enough that the compared block stays inside the 17 x 9 source: 4 + 12 = 16 columns and
    // 2 + 6 = 8 rows at most.
    const struct
    {
        int type;
        int dx, dy;
        double radius;
    } cases[] = {{22, 0, 0, 2}, {27, 0, 0, 2}, {10, 3, 2, 2}, {27, 4, 1, 50}, {22, 0, 0, 0}};
    for (const auto& c : cases)
    {
        ZelImage src(17, 9, PixelFormat(c.type), 0), dest(12, 6, PixelFormat(c.type), 0);
        // The pattern changes from byte to byte and from row to row, so a copy displaced by a
        // pixel or a row would not compare equal.
        for (uint32_t y = 0; y < src.height; y++)
            for (int i = 0; i < src.stride; i++)
                src.Row(y)[i] = static_cast<uint8_t>(i * 31 + y * 17 + 5);
        UsmRun run(src, c.radius, 0, 0);
        run.SetInt("Xoffset", c.dx);
        run.SetInt("Yoffset", c.dy);
        RunFilter(UnsharpMasking::Create, run.host, dest);
        const int bpp = PixelFormat(c.type).GetBytesPerPixel();
        for (int y = 0; y < 6; y++)
            ASSERT_EQ(std::memcmp(dest.Row(y), src.Row(y + c.dy) + c.dx * bpp, static_cast<size_t>(12 * bpp)), 0)
                << "type " << c.type << " row " << y;
    }
}

TEST(UnsharpMasking, SourceAreaGrowsByTheLargerRadiusThenMoves)
{
    // The larger of radius and blur is rounded up and added on every side, then the offsets move
    // the result. For radius 2.2 the margin is 3: the width becomes 30 + 6 = 36, x is 10 - 3 + 3 =
    // 10 and y is 20 - 3 - 4 = 13.
    const struct
    {
        double radius, blur;
        int dx, dy;
        IntRect expect;
    } cases[] = {{2, 0, 0, 0, IntRect(8, 18, 34, 14)},
                 {2.2, 0.5, 3, -4, IntRect(10, 13, 36, 16)},
                 {0.3, 6.5, 0, 0, IntRect(3, 13, 44, 24)},
                 {0, 0, 1, 1, IntRect(11, 21, 30, 10)}};
    for (const auto& c : cases)
    {
        ZelImage src(4, 4, PixelFormat(22), 0);
        UsmRun run(src, c.radius, 1, c.blur);
        run.SetInt("Xoffset", c.dx);
        run.SetInt("Yoffset", c.dy);
        // The source area is asked for without a Start, so it must come from the parameters alone.
        std::unique_ptr<GfxFilter> f(UnsharpMasking::Create(&run.host, -1));
        IntRect r(10, 20, 30, 10);
        f->GetSourceArea(r, 0);
        EXPECT_EQ(r, c.expect) << c.radius << " " << c.blur;
    }
}

TEST(UnsharpMasking, KernelSumsTo4096WithTheSharpeningMassOnTheCentre)
{
    ZelImage src(1, 1, PixelFormat(22), 0);
    // Radius 1, intensity 1: off-centre cells -4096 e^(-3 d^2) / sum, rounded.
    {
        UsmRun run(src, 1, 1, 0);
        auto f = run.Prepared();
        ASSERT_FALSE(f->identity);
        ASSERT_EQ(f->kernelRadius, 1);
        // The outer cells add up to -4 x 169 - 4 x 8 = -708, and the centre makes up for them with
        // 4096 + 708 = 4804. A total of exactly 4096 is what leaves flat areas at their level.
        const std::vector<int32_t> expect = {-8, -169, -8, -169, 4804, -169, -8, -169, -8};
        EXPECT_EQ(f->kernel, expect);
    }
    for (double intensity : {0.5, 1.0, 10.0})
    {
        UsmRun run(src, 4.5, intensity, 0);
        auto f = run.Prepared();
        // The radius of 4.5 rounds up to 5, giving 2 x 5 + 1 = 11 cells a side.
        ASSERT_EQ(f->kernelSize, 11);
        const int32_t K = f->kernelRadius, n = f->kernelSize;
        int64_t others = 0;
        for (int i = 0; i < n; i++)
            for (int j = 0; j < n; j++)
            {
                const int32_t w = f->kernel[static_cast<size_t>(i * n + j)];
                if (i == K && j == K) continue;
                EXPECT_LE(w, 0) << i << "," << j;
                // Symmetry about the diagonal and between top and bottom together imply symmetry
                // between left and right.
                EXPECT_EQ(w, f->kernel[static_cast<size_t>(j * n + i)]);
                EXPECT_EQ(w, f->kernel[static_cast<size_t>((n - 1 - i) * n + j)]);
                others += w;
            }
        // The centre is the remainder and not a rounded weight of its own, so rounding errors in
        // the other cells cannot shift the brightness.
        EXPECT_EQ(f->kernel[static_cast<size_t>(K * n + K)], 4096 - others);
        // With a kernel this wide, more than nine tenths of the sharpening weight lies off the
        // centre, and the centre has to balance it. At intensity 10 that puts it above 40960.
        EXPECT_GT(f->kernel[static_cast<size_t>(K * n + K)], 4096 + 4096 * intensity * 0.9);
    }
    // Blur alone: every cell positive, still summing to 4096.
    UsmRun blurOnly(src, 0, 1, 3);
    // A radius of 0 switches the sharpening off even though the intensity is 1, and the kernel
    // radius then follows the blur.
    auto f = blurOnly.Prepared();
    EXPECT_TRUE(f->noSharpening);
    EXPECT_EQ(f->kernelRadius, 3);
    EXPECT_EQ(std::accumulate(f->kernel.begin(), f->kernel.end(), 0), 4096);
    for (int32_t w : f->kernel)
        EXPECT_GE(w, 0);
}

TEST(UnsharpMasking, KnownValuesWithTheOvershootClamp)
{
    // A flat 100 with one 200 in the middle, radius 1, intensity 1 (the kernel above). The
    // bright pixel would reach 217 and is held at (255 x 820 + 200 x 3276) >> 12 = 211; its
    // side neighbours dip to 95, its diagonal ones to 99; far pixels stay at 100. At 16 bits
    // the same picture (x 257) gives 54229 (clamped from 55842), 24639 and 25649.
    const struct
    {
        int type, scale;
        int32_t centre, side, diagonal;
    } cases[] = {{10, 1, 211, 95, 99}, {22, 1, 211, 95, 99}, {11, 257, 54229, 24639, 25649}};
    for (const auto& c : cases)
    {
        ZelImage src(7, 7, PixelFormat(c.type), 0), dest(7, 7, PixelFormat(c.type), 0);
        Fill(src, 100 * c.scale);
        for (int ch = 0; ch < src.format.GetChannelCount(); ch++)
            SetValue(src, 3, 3, ch, 200 * c.scale);
        UsmRun run(src, 1, 1, 0);
        RunFilter(UnsharpMasking::Create, run.host, dest);
        for (int ch = 0; ch < src.format.GetChannelCount(); ch++)
        {
            EXPECT_EQ(Value(dest, 3, 3, ch), c.centre) << c.type;
            // The shift drops the fraction: a side neighbour sums to 100 x 4096 - 100 x 169 =
            // 392700, which is 95.9 and comes out as 95. A diagonal one sums to 408800 and comes
            // out as 99.
            EXPECT_EQ(Value(dest, 2, 3, ch), c.side) << c.type;
            EXPECT_EQ(Value(dest, 3, 4, ch), c.side) << c.type;
            EXPECT_EQ(Value(dest, 4, 4, ch), c.diagonal) << c.type;
            // Both of these pixels lie on the border, where the kernel reaches past the image.
            // They keep their level only if the cells outside are filled with matching content.
            EXPECT_EQ(Value(dest, 0, 0, ch), 100 * c.scale) << c.type;
            EXPECT_EQ(Value(dest, 6, 3, ch), 100 * c.scale) << c.type;
        }
        // With offsets the same values land where the source is moved to.
        ZelImage moved(5, 5, PixelFormat(c.type), 0);
        UsmRun shifted(src, 1, 1, 0);
        shifted.SetInt("Xoffset", 1);
        shifted.SetInt("Yoffset", 2);
        RunFilter(UnsharpMasking::Create, shifted.host, moved);
        // Destination (x, y) shows source (x + 1, y + 2), so the bright pixel at (3, 3) appears at
        // (2, 1).
        EXPECT_EQ(Value(moved, 2, 1, 0), c.centre) << c.type;
        EXPECT_EQ(Value(moved, 1, 1, 0), c.side) << c.type;
        EXPECT_EQ(Value(moved, 3, 2, 0), c.diagonal) << c.type;
    }
}

TEST(UnsharpMasking, StepOvershootStaysWithinTheLocalBounds)
{
    // A strong sharpen of a step from 50 to 200 (and its 16-bit form) rings hard; every
    // result stays within 0.8 x the 5 x 5 minimum and 0.8 x the maximum + 0.2 x full scale,
    // and both bounds are actually met next to the step.
    for (int type : {22, 27})
    {
        // The factor 257 maps the 8-bit range exactly onto 16 bits, as 255 x 257 = 65535.
        const int32_t M = type == 27 ? 65535 : 255, scale = type == 27 ? 257 : 1;
        ZelImage src(24, 8, PixelFormat(type), 0), dest(24, 8, PixelFormat(type), 0);
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 24; x++)
                for (int ch = 0; ch < 4; ch++)
                    SetValue(src, x, y, ch, (x < 11 ? 50 : 200) * scale);
        UsmRun run(src, 5, 10, 0.5);
        RunFilter(UnsharpMasking::Create, run.host, dest);
        bool metLow = false, metHigh = false;
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 24; x++)
                for (int ch = 0; ch < 4; ch++)
                {
                    int64_t lo = M, hi = 0;
                    for (int dy = -2; dy <= 2; dy++)
                        for (int dx = -2; dx <= 2; dx++)
                        {
                            const int64_t v = Value(src, Clamp(x + dx, 24), Clamp(y + dy, 8), ch);
                            lo = v < lo ? v : lo;
                            hi = v > hi ? v : hi;
                        }
                    // Beside the step at 8 bits the bounds are (50 x 3276) >> 12 = 39 and (255 x
                    // 820 + 200 x 3276) >> 12 = 211. The two weights add up to 4096, so a
                    // neighbourhood containing full white has full white as its upper bound.
                    const int64_t low = (lo * 3276) >> 12, high = (M * 820 + hi * 3276) >> 12;
                    const int32_t v = Value(dest, x, y, ch);
                    ASSERT_GE(v, low) << type << " at " << x << "," << y;
                    ASSERT_LE(v, high) << type << " at " << x << "," << y;
                    // Only pixels whose 5 x 5 neighbourhood spans the step count, which are
                    // columns 9 to 12. Without these flags, a filter that hardly sharpened would
                    // pass the range checks too.
                    metLow = metLow || (v == low && lo != hi);
                    metHigh = metHigh || (v == high && lo != hi);
                }
        EXPECT_TRUE(metLow) << type;
        EXPECT_TRUE(metHigh) << type;
    }
}

TEST(UnsharpMasking, BrightDotOnBlackAtFullIntensityStaysBright)
{
    // At intensity 10 the centre weight is near 43500: a white 16-bit dot sums to about
    // 2.85e9, past what 32 bits hold. The dot must come out at its upper bound, full white,
    // and the 8-bit form likewise.
    for (int type : {11, 10})
    {
        const int32_t M = type == 11 ? 65535 : 255;
        ZelImage src(21, 21, PixelFormat(type), 0), dest(21, 21, PixelFormat(type), 0);
        Fill(src, 0);
        SetValue(src, 10, 10, 0, M);
        UsmRun run(src, 5, 10, 0);
        RunFilter(UnsharpMasking::Create, run.host, dest);
        EXPECT_EQ(Value(dest, 10, 10, 0), M) << type;
        // The corner is ten pixels from the dot, beyond the reach of a radius 5 kernel, so it must
        // remain black.
        EXPECT_EQ(Value(dest, 0, 0, 0), 0) << type;
    }
}

TEST(UnsharpMasking, DescriptionDeclaresOffsetsAndTheThreeStrengths)
{
    FilterInfo info(UnsharpMasking::kDescription);
    // The parameter set is built from the text that the description parser extracts, so this
    // covers the declaration and its parsing together.
    FilterParams p(info.params.c_str());
    EXPECT_EQ(info.id, 0xA009u);
    EXPECT_STREQ(info.name.c_str(), "Unsharp Masking");
    EXPECT_EQ(info.inputNames.Count(), 1u);
    ASSERT_EQ(p.Count(), 5);
    EXPECT_DOUBLE_EQ(p.GetDouble("Radius"), 2);
    EXPECT_DOUBLE_EQ(p.GetDouble("Intensity"), 1);
    EXPECT_DOUBLE_EQ(p.GetDouble("Blur"), 0);
    // Values above the declared maximum are held at it when set: 80 is stored as 50.
    p.SetDouble(p.FindParam("radius"), 80);
    EXPECT_DOUBLE_EQ(p.GetDouble("radius"), 50);
    // No upper bound below the lower one: offsets take any value, negative ones too.
    p.SetInt(p.FindParam("Xoffset"), -7);
    EXPECT_EQ(p.GetInt("Xoffset"), -7);
}
