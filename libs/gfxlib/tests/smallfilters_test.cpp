/*
 * Checks four small single-source filters on images of a few pixels, so that the expected bytes
 * can be worked out by hand. OneInput ties a host to one source image and sets parameters by name;
 * a filter is then created from that host and run into a destination image. Parameters have to be
 * set before the filter is created. The last test runs the four filters through one table, to
 * check what they do with a destination of another layout.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "libs/gfxlib/dummyfilter.h"
#include "libs/gfxlib/filtergrayscale.h"
#include "libs/gfxlib/filtersketchedge3.h"
#include "libs/gfxlib/filtervibrance.h"
#include "libs/gfxlib/tests/filtertesthost.h"
#include "zel/pixelconv.h"

namespace
{
// host.sources points at this object's own accessor, so an instance has to stay where it was
// built, and the image passed in has to outlive it.
struct OneInput
{
    TestHost host;
    ZelImageAccessor source;
    OneInput(const char* description, ZelImage& src) : host(description), source(&src, kAccessRead)
    {
        host.sources = {&source};
    }
    void Set(const char* name, int32_t v) { host.params->SetInt(host.params->FindParam(name), v); }
    void SetD(const char* name, double v) { host.params->SetDouble(host.params->FindParam(name), v); }
};

// Channels are given in memory order, blue first for the colour formats. More values than the
// pixel has bytes would run on into the next pixel.
void SetPixel8(ZelImage& image, int x, int y, std::initializer_list<int> channels)
{
    int k = 0;
    for (int v : channels)
        PixelAt<uint8_t>(image, x, y)[k++] = static_cast<uint8_t>(v);
}
} // namespace

TEST(FilterGrayScale, StatisticOrChannelIntoEveryChannel)
{
    const struct
    {
        int type;
        // Types 0 to 2 equal the mean, minimum and maximum of all four bytes, alpha included: (10
        // + 200 + 30 + 255) / 4 is 123 after truncation. Types 3 to 6 pick one byte in memory
        // order.
        int expect;
    } cases[] = {{0, 123}, {1, 10}, {2, 255}, {3, 10}, {4, 200}, {5, 30}, {6, 255}};
    for (const auto& c : cases)
    {
        ZelImage src(1, 1, PixelFormat(22), 0), dest(1, 1, PixelFormat(22), 0);
        SetPixel8(src, 0, 0, {10, 200, 30, 255});
        OneInput run(FilterGrayScale::kDescription, src);
        run.Set("Type", c.type);
        RunFilter(FilterGrayScale::Create, run.host, dest);
        // Alpha is overwritten like the colours, so the fourth byte is compared too.
        for (int k = 0; k < 4; k++)
            EXPECT_EQ(PixelAt<uint8_t>(dest, 0, 0)[k], c.expect) << "type " << c.type;
    }
    // Type R on 16-bit data copies the third channel; a gray source has no alpha: opaque.
    ZelImage src16(2, 1, PixelFormat(27), 0), dest16(2, 1, PixelFormat(27), 0);
    // Two pixels of four channels; 50000 is the third channel of the first one and differs from
    // all its neighbours, so picking another channel would show.
    const uint16_t px[8] = {1, 2, 50000, 4, 5, 6, 7, 8};
    std::memcpy(src16.data, px, sizeof px);
    OneInput run16(FilterGrayScale::kDescription, src16);
    run16.Set("Type", 5);
    RunFilter(FilterGrayScale::Create, run16.host, dest16);
    for (int k = 0; k < 4; k++)
        EXPECT_EQ(PixelAt<uint16_t>(dest16, 0, 0)[k], 50000);
    ZelImage gray(1, 1, PixelFormat(10), 0), grayOut(1, 1, PixelFormat(10), 0);
    // The gray value is deliberately not 255, so a copied gray level cannot pass for the opaque
    // answer.
    gray.data[0] = 77;
    OneInput runGray(FilterGrayScale::kDescription, gray);
    runGray.Set("Type", 6);
    RunFilter(FilterGrayScale::Create, runGray.host, grayOut);
    EXPECT_EQ(grayOut.data[0], 255);
}

TEST(DummyFilter, CopiesFromTheOffsetPosition)
{
    ZelImage src(12, 10, PixelFormat(22), 0), dest(4, 4, PixelFormat(22), 0);
    for (int y = 0; y < 10; y++)
        for (int x = 0; x < 12; x++)
            *PixelAt<uint32_t>(src, x, y) = static_cast<uint32_t>(y * 100 + x);
    OneInput run(DummyFilter::kDescription, src);
    run.Set("Xoffset", 5);
    run.Set("Yoffset", -3);
    // Rows 3.. of the destination so that y - 3 stays inside the source.
    ZelImageAccessor destAccessor(&dest, kAccessWrite);
    std::unique_ptr<GfxFilter> f(DummyFilter::Create(&run.host, -1));
    IntRect area(0, 0, 4, 4), source = area;
    // The requested area is only shifted, not clipped: it starts at row -3, outside the source.
    // The clamping shows only in the pixels read later.
    f->GetSourceArea(source, 0);
    EXPECT_EQ(source, IntRect(5, -3, 4, 4));
    PixelFormat fmt(22);
    f->Start(&area, 4, 4, &fmt);
    f->ProcessLines(&destAccessor);
    f->Stop();
    // Destination row 3 less the offset of 3 is source row 0, the first row that needs no
    // clamping. Rows 0 to 2 would fall above the image.
    EXPECT_EQ(*PixelAt<uint32_t>(dest, 0, 3), 5u); // source (5, 0)
    EXPECT_EQ(*PixelAt<uint32_t>(dest, 2, 3), 7u); // source (7, 0)
    EXPECT_EQ(*PixelAt<uint32_t>(dest, 1, 0), 6u); // row -3 clamps to row 0
}

TEST(FilterSketchEdge3, DarkensInProportionToTheGradient)
{
    const struct
    {
        double opacity;
        // Full opacity takes 255 - 43 = 212 off the white centre. Half of that leaves 255 - 106 =
        // 149, and no opacity leaves the pixel white.
        int centre;
    } cases[] = {{100, 43}, {50, 149}, {0, 255}};
    for (const auto& c : cases)
    {
        // 24-bit RGB, 3 x 3: black left column, white elsewhere.
        ZelImage src(3, 3, PixelFormat(20), 0), dest(3, 3, PixelFormat(20), 0);
        std::memset(src.data, 255, static_cast<size_t>(src.stride) * 3);
        // Only the left column is black, so the centre sees a purely horizontal step while being
        // white itself; any darkening comes from its neighbours.
        for (int y = 0; y < 3; y++)
            SetPixel8(src, 0, y, {0, 0, 0});
        OneInput run(FilterSketchEdge3::kDescription, src);
        run.SetD("Opacity", c.opacity);
        RunFilter(FilterSketchEdge3::Create, run.host, dest);
        for (int k = 0; k < 3; k++)
            EXPECT_EQ(PixelAt<uint8_t>(dest, 1, 1)[k], c.centre) << "opacity " << c.opacity;
    }
    // A flat area is unchanged whatever the settings, alpha included.
    ZelImage flat(4, 3, PixelFormat(22), 0), out(4, 3, PixelFormat(22), 0);
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 4; x++)
            SetPixel8(flat, x, y, {90, 120, 33, 17});
    OneInput run(FilterSketchEdge3::kDescription, flat);
    // The settings are pushed up on purpose: with no gradient there is nothing for them to
    // amplify. The four channels differ, so a swapped channel would show as well.
    run.SetD("Opacity", 100);
    run.Set("Multiply", 1);
    run.Set("Exponent", 4);
    RunFilter(FilterSketchEdge3::Create, run.host, out);
    EXPECT_EQ(std::memcmp(flat.data, out.data, static_cast<size_t>(flat.stride) * 3), 0);
}

TEST(FilterVibrance, LeavesNeutralAndUnsupportedPixelsAlone)
{
    // 48-bit RGB pixels (B, G, R): gray, black, fully saturated red, a pale blue.
    const uint16_t pixels[4][3] = {{30000, 30000, 30000}, {0, 0, 0}, {0, 0, 65535}, {52000, 40000, 36000}};
    for (int intensity : {0, 30, 100})
    {
        ZelImage src(4, 1, PixelFormat(25), 0), dest(4, 1, PixelFormat(25), 0);
        std::memcpy(src.data, pixels, sizeof pixels);
        OneInput run(FilterVibrance::kDescription, src);
        run.Set("Intensity", intensity);
        RunFilter(FilterVibrance::Create, run.host, dest);
        EXPECT_EQ(std::memcmp(dest.data, pixels, 3 * 6), 0) << intensity;
        const uint16_t* pale = PixelAt<uint16_t>(dest, 3, 0);
        // The packed pixel has blue in the low 16 bits, then green and red. The packed result has
        // value in the low 16 bits, then saturation, then hue, which is why the shifts below are
        // 16 and 32.
        uint64_t before = Argb64ToHsv64(uint64_t(52000) | (uint64_t(40000) << 16) | (uint64_t(36000) << 32));
        uint64_t after =
            Argb64ToHsv64(uint64_t(pale[0]) | (uint64_t(pale[1]) << 16) | (uint64_t(pale[2]) << 32));
        int64_t satBefore = (before >> 16) & 0xFFFF, satAfter = (after >> 16) & 0xFFFF;
        if (intensity == 0)
            EXPECT_EQ(std::memcmp(pale, pixels[3], 6), 0);
        else
        {
            // Only saturation may move. Value and hue get a small tolerance, because the pixel
            // goes through integer conversions to HSV and back.
            EXPECT_GT(satAfter, satBefore) << intensity;
            EXPECT_NEAR(static_cast<double>(after & 0xFFFF), static_cast<double>(before & 0xFFFF),
                        2); // value
            EXPECT_NEAR(static_cast<double>((after >> 32) & 0xFFFF),
                        static_cast<double>((before >> 32) & 0xFFFF),
                        64); // hue
        }
    }
    // 8-bit RGB and 16-bit RGB with alpha are copied unchanged.
    for (int type : {20, 27})
    {
        PixelFormat f(type);
        ZelImage src(3, 1, f, 0), dest(3, 1, f, 0);
        for (int i = 0; i < 3 * f.GetBytesPerPixel(); i++)
            src.data[i] = static_cast<uint8_t>(i * 29 + 7);
        OneInput run(FilterVibrance::kDescription, src);
        run.Set("Intensity", 100);
        RunFilter(FilterVibrance::Create, run.host, dest);
        EXPECT_EQ(std::memcmp(dest.data, src.data, static_cast<size_t>(3 * f.GetBytesPerPixel())), 0) << type;
    }
}

TEST(FilterVibrance, BoostIsStrongestNearTheReferenceSaturation)
{
    // At full intensity, over a sweep of saturations at one hue and brightness, the boost
    // rises and falls once, stays within its table bound, and never lowers a saturation.
    int64_t previousGain = -1;
    bool falling = false;
    for (int s = 1000; s < 65000; s += 1000)
    {
        uint64_t hsv = (uint64_t(20000) << 32) | (uint64_t(s) << 16) | 50000;
        uint64_t rgb = Hsv64ToArgb64(hsv);
        uint16_t ch[3] = {uint16_t(rgb & 0xFFFF), uint16_t((rgb >> 16) & 0xFFFF),
                          uint16_t((rgb >> 32) & 0xFFFF)};
        // The gain is measured from the saturation the RGB pixel really has, not from s, so
        // rounding in the first conversion does not count as a change.
        uint64_t in = Argb64ToHsv64(uint64_t(ch[0]) | (uint64_t(ch[1]) << 16) | (uint64_t(ch[2]) << 32));
        FilterVibrance::AdjustPixel(ch, false, 1.0);
        uint64_t out = Argb64ToHsv64(uint64_t(ch[0]) | (uint64_t(ch[1]) << 16) | (uint64_t(ch[2]) << 32));
        int64_t gain = static_cast<int64_t>((out >> 16) & 0xFFFF) - static_cast<int64_t>((in >> 16) & 0xFFFF);
        // The slack of 2 allows for rounding on the way through RGB.
        ASSERT_GE(gain, -2) << s;
        ASSERT_LE(gain, 22000) << s;
        // A drop has to exceed 64 to count as falling, so rounding noise does not end the rise
        // early. After a drop from 5000 to 4900, a next gain of 4964 is still accepted and 4965 is
        // a second rise.
        if (previousGain >= 0 && gain < previousGain - 64) falling = true;
        if (falling)
        {
            ASSERT_LE(gain, previousGain + 64) << "a second rise at " << s;
        }
        previousGain = gain;
    }
    // Without a fall in the sweep the check for a second rise would never have run.
    EXPECT_TRUE(falling);
}

TEST(SmallFilters, ADestinationOfAnotherLayoutIsLeftAlone)
{
    // Each filter writes rows in its source's layout; a narrower destination would be
    // overrun, so such rows are not written at all.
    const struct
    {
        const char* description;
        GfxFilterFactory factory;
    } filters[] = {{FilterGrayScale::kDescription, FilterGrayScale::Create},
                   {DummyFilter::kDescription, DummyFilter::Create},
                   {FilterSketchEdge3::kDescription, FilterSketchEdge3::Create},
                   {FilterVibrance::kDescription, FilterVibrance::Create}};
    for (const auto& f : filters)
    {
        // The source has 6 bytes per pixel and the destination 3, so a source row of 36 bytes
        // would not fit the 18 bytes of destination pixels.
        ZelImage src(6, 3, PixelFormat(25), 0), dest(6, 3, PixelFormat(20), 0);
        std::memset(src.data, 0x5A, static_cast<size_t>(src.stride) * 3);
        // The fill differs from the source's 0x5A, so copied source bytes cannot be mistaken for
        // untouched ones.
        std::memset(dest.data, 0xC3, static_cast<size_t>(dest.stride) * 3);
        OneInput run(f.description, src);
        ZelImageAccessor destAccessor(&dest, kAccessWrite);
        destAccessor.SetPixelFormat(PixelFormat(20));
        std::unique_ptr<GfxFilter> filter(f.factory(&run.host, -1));
        IntRect area(0, 0, 6, 3);
        PixelFormat fmt(20);
        filter->Start(&area, 6, 3, &fmt);
        filter->ProcessLines(&destAccessor);
        filter->Stop();
        for (int i = 0; i < 18; i++)
            ASSERT_EQ(dest.data[(i / 6) * dest.stride + (i % 6)], 0xC3)
                << FilterInfo(f.description).name.c_str();
    }
}
