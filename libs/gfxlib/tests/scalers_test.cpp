/*
 * Checks the down-scaling filter and the nearest-pixel scaler against results worked out by hand.
 * MakeImage16 builds a source from a formula and DownRun scales it once on construction, so most
 * tests only compare pixels afterwards. Destinations that might stay unwritten are filled with a
 * marker first, which tells a skipped pixel from one written as zero. Where a test needs the
 * filter object itself, it creates and drives the filter directly.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "libs/gfxlib/downsampler.h"
#include "libs/gfxlib/gfxscalerfilter.h"
#include "libs/gfxlib/simplescaler.h"
#include "libs/gfxlib/tests/filtertesthost.h"

namespace
{
// A 64-bit ARGB image whose channel k of pixel (x, y) is value(x, y, k).
template <class F> std::unique_ptr<ZelImage> MakeImage16(int w, int h, F value)
{
    // Format 27 holds four 16-bit channels per pixel. Values are cut to 16 bits, so formulas have
    // to stay below 65536 to compare equal later.
    std::unique_ptr<ZelImage> image(new ZelImage(w, h, PixelFormat(27), 0));
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            for (int k = 0; k < 4; k++)
                PixelAt<uint16_t>(*image, x, y)[k] = static_cast<uint16_t>(value(x, y, k));
    return image;
}

// The constructor does the whole run; host and source accessor live only that long, and dest is
// what remains to be inspected through At. The source rectangle takes fractions, the destination
// size is in whole pixels.
struct DownRun
{
    ZelImage dest;
    DownRun(const std::unique_ptr<ZelImage>& src, int dw, int dh, double sx, double sy, double sw, double sh,
            int abortAfter = -1)
        : dest(dw, dh, PixelFormat(27), 0)
    {
        // Every byte starts as 0xAB, so a channel the filter never wrote reads back as 0xABAB.
        std::memset(dest.data, 0xAB, static_cast<size_t>(dest.stride) * dh);
        TestHost host(DownSampler::kDescription);
        host.abortAfterChecks = abortAfter;
        ZelImageAccessor source(src.get(), kAccessRead);
        host.sources = {&source};
        GfxScalerFilter::SetAreaParams(host.params, 0, 0, dw, dh, sx, sy, sw, sh);
        RunFilter(DownSampler::Create, host, dest);
    }
    uint16_t At(int x, int y, int k) { return PixelAt<uint16_t>(dest, x, y)[k]; }
};
} // namespace

TEST(DownSampler, ScaleOneCopiesTheSourceExactly)
{
    // The remainder keeps the expected value within a channel: (8, 5) with k = 3 gives 681008,
    // which becomes 25648. Without it the comparison with the stored 16 bits would fail.
    auto value = [](int x, int y, int k) { return (x * 7919 + y * 104729 + k * 31337) % 65536; };
    auto src = MakeImage16(9, 6, value);
    DownRun run(src, 9, 6, 0, 0, 9, 6);
    for (int y = 0; y < 6; y++)
        for (int x = 0; x < 9; x++)
            for (int k = 0; k < 4; k++)
                ASSERT_EQ(run.At(x, y, k), value(x, y, k)) << x << "," << y << "," << k;

    // A whole-pixel origin shifts the copy; the right edge repeats the last column.
    DownRun shifted(src, 9, 6, 2, 1, 9, 6);
    // With the origin at (2, 1), destination (6, 4) lands on (8, 5), the last source pixel.
    // Destination (8, 5) would need (10, 6) and gets that same last pixel.
    EXPECT_EQ(shifted.At(0, 0, 1), value(2, 1, 1));
    EXPECT_EQ(shifted.At(6, 4, 3), value(8, 5, 3));
    EXPECT_EQ(shifted.At(8, 5, 0), value(8, 5, 0));
}

TEST(DownSampler, ConstantImagesStayConstant)
{
    // exact marks the sizes whose ratios are whole numbers on both axes, such as 12 / 4 = 3 and 12
    // / 3 = 4. With ratios such as 10 / 3 the result may fall short by up to 4.
    const struct
    {
        int sw, sh, dw, dh;
        bool exact;
    } cases[] = {{12, 12, 6, 6, true},  {12, 12, 4, 3, true},  {12, 12, 1, 1, true},  {30, 18, 10, 6, true},
                 {10, 10, 3, 3, false}, {10, 10, 7, 4, false}, {17, 13, 5, 9, false}, {100, 7, 33, 2, false}};
    for (uint16_t c : {uint16_t(1), uint16_t(1000), uint16_t(40000), uint16_t(65535)})
        for (const auto& s : cases)
        {
            auto src = MakeImage16(s.sw, s.sh, [&](int, int, int) { return c; });
            DownRun run(src, s.dw, s.dh, 0, 0, s.sw, s.sh);
            for (int y = 0; y < s.dh; y++)
                for (int x = 0; x < s.dw; x++)
                    for (int k = 0; k < 4; k++)
                    {
                        int v = run.At(x, y, k);
                        if (s.exact)
                            ASSERT_EQ(v, c) << s.sw << "->" << s.dw << " at " << x << "," << y;
                        else
                        {
                            // Rounding may only lose brightness: a result above c would wrap round
                            // to nearly black at c = 65535.
                            ASSERT_LE(v, c) << s.sw << "->" << s.dw << " at " << x << "," << y;
                            ASSERT_GE(v, c - 4) << s.sw << "->" << s.dw << " at " << x << "," << y;
                        }
                    }
        }
}

TEST(DownSampler, AveragesByCoverage)
{
    // Halving gives plain 2 x 2 box means.
    auto ramp = [](int x, int y, int) { return 100 * x + 1000 * y; };
    auto src = MakeImage16(8, 6, ramp);
    DownRun half(src, 4, 3, 0, 0, 8, 6);
    // Pixel (1, 1) averages 2200, 2300, 3200 and 3300, which is 2750 = 200 + 50 + 2000 + 500.
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 4; x++)
            EXPECT_EQ(half.At(x, y, 2), 100 * (2 * x) + 50 + 1000 * (2 * y) + 500) << x << "," << y;

    // Footprints of 1.5 source pixels starting half-way into a pixel, over the row
    // 0, 3000, 6000, 9000, ...: the partial pixels weigh by their covered half.
    auto row = MakeImage16(6, 1, [](int x, int, int) { return 3000 * x; });
    // The source span 0.5 to 3.5 is split at 2.0, so the second footprint holds pixel 2 whole and
    // half of pixel 3.
    DownRun third(row, 2, 1, 0.5, 0, 3, 1);
    EXPECT_EQ(third.At(0, 0, 0), 2000); // (0 * 0.5 + 3000) / 1.5
    EXPECT_EQ(third.At(1, 0, 0), 7000); // (6000 + 9000 * 0.5) / 1.5
}

TEST(DownSampler, AbortAndWeightlessPixels)
{
    auto src = MakeImage16(8, 8, [](int, int, int) { return 500; });
    // The last argument makes the host report an abort from the first check on, so the marker
    // bytes have to survive.
    DownRun aborted(src, 4, 4, 0, 0, 8, 8, 0);
    EXPECT_EQ(aborted.At(0, 0, 0), 0xABAB); // the row is not written

    // A footprint so thin that its only row weighs less than 1/16384: no weight at all,
    // and the pixel is written as 0.
    DownRun thin(src, 2, 1, 0, 0.99999, 8, 0.00001);
    EXPECT_EQ(thin.At(0, 0, 0), 0);
    EXPECT_EQ(thin.At(1, 0, 3), 0);
}

TEST(DownSampler, NoDestinationSizeWritesZeros)
{
    auto src = MakeImage16(8, 8, [](int, int, int) { return 500; });
    ZelImage dest(3, 2, PixelFormat(27), 0);
    std::memset(dest.data, 0xAB, static_cast<size_t>(dest.stride) * 2);
    TestHost host(DownSampler::kDescription);
    ZelImageAccessor source(src.get(), kAccessRead);
    host.sources = {&source};
    // The destination size is 0 x 0 here although the image is 3 x 2, so there is no usable ratio
    // of source to destination. The filter still has to fill the rows it is asked for.
    GfxScalerFilter::SetAreaParams(host.params, 0, 0, 0, 0, 0, 0, 8, 8);
    RunFilter(DownSampler::Create, host, dest);
    EXPECT_EQ(PixelAt<uint16_t>(dest, 2, 1)[3], 0);
}

TEST(DownSampler, SourceAreaEnclosesTheFootprint)
{
    TestHost host(DownSampler::kDescription);
    // The ratios are 25 / 10 = 2.5 and 30 / 10 = 3. Columns 2 to 5 map to 0.5 + 5 = 5.5 and 0.5 +
    // 12.5 = 13, and rounding outwards gives x = 5 with width 8.
    GfxScalerFilter::SetAreaParams(host.params, 0, 0, 10, 10, 0.5, 0, 25, 30);
    std::unique_ptr<GfxFilter> f(DownSampler::Create(&host, -1));
    IntRect r(2, 1, 3, 2);
    f->GetSourceArea(r, 0);
    EXPECT_EQ(r, IntRect(5, 3, 8, 6)); // x 5.5 .. 13, y 3 .. 9
}

TEST(SimpleScaler, NearestPixelWithDebugSwitches)
{
    for (int bits : {8, 16})
    {
        PixelFormat f(bits == 8 ? 22 : 27);
        ZelImage src(4, 4, f, 0), dest(8, 8, f, 0);
        for (int y = 0; y < 4; y++)
            for (int x = 0; x < 4; x++)
                for (int k = 0; k < 4; k++)
                {
                    // Each pixel and channel gets its own value, from 3 up to 246, so a sample
                    // from the wrong place cannot match and the 8-bit form never overflows.
                    int v = 16 * (4 * y + x) + k + 3;
                    if (bits == 8)
                        PixelAt<uint8_t>(src, x, y)[k] = static_cast<uint8_t>(v);
                    else
                        PixelAt<uint16_t>(src, x, y)[k] = static_cast<uint16_t>(v * 257);
                }
        // Mode 0 is plain scaling, mode 1 sets Jumble and mode 2 sets ShowThreads.
        for (int mode = 0; mode < 3; mode++)
        {
            TestHost host(SimpleScaler::kDescription);
            ZelImageAccessor source(&src, kAccessRead);
            host.sources = {&source};
            GfxScalerFilter::SetAreaParams(host.params, 0, 0, 8, 8, 0, 0, 4, 4);
            host.params->SetInt(host.params->FindParam("Jumble"), mode == 1);
            host.params->SetInt(host.params->FindParam("ShowThreads"), mode == 2);
            ZelImageAccessor destAccessor(&dest, kAccessWrite);
            std::unique_ptr<GfxFilter> filter(SimpleScaler::Create(&host, 0));
            // The tint of mode 2 comes from this instance's seed, so it is read from the very
            // filter that renders below. The cast relies on Create returning a SimpleScaler.
            const int32_t seed = static_cast<SimpleScaler*>(filter.get())->seed;
            IntRect area(0, 0, 8, 8);
            filter->Start(&area, 8, 8, &f);
            filter->ProcessLines(&destAccessor);
            filter->Stop();
            for (int y = 0; y < 8; y++)
                for (int x = 0; x < 8; x++)
                    for (int k = 0; k < 4; k++)
                    {
                        int v = 16 * (4 * (y / 2) + x / 2) + k + 3;
                        // Each channel takes its own byte of the seed, the first channel the
                        // lowest. The unsigned cast keeps the shift free of sign bits.
                        int t = (static_cast<uint32_t>(seed) >> (8 * k)) & 0xFF;
                        int expect, got;
                        if (bits == 8)
                        {
                            // With v = 83 and t = 201, Jumble keeps the upper four bits, 80, and
                            // ShowThreads averages to 142.
                            expect = mode == 1 ? (v & 0xF0) : mode == 2 ? (v + t) >> 1 : v;
                            got = PixelAt<uint8_t>(dest, x, y)[k];
                        }
                        else
                        {
                            int v16 = v * 257;
                            // For the same v, 83 * 257 = 21331: Jumble keeps the top two bits,
                            // 16384, and ShowThreads gives 10665 + 25728 = 36393. The largest
                            // possible sum, 31611 + 32640, still fits 16 bits.
                            expect = mode == 1 ? (v16 & 0xC000) : mode == 2 ? (v16 >> 1) + t * 128 : v16;
                            got = PixelAt<uint16_t>(dest, x, y)[k];
                        }
                        ASSERT_EQ(got, expect & (bits == 8 ? 0xFF : 0xFFFF))
                            << bits << " bit, mode " << mode << " at " << x << "," << y << "," << k;
                    }
        }
    }
}
