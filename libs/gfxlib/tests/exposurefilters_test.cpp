/*
 * Runs the brightness extraction and brightness overlay filters over small in-memory images and
 * compares the pixels with precomputed values. A test fills its source images, wraps them in read
 * accessors, lists those in host.sources in input order and lets RunFilter write the destination.
 * The host holds bare pointers, so images and accessors must live until that call returns. The
 * same tables serve 8-bit and 16-bit formats because the helpers choose the channel width from the
 * image.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "libs/gfxlib/dru_brightnessoverlayfilter.h"
#include "libs/gfxlib/dru_extractbrightnessfilter.h"
#include "libs/gfxlib/tests/filtertesthost.h"

namespace
{
int32_t Get(ZelImage& im, int x, int c)
{
    return im.format.GetBitsPerChannel() > 8 ? PixelAt<uint16_t>(im, x, 0)[c] : PixelAt<uint8_t>(im, x, 0)[c];
}

// Works on row 0 only, and the cast keeps just the low bits: 256 put into an 8-bit channel is
// stored as 0.
void Put(ZelImage& im, int x, int c, int32_t v)
{
    if (im.format.GetBitsPerChannel() > 8)
        PixelAt<uint16_t>(im, x, 0)[c] = static_cast<uint16_t>(v);
    else
        PixelAt<uint8_t>(im, x, 0)[c] = static_cast<uint8_t>(v);
}

// The list is not checked against the format, so it must hold no more values than the pixel has
// channels.
void PutPixel(ZelImage& im, int x, const std::vector<int32_t>& channels)
{
    for (size_t c = 0; c < channels.size(); c++)
        Put(im, x, static_cast<int>(c), channels[c]);
}
} // namespace

// The mean is rounded to nearest, not truncated: 65535, 65535 and 65534 average 65534.67 and give
// 65535, while 6001 / 3 = 2000.33 gives 2000.
TEST(Dru_ExtractBrightnessFilter, MeanOfTheColourChannelsIntoEveryChannel)
{
    const struct
    {
        int type, destType;
        std::vector<int32_t> pixel;
        int32_t expect;
    } cases[] = {
        // 61 / 3 = 20.33: alpha takes no part in the mean but receives it.
        {kPixelArgb32, kPixelArgb32, {10, 20, 31, 200}, 20},
        // 10 / 4 = 2.5 rounds up: all four CMYK channels are colour.
        {kPixelCmyk32, kPixelCmyk32, {1, 2, 3, 4}, 3},
        {kPixelGrayAlpha8, kPixelGrayAlpha8, {77, 5}, 77},
        {kPixelArgb64, kPixelArgb64, {1000, 2000, 3001, 7}, 2000},
        {kPixelArgb64, kPixelArgb64, {65535, 65535, 65534, 0}, 65535},
        {kPixelRgb48, kPixelRgb48, {1, 2, 2}, 2},
        // As many channels as the destination has.
        {kPixelArgb32, kPixelGray8, {90, 60, 30, 0}, 60},
    };
    for (const auto& c : cases)
    {
        ZelImage src(2, 1, PixelFormat(c.type), 0), dest(2, 1, PixelFormat(c.destType), 0);
        // The image is one row high, so one stride clears all of it. Pixel 0 stays zero and must
        // come out zero, which shows that pixel 1 does not spill into it.
        std::memset(src.data, 0, static_cast<size_t>(src.stride));
        PutPixel(src, 1, c.pixel);
        TestHost host(Dru_ExtractBrightnessFilter::kDescription);
        ZelImageAccessor source(&src, kAccessRead);
        host.sources = {&source};
        RunFilter(Dru_ExtractBrightnessFilter::Create, host, dest);
        for (int ch = 0; ch < dest.format.GetChannelCount(); ch++)
        {
            EXPECT_EQ(Get(dest, 1, ch), c.expect) << "type " << c.type << " channel " << ch;
            EXPECT_EQ(Get(dest, 0, ch), 0) << "type " << c.type << " channel " << ch;
        }
    }
}

// The background value picks the branch. In the lower half the result is 2ao / 255 truncated: 100
// and 200 give 156. In the upper half it is 255 less the truncated 2(255 - a)(255 - o) / 255: 200
// and 100 give 255 - 66 = 189. The 16-bit rows use 65535 instead.
TEST(Dru_BrightnessOverlayFilter, OverlayBlendOfTheOverlaysFirstChannel)
{
    const struct
    {
        int type;
        int32_t a, o, expect;
    } cases[] = {
        {kPixelArgb32, 100, 200, 156},
        {kPixelArgb32, 200, 100, 189},
        {kPixelArgb32, 127, 255, 254},
        {kPixelArgb32, 128, 0, 1},
        {kPixelArgb32, 0, 255, 0},
        {kPixelArgb32, 255, 0, 255},
        {kPixelArgb64, 30000, 50000, 45777},
        {kPixelArgb64, 60000, 1000, 54634},
        // The largest products still fit 32 unsigned bits.
        {kPixelArgb64, 32767, 65535, 65534},
        {kPixelArgb64, 32768, 0, 1},
    };
    for (const auto& c : cases)
    {
        ZelImage back(1, 1, PixelFormat(c.type), 0), over(1, 1, PixelFormat(c.type), 0),
            dest(1, 1, PixelFormat(c.type), 0);
        PutPixel(back, 0, {c.a, c.a, c.a, 99});
        // Only the overlay's first channel counts.
        PutPixel(over, 0, {c.o, 17, 3, 1});
        TestHost host(Dru_BrightnessOverlayFilter::kDescription);
        ZelImageAccessor b(&back, kAccessRead), o(&over, kAccessRead);
        host.sources = {&b, &o};
        RunFilter(Dru_BrightnessOverlayFilter::Create, host, dest);
        for (int ch = 0; ch < 3; ch++)
            EXPECT_EQ(Get(dest, 0, ch), c.expect) << "type " << c.type << " " << c.a << " over " << c.o;
        EXPECT_EQ(Get(dest, 0, 3), 99) << "alpha comes from the background";
    }
}

// One step of tolerance is needed because 128 is not exactly half of 255: background 128 gives 255
// - 126 = 129.
TEST(Dru_BrightnessOverlayFilter, MidGreyOverlayKeepsTheBackgroundWithinOneStep)
{
    for (int type : {kPixelArgb32, kPixelArgb64})
    {
        const bool wide = type == kPixelArgb64;
        const int n = wide ? 65536 : 256;
        // All levels are spread over 16 rows, 16 pixels wide for 8 bits and 4096 for 16 bits;
        // 16-bit level 5000 lands at x 904, y 1.
        ZelImage back(n / 16, 16, PixelFormat(type), 0), over(n / 16, 16, PixelFormat(type), 0),
            dest(n / 16, 16, PixelFormat(type), 0);
        for (int v = 0; v < n; v++)
            for (int ch = 0; ch < 4; ch++)
            {
                const int x = v % (n / 16), y = v / (n / 16);
                if (wide)
                {
                    PixelAt<uint16_t>(back, x, y)[ch] = static_cast<uint16_t>(v);
                    PixelAt<uint16_t>(over, x, y)[ch] = 32768;
                }
                else
                {
                    PixelAt<uint8_t>(back, x, y)[ch] = static_cast<uint8_t>(v);
                    PixelAt<uint8_t>(over, x, y)[ch] = 128;
                }
            }
        TestHost host(Dru_BrightnessOverlayFilter::kDescription);
        ZelImageAccessor b(&back, kAccessRead), o(&over, kAccessRead);
        host.sources = {&b, &o};
        RunFilter(Dru_BrightnessOverlayFilter::Create, host, dest);
        // Counting the misses gives one failure per type instead of up to 196608 messages.
        int far = 0;
        for (int v = 0; v < n; v++)
            for (int ch = 0; ch < 3; ch++)
            {
                const int x = v % (n / 16), y = v / (n / 16);
                const int32_t got =
                    wide ? PixelAt<uint16_t>(dest, x, y)[ch] : PixelAt<uint8_t>(dest, x, y)[ch];
                far += std::abs(got - v) > 1;
            }
        EXPECT_EQ(far, 0) << "type " << type;
    }
}
