/*
 * Tests the Gaussian blur through its kernel, its source area and its pixels. BlurRun drives the
 * real filter, while ReferenceBlur computes the same result plainly from the same kernel, so an
 * error in the weights would not show in that comparison; the kernel test checks them separately.
 * Sample and SetSample hide whether a channel has 8 or 16 bits.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "libs/gfxlib/dru_gaussblur.h"
#include "libs/gfxlib/tests/filtertesthost.h"

namespace
{
// The host keeps a pointer to the source member, so a run object must not be moved. Each call of
// Run makes a new filter, so no filter state passes from one run to the next.
struct BlurRun
{
    TestHost host{Dru_GaussBlur::kDescription};
    ZelImageAccessor source;

    BlurRun(ZelImage& src, double radius) : source(&src, kAccessRead)
    {
        host.sources = {&source};
        // The radius has to be in the parameters before the filter starts.
        host.params->SetDouble(host.params->FindParam("Radius"), radius);
    }

    void Run(ZelImage& dest, IntRect area)
    {
        ZelImageAccessor destAccessor(&dest, kAccessWrite);
        std::unique_ptr<GfxFilter> f(Dru_GaussBlur::Create(&host, -1));
        f->Start(&area, static_cast<int32_t>(dest.width), static_cast<int32_t>(dest.height), &dest.format);
        f->ProcessLines(&destAccessor);
        f->Stop();
    }
};

int32_t Sample(ZelImage& im, int x, int y, int c)
{
    if (im.format.GetBitsPerChannel() == 8) return PixelAt<uint8_t>(im, x, y)[c];
    return PixelAt<uint16_t>(im, x, y)[c];
}

void SetSample(ZelImage& im, int x, int y, int c, int32_t v)
{
    if (im.format.GetBitsPerChannel() == 8)
        PixelAt<uint8_t>(im, x, y)[c] = static_cast<uint8_t>(v);
    else
        PixelAt<uint16_t>(im, x, y)[c] = static_cast<uint16_t>(v);
}

int32_t Quantise(double sum, int32_t M)
{
    // Truncates after a slight stretch, so that full level survives and a sum that falls a hair
    // short keeps its level. With M = 255 the factor is 255.99 / 255: 255 becomes 255.99 and gives
    // 255, and 127.9999 becomes about 128.5 and gives 128. The filter has to round the same way,
    // as results are compared exactly.
    const int64_t v = static_cast<int64_t>(sum * ((0.99 + M) / M));
    return static_cast<int32_t>(v < 0 ? 0 : v > M ? M : v);
}

int Clamp(int v, int n)
{
    // Positions beyond an edge repeat the edge pixel: with n = 9, -2 gives 0 and 11 gives 8.
    return v < 0 ? 0 : v >= n ? n - 1 : v;
}

// The blur written out plainly over the whole image: a horizontal pass rounded to whole
// levels, then a vertical pass over its result, edges clamped.
std::vector<int32_t> ReferenceBlur(ZelImage& src, double radius)
{
    ValueArray<double> k;
    Dru_GaussBlur::BuildKernel(radius, k);
    // The count is odd, so h is the index of the centre weight: 7 weights give 3 on either side.
    const int K = static_cast<int>(k.Count()), h = K / 2;
    const int W = static_cast<int>(src.width), Ht = static_cast<int>(src.height);
    const int C = src.format.GetChannelCount();
    const int32_t M = src.format.GetBitsPerChannel() == 8 ? 255 : 65535;
    std::vector<int32_t> mid(static_cast<size_t>(W * Ht * C)), out(mid.size());
    for (int y = 0; y < Ht; y++)
        for (int x = 0; x < W; x++)
            for (int c = 0; c < C; c++)
            {
                double s = 0;
                for (int j = 0; j < K; j++)
                    s += k[static_cast<uint64_t>(j)] * Sample(src, Clamp(x - h + j, W), y, c);
                // Storing whole levels between the passes is part of the expected result; keeping
                // the fraction would change some final values.
                mid[static_cast<size_t>((y * W + x) * C + c)] = Quantise(s, M);
            }
    // Starts after the horizontal pass has finished for all rows, since a pixel needs rows of mid
    // below it as well as above.
    for (int y = 0; y < Ht; y++)
        for (int x = 0; x < W; x++)
            for (int c = 0; c < C; c++)
            {
                double s = 0;
                for (int j = 0; j < K; j++)
                    s += k[static_cast<uint64_t>(j)] *
                         mid[static_cast<size_t>((Clamp(y - h + j, Ht) * W + x) * C + c)];
                out[static_cast<size_t>((y * W + x) * C + c)] = Quantise(s, M);
            }
    return out;
}
} // namespace

TEST(GaussBlur, KernelHalfWidthFollowsTheRadiusUpToSixty)
{
    // The count is 2h + 1, with h the radius rounded up and held to 60: 2.5 gives 3 and 7 weights,
    // 59.5 gives 60 and 121, and 100 gives the same 121.
    const struct
    {
        double radius;
        int count;
    } cases[] = {{2.5, 7}, {0.1, 3}, {1.0, 3}, {59.5, 121}, {100, 121}};
    for (const auto& c : cases)
    {
        ValueArray<double> k;
        Dru_GaussBlur::BuildKernel(c.radius, k);
        ASSERT_EQ(static_cast<int>(k.Count()), c.count) << c.radius;
        double sum = 0;
        for (uint64_t i = 0; i < k.Count(); i++)
        {
            sum += k[i];
            // The weights mirror around the centre and sum to 1; otherwise the blur would shift
            // the image or change the level of flat areas.
            EXPECT_DOUBLE_EQ(k[i], k[k.Count() - 1 - i]) << c.radius;
        }
        EXPECT_NEAR(sum, 1.0, 1e-12) << c.radius;
    }
    ValueArray<double> tiny;
    Dru_GaussBlur::BuildKernel(0.1, tiny);
    // The smallest kernel still has three weights, but the outer ones are about exp(-177), so a
    // radius of 0.1 leaves pixels as they are.
    EXPECT_LT(tiny[0], 1e-70);
    EXPECT_DOUBLE_EQ(tiny[1], 1.0);
    // The weights of the default radius: exp(-sqrt(pi) / 6.25 * e^2), normalised.
    ValueArray<double> k;
    Dru_GaussBlur::BuildKernel(2.5, k);
    double raw[7], sum = 0;
    for (int i = 0; i < 7; i++)
        sum += raw[i] = std::exp(-(1.7724538509055159 / 6.25) * ((i - 3) * (i - 3)));
    for (int i = 0; i < 7; i++)
        EXPECT_NEAR(k[static_cast<uint64_t>(i)], raw[i] / sum, 1e-15);
}

TEST(GaussBlur, SourceAreaGrowsByTheKernelOnBothAxes)
{
    ZelImage src(4, 4, PixelFormat(22), 0);
    BlurRun run(src, 2.5);
    std::unique_ptr<GfxFilter> f(Dru_GaussBlur::Create(&run.host, -1));
    // Radius 2.5 reaches 3 pixels each way: 10 - 3 = 7, 20 - 3 = 17, 5 + 6 = 11 and 6 + 6 = 12.
    // The 4x4 source does not limit the result.
    IntRect r(10, 20, 5, 6);
    f->GetSourceArea(r, 0);
    EXPECT_EQ(r, IntRect(7, 17, 11, 12));
    // Every record of the description arrives: the radius and both format lists.
    EXPECT_EQ(run.host.info->id, 0x9320u);
    EXPECT_EQ(run.host.info->colorModels.Count(), 6u);
    EXPECT_EQ(run.host.info->bitsPerChannel.Count(), 2u);
}

TEST(GaussBlur, ConstantImagesStayConstant)
{
    // Black and full level are the ends where a rounding error would drop a level or run over.
    // Radius 9 has 19 weights, more than either side of the 13x9 image, so edges are repeated on
    // both sides of a pixel at once.
    const struct
    {
        int type;
        int32_t value;
    } cases[] = {{22, 0}, {22, 255}, {22, 128}, {27, 0}, {27, 65535}, {27, 255}, {11, 65535}, {10, 255}};
    for (const auto& c : cases)
        for (double radius : {2.5, 9.0})
        {
            ZelImage src(13, 9, PixelFormat(c.type), 0), dest(13, 9, PixelFormat(c.type), 0);
            const int C = src.format.GetChannelCount();
            for (int y = 0; y < 9; y++)
                for (int x = 0; x < 13; x++)
                    for (int ch = 0; ch < C; ch++)
                        SetSample(src, x, y, ch, c.value);
            BlurRun run(src, radius);
            run.Run(dest, IntRect(0, 0, 13, 9));
            int wrong = 0;
            for (int y = 0; y < 9; y++)
                for (int x = 0; x < 13; x++)
                    for (int ch = 0; ch < C; ch++)
                        wrong += Sample(dest, x, y, ch) != c.value;
            EXPECT_EQ(wrong, 0) << "type " << c.type << " value " << c.value << " radius " << radius;
        }
}

TEST(GaussBlur, MatchesAStraightforwardTwoPassComputation)
{
    // The small images are narrower than their kernels, down to a single pixel. The area 6,5 5x4
    // touches the right and bottom edges of its 11x9 image, while 3,2 5x4 has source pixels on all
    // sides that the blur must read.
    const struct
    {
        int type, width, height;
        double radius;
        IntRect area; // width -1: the whole image
    } cases[] = {
        {22, 9, 7, 2.5, {}},
        {27, 9, 7, 2.5, {}},
        {10, 6, 5, 0.7, {}},
        {11, 5, 8, 4.0, {}},
        {20, 3, 2, 6.0, {}},
        {22, 1, 1, 2.5, {}},
        {27, 12, 10, 1.5, {3, 2, 5, 4}},
        {22, 11, 9, 3.0, {6, 5, 5, 4}},
        // Rows wider than the stretches the passes sum in, starting and ending inside one.
        {27, 300, 6, 3.0, {}},
        {22, 400, 5, 2.5, {5, 1, 390, 3}},
        {11, 700, 3, 1.5, {}},
        // Pixels with a padding channel that is not convolved.
        {21, 9, 7, 2.5, {}},
        {26, 200, 4, 4.0, {3, 0, 190, 4}},
    };
    for (const auto& c : cases)
    {
        ZelImage src(c.width, c.height, PixelFormat(c.type), 0),
            dest(c.width, c.height, PixelFormat(c.type), 0);
        const int C = src.format.GetChannelCount();
        const int32_t M = src.format.GetBitsPerChannel() == 8 ? 255 : 65535;
        // The seed depends on type and width, so a failing case can be repeated with the same
        // pixels.
        uint32_t seed = 12345u + static_cast<uint32_t>(c.type * 31 + c.width);
        for (int y = 0; y < c.height; y++)
            for (int x = 0; x < c.width; x++)
                for (int ch = 0; ch < C; ch++)
                {
                    seed = seed * 1664525u + 1013904223u;
                    // The low 8 bits are dropped because they vary least in such a generator; the
                    // remainder by M + 1 then covers the full range 0 to M.
                    SetSample(src, x, y, ch,
                              static_cast<int32_t>((seed >> 8) % static_cast<uint32_t>(M + 1)));
                    // The destination starts at 7 everywhere, so a sample outside the area with
                    // another value was written by the filter.
                    SetSample(dest, x, y, ch, 7);
                }
        const IntRect area = c.area.width < 0 ? IntRect(0, 0, c.width, c.height) : c.area;
        BlurRun run(src, c.radius);
        run.Run(dest, area);
        // Blurs the whole source even for a partial area, so neighbours outside the area count
        // just as they must in the filter.
        const std::vector<int32_t> expect = ReferenceBlur(src, c.radius);
        int wrong = 0, outside = 0;
        for (int y = 0; y < c.height; y++)
            for (int x = 0; x < c.width; x++)
                for (int ch = 0; ch < C; ch++)
                {
                    const bool in = x >= area.x && x < area.Right() && y >= area.y && y < area.Bottom();
                    const int32_t got = Sample(dest, x, y, ch);
                    if (in)
                        wrong += got != expect[static_cast<size_t>((y * c.width + x) * C + ch)];
                    else
                        outside += got != 7;
                }
        EXPECT_EQ(wrong, 0) << "type " << c.type << " " << c.width << "x" << c.height << " r " << c.radius;
        EXPECT_EQ(outside, 0) << "rows outside the area are not written";
    }
}
