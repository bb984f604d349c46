#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "libs/gfxlib/reducejpegartifacts.h"
#include "libs/gfxlib/filterinfo.h"
#include "libs/gfxlib/filterparams.h"
#include "libs/gfxlib/tests/filtertesthost.h"

namespace
{
struct JpegRun
{
    TestHost host{ReduceJpegArtifacts::kDescription};
    ZelImageAccessor source;
    PixelFormat writtenFormat;

    JpegRun(ZelImage& src, double amount) : source(&src, kAccessRead)
    {
        host.sources = {&source};
        host.params->SetDouble(host.params->FindParam("Amount"), amount);
    }
    void Run(ZelImage& dest)
    {
        ZelImageAccessor d(&dest, kAccessWrite);
        std::unique_ptr<GfxFilter> f(ReduceJpegArtifacts::Create(&host, -1));
        IntRect area(0, 0, static_cast<int32_t>(dest.width), static_cast<int32_t>(dest.height));
        f->Start(&area, area.width, area.height, &dest.format);
        f->ProcessLines(&d);
        f->Stop();
        writtenFormat = d.GetPixelFormat();
    }
};

std::unique_ptr<ZelImage> Noise(int w, int h, int type)
{
    std::unique_ptr<ZelImage> image(new ZelImage(w, h, PixelFormat(type), 0));
    uint32_t v = 4242;
    for (int y = 0; y < h; y++)
        for (int i = 0; i < image->stride; i++)
        {
            v = v * 1103515245u + 12345u;
            image->Row(y)[i] = static_cast<uint8_t>(v >> 16);
        }
    return image;
}

bool IsSixteenBitsOf(const PixelFormat& f, const PixelFormat& of)
{
    return f.GetBitsPerChannel() == 16 && f.GetChannelCount() == of.GetChannelCount() &&
           f.GetBytesPerPixel() == 2 * of.GetBytesPerPixel() && f.GetColourModel() == of.GetColourModel();
}

int Clamp(int v, int n)
{
    return v < 0 ? 0 : v >= n ? n - 1 : v;
}

int32_t Mix(int32_t C, int32_t v, int32_t k)
{
    const int32_t r = C + ((k * (v - C)) >> 7);
    return r < 0 ? 0 : r > 65535 ? 65535 : r;
}

// A 16-bit gray image (or, for type 27, every channel alike) of 10000 with 50000 from
// column or row 8 on.
std::unique_ptr<ZelImage> Step(int type, bool vertical)
{
    std::unique_ptr<ZelImage> image(new ZelImage(16, 16, PixelFormat(type), 0));
    const int n = image->format.GetChannelCount();
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++)
            for (int c = 0; c < n; c++)
                PixelAt<uint16_t>(*image, x, y)[c] = (vertical ? x : y) < 8 ? 10000 : 50000;
    return image;
}
} // namespace

TEST(ReduceJpegArtifacts, NoAmountReturnsTheSource)
{
    {
        ZelImage src(4, 4, PixelFormat(27), 0);
        JpegRun run(src, 0);
        std::unique_ptr<GfxFilter> f(ReduceJpegArtifacts::Create(&run.host, -1));
        IntRect r(10, 20, 30, 1);
        f->GetSourceArea(r, 0);
        EXPECT_EQ(r, IntRect(7, 17, 36, 7));
    }
    for (int type : {27, 25, 11})
    {
        auto src = Noise(23, 17, type);
        ZelImage dest(23, 17, PixelFormat(type), 0);
        JpegRun run(*src, 0);
        run.Run(dest);
        for (int y = 0; y < 17; y++)
            ASSERT_EQ(std::memcmp(dest.Row(y), src->Row(y), static_cast<size_t>(23 * src->format.GetBytesPerPixel())),
                      0)
                << "type " << type << " row " << y;
    }
}

TEST(ReduceJpegArtifacts, EightBitSourcesComeOutAsSixteenBits)
{
    // The rows delivered are the 16-bit form of the source's format, whatever the
    // destination holds; with no amount they are the source widened exactly.
    auto src = Noise(19, 9, 22);
    ZelImage dest(19, 9, PixelFormat(27), 0);
    JpegRun run(*src, 0);
    run.Run(dest);
    EXPECT_TRUE(IsSixteenBitsOf(run.writtenFormat, PixelFormat(22)));
    for (int y = 0; y < 9; y++)
        for (int x = 0; x < 19; x++)
            for (int c = 0; c < 4; c++)
                ASSERT_EQ(PixelAt<uint16_t>(dest, x, y)[c], PixelAt<uint8_t>(*src, x, y)[c] * 257) << x << "," << y;
    // With an amount the flat-area blur runs on the widened values too.
    ZelImage flat(6, 6, PixelFormat(10), 0), out(6, 6, PixelFormat(11), 0);
    std::memset(flat.data, 0, static_cast<size_t>(flat.stride) * 6);
    PixelAt<uint8_t>(flat, 2, 2)[0] = 8;
    JpegRun gray(flat, 100);
    gray.Run(out);
    EXPECT_TRUE(IsSixteenBitsOf(gray.writtenFormat, PixelFormat(10)));
    EXPECT_EQ(PixelAt<uint16_t>(out, 2, 2)[0], (86 * 86 * 8 * 257) >> 14);
    EXPECT_EQ(PixelAt<uint16_t>(out, 3, 3)[0], (21 * 21 * 8 * 257) >> 14);
}

TEST(ReduceJpegArtifacts, FlatAreasGetTheLightBlurMixedByAmount)
{
    // Every 3 x 3 range stays under the flat threshold, so each channel is the 21-86-21
    // blur of its neighbourhood, mixed with the source by the amount (no mixing at 100).
    const struct
    {
        double amount;
        int32_t k;
    } cases[] = {{100, 128}, {30, 38}, {55, 70}, {0.3, 0}};
    ZelImage src(14, 11, PixelFormat(27), 0);
    for (int y = 0; y < 11; y++)
        for (int x = 0; x < 14; x++)
            for (int c = 0; c < 4; c++)
                PixelAt<uint16_t>(src, x, y)[c] = static_cast<uint16_t>(20000 + c * 9000 + (x * 397 + y * 1013) % 2900);
    const int32_t w[3] = {21, 86, 21};
    for (const auto& cs : cases)
    {
        ZelImage dest(14, 11, PixelFormat(27), 0);
        JpegRun run(src, cs.amount);
        run.Run(dest);
        for (int y = 0; y < 11; y++)
            for (int x = 0; x < 14; x++)
                for (int c = 0; c < 4; c++)
                {
                    int32_t sum = 0;
                    for (int r = -1; r <= 1; r++)
                        for (int q = -1; q <= 1; q++)
                            sum += w[r + 1] * w[q + 1] * PixelAt<uint16_t>(src, Clamp(x + q, 14), Clamp(y + r, 11))[c];
                    const int32_t C = PixelAt<uint16_t>(src, x, y)[c];
                    const int32_t expect = cs.k == 128 ? sum >> 14 : Mix(C, sum >> 14, cs.k);
                    ASSERT_EQ(PixelAt<uint16_t>(dest, x, y)[c], expect)
                        << "amount " << cs.amount << " at " << x << "," << y << " channel " << c;
                }
    }
}

TEST(ReduceJpegArtifacts, StepEdgeIsSteepenedWithinTheSqueezedOvershoot)
{
    // Next to a straight step from 10000 to 50000 the edge-directed estimate steepens the
    // edge past the local range; the overshoot is pulled back towards the bound and what
    // remains squeezed to a tenth: 9829 on the dark side, 50171 on the bright one, the same
    // for either orientation. Alpha is not a colour channel and keeps its 3 x 3 blur. Away
    // from the step nothing changes.
    const struct
    {
        double amount;
        int32_t dark, bright, alphaDark, alphaBright;
    } cases[] = {{100, 9829, 50171, 16562, 43437}, {30, 9949, 50050, Mix(10000, 16562, 38), Mix(50000, 43437, 38)}};
    for (const auto& cs : cases)
        for (bool vertical : {true, false})
        {
            auto src = Step(27, vertical);
            ZelImage dest(16, 16, PixelFormat(27), 0);
            JpegRun run(*src, cs.amount);
            run.Run(dest);
            for (int i = 0; i < 16; i++)
                for (int j = 0; j < 16; j++)
                {
                    const int x = vertical ? i : j, y = vertical ? j : i;
                    const uint16_t* p = PixelAt<uint16_t>(dest, x, y);
                    const int32_t colour = i == 7 ? cs.dark : i == 8 ? cs.bright : i < 8 ? 10000 : 50000;
                    const int32_t alpha = i == 7 ? cs.alphaDark : i == 8 ? cs.alphaBright : i < 8 ? 10000 : 50000;
                    for (int c = 0; c < 3; c++)
                        ASSERT_EQ(p[c], colour) << cs.amount << (vertical ? " vertical " : " horizontal ") << x
                                                << "," << y;
                    ASSERT_EQ(p[3], alpha) << cs.amount << " alpha " << x << "," << y;
                }
        }
}

TEST(ReduceJpegArtifacts, WeakStructureKeepsThePreSmoothedValue)
{
    // Windows whose 3 x 3 range or whose gradient is too small for edge treatment answer
    // the pre-smoothed value they are given.
    int32_t flat[5][5], corner[5][5], ridge[5][5];
    for (int r = 0; r < 5; r++)
        for (int c = 0; c < 5; c++)
        {
            flat[r][c] = 30000 + (r * 5 + c) * 120; // range 1440 over 3 x 3
            corner[r][c] = 0;
            ridge[r][c] = c == 2 ? 40000 : 0; // strong range and gradient
        }
    corner[1][1] = 10000; // range 10000, gradient only about 1326
    EXPECT_EQ(ReduceJpegArtifacts::FilterColourChannel(flat, 12345), 12345);
    EXPECT_EQ(ReduceJpegArtifacts::FilterColourChannel(corner, 12345), 12345);
    EXPECT_EQ(ReduceJpegArtifacts::PreSmooth(corner), (21 * 21 * 10000) >> 14);
    // A thin ridge has a gradient of 10000 but no net direction: no edge estimate, and the
    // centre is mixed with the pre-smoothed value by (10000 - 3084) / 13364.
    const float f = (10000.0f - 3084) / 13364;
    EXPECT_EQ(ReduceJpegArtifacts::FilterColourChannel(ridge, 12345),
              static_cast<int32_t>(f * 40000 + (1 - f) * 12345 + 0.5f));
    EXPECT_EQ(ReduceJpegArtifacts::FilterColourChannel(ridge, 40000), 40000);
}

TEST(ReduceJpegArtifacts, SlantedEdgesAreFollowedAlongTheirDirection)
{
    // Steps of 10000 to 50000 on both diagonals and at a slant, centre on or beside the edge.
    // Sampling along the edge keeps the dark centre near its side (10993); sampling across
    // it, as a wrong direction would, pulls the centre halfway up (about 21950).
    const struct
    {
        const char* name;
        bool (*bright)(int r, int c);
        int32_t smoothed, expect;
    } cases[] = {
        {"falling diagonal", [](int r, int c) { return c > r; }, 19895, 10993},
        {"rising diagonal", [](int r, int c) { return c + r > 4; }, 19895, 10993},
        {"on the bright side", [](int r, int c) { return c >= r; }, 40104, 49007},
        {"slant", [](int r, int c) { return 2 * (c - 2) > r - 2; }, 20971, 17343},
    };
    for (const auto& cs : cases)
    {
        int32_t p[5][5];
        for (int r = 0; r < 5; r++)
            for (int c = 0; c < 5; c++)
                p[r][c] = cs.bright(r, c) ? 50000 : 10000;
        ASSERT_EQ(ReduceJpegArtifacts::PreSmooth(p), cs.smoothed) << cs.name;
        EXPECT_EQ(ReduceJpegArtifacts::FilterColourChannel(p, cs.smoothed), cs.expect) << cs.name;
    }
}

TEST(ReduceJpegArtifacts, DescriptionDeclaresTheAmount)
{
    FilterInfo info(ReduceJpegArtifacts::kDescription);
    FilterParams p(info.params.c_str());
    EXPECT_EQ(info.id, 0xA00Au);
    EXPECT_STREQ(info.name.c_str(), "Reduce Jpeg Artifacts");
    EXPECT_EQ(info.inputNames.Count(), 1u);
    ASSERT_EQ(p.Count(), 1);
    EXPECT_DOUBLE_EQ(p.GetDouble("Amount"), 30);
    EXPECT_DOUBLE_EQ(p.GetDouble("Amount", 1.0), 0.3);
}
