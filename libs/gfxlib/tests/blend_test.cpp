/*
 * Checks the blend code at three levels: single channel functions, row and pixel kernels with
 * opacities, weights and masks, and two filters run over small images through TestHost. The
 * Dru_Blend test computes its expected pixels with BlendChannel8 and BlendChannel16, so it covers
 * the mixing and the wiring, while the mode arithmetic itself rests on the fixed numbers of the
 * first tests. Fill supplies the input patterns of the filter tests.
 */
#include "libs/gfxlib/blend.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "libs/gfxlib/dru_blend.h"
#include "libs/gfxlib/dru_blendwithmask.h"
#include "libs/gfxlib/tests/filtertesthost.h"

TEST(BlendModes, EightBitChannelTable)
{
    // Exact integers pin the rounding as well as the formula: multiply is 100 * 200 / 255 = 78.4,
    // expected as 78, and dodge of 50 and 100 is 50 * 255 / 155 = 82.3, expected as 82. Dodge with
    // b = 255 and burn with b = 0 would divide by zero and need a result of their own. The last
    // two rows pass bare mode numbers and expect 0.
    const struct
    {
        // a is the base and b the value blended onto it, as normal mode shows by expecting b.
        uint32_t a, b;
        int mode;
        uint32_t expect;
    } cases[] = {
        {100, 200, kBlendNormal, 200},
        {100, 200, kBlendDarken, 100},
        {100, 200, kBlendLighten, 200},
        {100, 200, kBlendMultiply, 78},
        {100, 200, kBlendScreen, 222},
        {100, 200, kBlendAdd, 255},
        {100, 200, kBlendSubtract, 0},
        {100, 200, kBlendDifference, 100},
        {100, 200, kBlendExclusion, 144},
        {100, 200, kBlendNegative, 210},
        {100, 200, kBlendOverlay, 156},
        {100, 200, kBlendHardLight, 189},
        {100, 200, kBlendSoftLight, 135},
        {100, 200, kBlendColorDodge, 255},
        {100, 200, kBlendColorBurn, 58},
        {200, 100, kBlendColorBurn, 115},
        {200, 100, kBlendColorDodge, 255},
        {50, 100, kBlendColorDodge, 82},
        {200, 150, kBlendColorBurn, 162},
        {7, 255, kBlendColorDodge, 255},
        {250, 0, kBlendColorBurn, 0},
        {0, 0, kBlendColorDodge, 0},
        {128, 128, kBlendGamma, 128},
        {255, 0, kBlendGamma, 255},
        {0, 255, kBlendGamma, 0},
        {100, 200, kBlendMediumLight, 161},
        {100, 50, kBlendMediumLight, 55},
        {100, 200, 17, 0},
        {100, 200, -1, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BlendChannel8(c.a, c.b, c.mode), c.expect) << c.a << "," << c.b << " mode " << c.mode;
}

TEST(BlendModes, SixteenBitFormsFollowTheEightBitOnes)
{
    EXPECT_EQ(BlendChannel16(0, 0, kBlendScreen), 0u);
    for (uint32_t b : {0u, 1u, 30000u, 65535u})
        EXPECT_EQ(BlendChannel16(65535, b, kBlendScreen), 65535u);
    EXPECT_EQ(BlendChannel16(60000, 0, kBlendColorBurn), 0u);
    EXPECT_EQ(BlendChannel16(1, 65535, kBlendColorDodge), 65535u);
    // Subtract is a - b; the 8-bit table covers the other side, where 100 - 200 stops at 0.
    EXPECT_EQ(BlendChannel16(40000, 30000, kBlendSubtract), 10000u);
    // The same functions of the wider values: a 16-bit blend of 257-fold values stays
    // within a unit or two of 257 times the 8-bit blend.
    for (int mode = 0; mode < kBlendModeCount; mode++)
        for (uint32_t a = 0; a < 256; a += 15)
            for (uint32_t b = 0; b < 256; b += 17)
            {
                // A factor of 257 maps 0 to 255 exactly onto 0 to 65535, and the steps of 15 and
                // 17 both divide 255, so the loops reach both ends of the range.
                double wide = BlendChannel16(a * 257, b * 257, mode) / 257.0;
                double narrow = BlendChannel8(a, b, mode);
                double tolerance = mode == kBlendColorDodge || mode == kBlendColorBurn ? 3.0 : 2.0;
                ASSERT_NEAR(wide, narrow, tolerance) << "mode " << mode << " a " << a << " b " << b;
            }
}

TEST(BlendKernels, RowsWithOpacityWeightsAndMasks)
{
    const uint32_t base[2] = {0x80402010u, 0xFF00FF00u}, top[2] = {0x10204080u, 0x00FF00FFu};
    uint32_t out[2];
    // Opacity runs from 0 to 256 for 32-bit rows and up to 65536 for 64-bit rows; the top value
    // must give the blend result exactly.
    BlendRowArgb32(base, top, out, 2, kBlendNormal, 0);
    EXPECT_EQ(out[0], base[0]);
    BlendRowArgb32(base, top, out, 2, kBlendNormal, 256);
    EXPECT_EQ(out[1], top[1]);
    // Half opacity mixes alpha as well: (0x80 + 0x10) / 2 = 0x48.
    BlendRowArgb32(base, top, out, 2, kBlendNormal, 128);
    EXPECT_EQ(out[0], 0x48303048u); // channel means rounded down
    BlendRowArgb32(base, top, out, 2, kBlendDarken, 256);
    EXPECT_EQ(out[1], 0x00000000u);
    const uint64_t base64[1] = {0x0000FFFF12345678ull}, top64[1] = {0xFFFF000087654321ull};
    uint64_t out64[1];
    // Each 16-bit channel picks its own maximum: the first and third come from top, the second and
    // fourth from base.
    BlendRowArgb64(base64, top64, out64, 1, kBlendLighten, 65536);
    EXPECT_EQ(out64[0], 0xFFFFFFFF87655678ull);

    // Three channels, two colour: the third comes from the base.
    const uint8_t b8[6] = {10, 20, 30, 40, 50, 60}, t8[6] = {200, 100, 0, 250, 250, 250};
    uint8_t o8[6];
    BlendPixels8Opacity(3, 2, false, b8, t8, o8, 2, kBlendNormal, 128);
    const uint8_t expectOpacity[6] = {105, 60, 30, 145, 150, 60};
    EXPECT_EQ(std::memcmp(o8, expectOpacity, 6), 0);
    const uint8_t w[2] = {255, 0};
    BlendPixels8Weighted(3, 2, true, b8, t8, o8, 2, kBlendNormal, w);
    // The sum is 51010, and 51010 >> 8 = 199, one short of the blend value 200.
    EXPECT_EQ(o8[0], (10 + 255 * 200) >> 8); // a weight of 255 leaves 1/256 of the base
    EXPECT_EQ(o8[2], 0);                     // copied from the blend pixel
    EXPECT_EQ(o8[3], 40);
    const uint8_t mask[6] = {255, 0, 77, 128, 255, 255};
    // Here each channel has its own mask value, and 255 yields 200 exactly, unlike the weight of
    // 255 above. The 77 mixes 30 with 0: 30 * 178 / 255 = 20.9, rounded down to 20.
    BlendPixels8Mask(3, 3, false, b8, t8, o8, 2, kBlendNormal, mask);
    const uint8_t expectMask[6] = {200, 20, 20, 145, 250, 250};
    EXPECT_EQ(std::memcmp(o8, expectMask, 6), 0);

    const uint16_t b16[2] = {1000, 2000}, t16[2] = {65535, 3000}, m16[2] = {65535, 0};
    uint16_t o16[2];
    BlendPixels16Mask(2, 1, false, b16, t16, o16, 1, kBlendNormal, m16);
    EXPECT_EQ(o16[0], 65535);
    EXPECT_EQ(o16[1], 2000);
    const uint16_t w16[1] = {32768};
    // Both channels count as colour here, and 32768 is half of 65536, so the first one is a plain
    // mean.
    BlendPixels16Weighted(2, 2, false, b16, t16, o16, 1, kBlendNormal, w16);
    EXPECT_EQ(o16[0], (1000 + 65535) / 2);
    BlendPixels16Opacity(2, 2, false, b16, t16, o16, 1, kBlendNormal, 65536);
    EXPECT_EQ(o16[1], 3000);
}

namespace
{
// Bytes vary with column and row and wrap at 256: with seed 1, byte 7 of row 0 is 260 - 256 = 4.
// Padding after a row's pixels is not written.
void Fill(ZelImage& image, uint8_t seed)
{
    for (uint32_t y = 0; y < image.height; y++)
        for (int i = 0; i < static_cast<int>(image.width) * image.format.GetBytesPerPixel(); i++)
            image.data[y * image.stride + i] = static_cast<uint8_t>(seed + 37 * i + 11 * y);
}
} // namespace

TEST(BlendFilters, BlendByOpacityAndMode)
{
    const struct
    {
        int type, mode, opacity;
    } cases[] = {{22, kBlendNormal, 0},    {22, kBlendNormal, 256}, {22, kBlendNormal, 128},
                 {22, kBlendScreen, 200},  {27, kBlendNormal, 0},   {27, kBlendNormal, 256},
                 {27, kBlendMultiply, 77}, {25, kBlendNormal, 128}, {20, kBlendDifference, 256},
                 {12, kBlendNormal, 64}};
    for (const auto& c : cases)
    {
        PixelFormat f(c.type);
        ZelImage a(5, 3, f, 0), b(5, 3, f, 0), dest(5, 3, f, 0);
        Fill(a, 1);
        Fill(b, 90);
        TestHost host(Dru_Blend::kDescription);
        ZelImageAccessor sa(&a, kAccessRead), sb(&b, kAccessRead);
        // The order matters: the first source is the base and the second is blended onto it.
        host.sources = {&sa, &sb};
        host.params->SetInt(host.params->FindParam("blend method"), c.mode);
        host.params->SetInt(host.params->FindParam("opacity"), c.opacity);
        RunFilter(Dru_Blend::Create, host, dest);
        const int n = f.GetChannelCount(), colour = f.GetColourChannelCount(), bits = f.GetBitsPerChannel();
        for (int y = 0; y < 3; y++)
            for (int x = 0; x < 5; x++)
                for (int k = 0; k < n; k++)
                {
                    int av, bv, got;
                    if (bits == 8)
                    {
                        av = PixelAt<uint8_t>(a, x, y)[k], bv = PixelAt<uint8_t>(b, x, y)[k];
                        got = PixelAt<uint8_t>(dest, x, y)[k];
                    }
                    else
                    {
                        av = PixelAt<uint16_t>(a, x, y)[k], bv = PixelAt<uint16_t>(b, x, y)[k];
                        got = PixelAt<uint16_t>(dest, x, y)[k];
                    }
                    // The opacity parameter runs to 256 at both depths, so for 16-bit images it is
                    // scaled by 256: 200 becomes 51200 of 65536. Products such as 65535 * 65536
                    // pass the range of int, hence the 64-bit arithmetic below.
                    int full = bits == 8 ? 256 : 65536;
                    int o = bits == 8 ? c.opacity : c.opacity * 256;
                    int blended = bits == 8 ? BlendChannel8(av, bv, c.mode) : BlendChannel16(av, bv, c.mode);
                    // Four channels blend alpha too; other layouts keep their extra channels.
                    int64_t expect =
                        (n != 4 && k >= colour)
                            ? av
                            : (static_cast<int64_t>(av) * (full - o) + static_cast<int64_t>(blended) * o) /
                                  full;
                    ASSERT_EQ(got, expect) << "type " << c.type << " mode " << c.mode << " opacity "
                                           << c.opacity << " at " << x << "," << y << "," << k;
                }
    }
}

TEST(BlendFilters, MaskSelectsBetweenInputs)
{
    for (int type : {22, 27, 20})
        for (bool invert : {false, true})
        {
            PixelFormat f(type);
            ZelImage a(4, 2, f, 0), b(4, 2, f, 0), mask(4, 2, f, 0), dest(4, 2, f, 0);
            Fill(a, 3);
            Fill(b, 120);
            const int bpp = f.GetBytesPerPixel();
            // Column 0 full mask, column 1 empty, the rest half.
            for (int y = 0; y < 2; y++)
                for (int x = 0; x < 4; x++)
                    std::memset(mask.data + y * mask.stride + x * bpp,
                                x == 0   ? 0xFF
                                : x == 1 ? 0
                                         : 0x80,
                                static_cast<size_t>(bpp));
            TestHost host(Dru_BlendWithMask::kDescription);
            ZelImageAccessor sa(&a, kAccessRead), sb(&b, kAccessRead), sm(&mask, kAccessRead);
            host.sources = {&sa, &sb, &sm};
            host.params->SetInt(host.params->FindParam("Invert Mask"), invert);
            RunFilter(Dru_BlendWithMask::Create, host, dest);
            // A full mask selects b and an empty one a; inverting swaps the two.
            ZelImage& full = invert ? a : b;
            ZelImage& none = invert ? b : a;
            for (int y = 0; y < 2; y++)
            {
                // Columns 0 and 1 must equal the selected input byte for byte, so a full or empty
                // mask may leave no trace of the other input.
                EXPECT_EQ(std::memcmp(dest.data + y * dest.stride, full.data + y * full.stride, bpp), 0)
                    << type << " invert " << invert;
                EXPECT_EQ(
                    std::memcmp(dest.data + y * dest.stride + bpp, none.data + y * none.stride + bpp, bpp), 0)
                    << type << " invert " << invert;
            }
        }
}
