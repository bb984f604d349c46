/*
 * Pins the exact numbers that pixel conversion gives, mostly through tables of input, format and
 * expected output. The 32-bit pair PixelToArgb32 and Argb32ToPixel is checked one way at a time,
 * then ConvertPixel between two arbitrary formats with 16-bit lanes. A sweep over the standard
 * types sends white and mid gray out and back, which catches a format that the tables leave out.
 * Blending and the HSV round trip close the set.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "zel/pixelconv.h"

namespace
{

// Serves both directions. In the Argb32ToPixel test raw holds the ARGB colour and expect the
// packed pixel, the reverse of what the field types suggest.
struct ToArgbRow
{
    uint32_t raw;
    PixelFormat format;
    Argb32 expect;
};

TEST(PixelConv, PixelToArgb32)
{
    // Narrow channels are stretched to the full byte: 2 of 3 becomes 2 * 255 / 3 = 170 = 0xAA. A
    // format without alpha comes out opaque. In type 23 black is the top byte and cyan the lowest,
    // so 0x40302010 gives red 255 - 0x10 - 0x40 = 175 = 0xAF. Format 0x60421 holds the same inks
    // in the opposite byte order and must give the same colour.
    const std::vector<ToArgbRow> rows = {
        {1, 7, 0xFFFFFFFF},
        {0, 2, 0xFF000000},
        {2, 8, 0xFFAAAAAA},
        {3, 3, 0xFFFFFFFF},
        {15, 9, 0xFFFFFFFF},
        {1, 4, 0xFF111111},
        {0x80, 10, 0xFF808080},
        {0x12AB, 11, 0xFF121212},
        {0x8040, 12, 0x80404040},
        {0xC000FF40, 13, 0xC0FFFFFF},
        {0x1234, 14, 0xFF223344},
        {0x1234, 15, 0x11223344},
        {0x7FFF, 16, 0xFFFFFFFF},
        {0x7FFF, 17, 0x00FFFFFF},
        {0x8000, 17, 0xFF000000},
        {0x4210, 16, 0xFF848484}, // 16 in every field: (16 * 33) / 4 = 132
        {0x07E0, 18, 0xFF00FF00},
        {0xF800, 18, 0xFFFF0000},
        {0x001F, 18, 0xFF0000FF},
        {0x030201, 19, 0xFF010203},
        {0x030201, PixelFormat::FromCmsFormat(0x40019), 0xFF010203},
        {0x11223344, 20, 0xFF223344},
        {0x11223344, 21, 0xFF223344},
        {0x11223344, PixelFormat::FromCmsFormat(0x40419), 0xFF223344},
        {0x11223344, 22, 0x11223344},
        {0x44332211, PixelFormat::FromCmsFormat(0x40099), 0x44112233},
        {0x44332211, PixelFormat::FromCmsFormat(0x44099), 0x11223344},
        {0x40302010, 23, 0xFFAF9F8F},
        {0x40302010, PixelFormatCmyk8, 0xFFAF9F8F},
        {0x10203040, PixelFormat::FromCmsFormat(0x60421), 0xFFAF9F8F},
        {0x640000C8, 23, 0xFF009B9B}, // C + K above 255 clamps red to 0
        {0x80, PixelFormat::FromCmsFormat(0x30009), 0xFF808080},
    };
    for (size_t i = 0; i < rows.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(PixelToArgb32(rows[i].raw, rows[i].format), rows[i].expect);
    }
}

TEST(PixelConv, Argb32ToPixel)
{
    // Going down, the high bits are kept: 0x11223344 becomes 0x234 in type 14. CMYK moves the
    // shared ink into black: 0x402010 has inks BF, DF, EF, so black is BF and 00, 20, 30 remain,
    // packed as 0xBF302000. Gray is weighted, as 0x102030 gives 7920 and not the 8224 of a plain
    // mean. Type 20 has 24 bits, yet the top byte of the colour stays in the result, so callers
    // must not expect zeros there.
    const std::vector<ToArgbRow> rows = {
        {0xFFFFFFFF, 9, 15},
        {0xFFFFFFFF, 7, 1},
        {0xFFFFFFFF, 3, 3},
        {0xFF808080, 10, 128},
        {0xFFFFFFFF, 11, 65535},
        {0xFF102030, 11, 7920},
        {0x80FFFFFF, 12, 0x80FF},
        {0x80FFFFFF, 13, 0x8080FFFF},
        {0x11223344, 14, 0x234},
        {0x11223344, 15, 0x1234},
        {0xFFFFFFFF, 16, 0x7FFF},
        {0xFFFFFFFF, 17, 0xFFFF},
        {0x7FFFFFFF, 17, 0x7FFF},
        {0xFF00FF00, 18, 0x07E0},
        {0xFF010203, 19, 0x030201},
        {0x11223344, 20, 0x11223344},
        {0x11223344, 22, 0x11223344},
        {0xFF402010, 23, 0xBF302000},
        {0x11223344, PixelFormat::FromCmsFormat(0x44499), 0x11223344},
        {0xFF808080, PixelFormat::FromCmsFormat(0x30009), 0x80},
    };
    for (size_t i = 0; i < rows.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(Argb32ToPixel(rows[i].raw, rows[i].format), rows[i].expect);
    }
}

struct ConvertRow
{
    uint64_t raw;
    PixelFormat from, to;
    uint64_t expect;
};

TEST(PixelConv, ConvertPixelThroughSixteenBitChannels)
{
    // Bytes widen by repetition, 0x80 to 0x8080, and narrow by dropping low bits, so 0x80FF8000
    // becomes 0x8F80 in type 15. A source without alpha fills that lane with 0xFFFF. Inks follow
    // the same rule as in 8 bits: 0xFFFF - 0x1000 - 0x4000 = 0xAFFF. The Lab word 0xa001a as a
    // source yields opaque black.
    const std::vector<ConvertRow> rows = {
        {0xFFFFFFFF, 22, 4, 15},
        {0x07E0, 18, 27, 0xFFFF0000FFFF0000ull},
        {2, 8, 22, 0xFFAAAAAA},
        {15, 9, 22, 0xFFFFFFFF},
        {0xFFFFFFFF, 22, 11, 65535},
        {0xFF808080, 22, 11, 0x8080},
        {0x80808080, 22, 12, 0x8080},
        {0x80808080, 22, 13, 0x80808080},
        {0xFF808080, 22, 8, 2},
        {0xFF808080, 22, 9, 8},
        {0x8000100020003000ull, 27, 13, 0x80001EC0},
        {0x7FFF, 16, 25, 0xFFFFFFFFFFFFull},
        {0x8000, 17, 27, 0xFFFF000000000000ull},
        {0x030201, 19, 24, 0x030302020101ull},
        {0x030302020101ull, 24, 19, 0x030201},
        {0x4000300020001000ull, 28, 27, 0xFFFFAFFF9FFF8FFFull},
        {0x1000200030004000ull, PixelFormat::FromCmsFormat(0x60422), 27, 0xFFFFAFFF9FFF8FFFull},
        {0xFFFFFFFF80000000ull, 27, 28, 0x0000FFFF7FFF0000ull},
        {0xFF402010, 22, 23, 0xBF302000},
        {0x40302010, 23, 22, 0xFFAF9F8F},
        {0x80FF8000, 22, 15, 0x8F80},
        {0x80FF8000, 22, 17, 0xFE00},
        {0x4444333322221111ull, PixelFormat::FromCmsFormat(0x4009a), 27, 0x4444111122223333ull},
        {0x123456, 20, PixelFormat::FromCmsFormat(0x40419), 0x123456},
        {0x1234, PixelFormat::FromCmsFormat(0xa001a), 27, 0xFFFF000000000000ull},
        // Custom words laid out like a standard type convert like it.
        {0xFF102030, 22, PixelFormat::FromCmsFormat(0x40019), 0x302010},
        {0x80FF8000, 22, PixelFormat::FromCmsFormat(0x4009a), 0x808000008080FFFFull},
        {0x302010, PixelFormat::FromCmsFormat(0x40019), PixelFormat::FromCmsFormat(0x4449a),
         0xFFFF101020203030ull},
        {0xFFFFFFFF, 22, PixelFormatCmyk16, 0},
    };
    for (size_t i = 0; i < rows.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(ConvertPixel(rows[i].raw, rows[i].from, rows[i].to), rows[i].expect);
    }
}

// A colour sent into any standard format and back must keep its brightness: no destination
// or source of the gray family may turn an image black.
TEST(PixelConv, EveryStandardFormatKeepsWhiteAndGray)
{
    for (int t = 2; t <= 28; ++t)
    {
        // Type 6 has no bits per pixel, so no colour could come back from it.
        if (t == 6) continue;
        SCOPED_TRACE("type " + std::to_string(t));
        PixelFormat f(t);
        uint64_t white = ConvertPixel(0xFFFFFFFFu, 22, f);
        EXPECT_EQ(ConvertPixel(white, f, 22) & 0xFFFFFF, 0xFFFFFFu);
        if (f.GetBitsPerPixel() <= 32)
        {
            EXPECT_EQ(PixelToArgb32(Argb32ToPixel(0xFFFFFFFFu, f), f) & 0xFFFFFF, 0xFFFFFFu);
        }
        // One or two bits cannot hold mid gray: the nearest two-bit level, 170, is 42 away. Four
        // bits turn 0x80 into 8 and back into 0x88, which uses up the whole tolerance of 8.
        if (f.GetBitsPerChannel() >= 4)
        {
            uint64_t gray = ConvertPixel(0xFF808080u, 22, f);
            Argb32 back = static_cast<Argb32>(ConvertPixel(gray, f, 22));
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(static_cast<int>((back >> (8 * c)) & 0xff), 0x80, 8) << "channel " << c;
        }
    }
}

TEST(PixelConv, Lerp)
{
    // The weight runs from 0 to 256 here and to 65536 in the 64-bit form, one past the channel
    // maximum, so that the top weight returns the second colour exactly. Between the ends
    // fractions are dropped: 255 - 255 * 64 / 256 = 191.25 gives 0xBF.
    EXPECT_EQ(LerpArgb32(0x11223344, 0xAABBCCDD, 0), 0x11223344u);
    EXPECT_EQ(LerpArgb32(0x11223344, 0xAABBCCDD, 256), 0xAABBCCDDu);
    EXPECT_EQ(LerpArgb32(0x00000000, 0xFFFFFFFF, 128), 0x7F7F7F7Fu);
    EXPECT_EQ(LerpArgb32(0x000000FF, 0x00000000, 64), 0x000000BFu);
    EXPECT_EQ(LerpArgb64(0x1111222233334444ull, 0xAAAABBBBCCCCDDDDull, 0), 0x1111222233334444ull);
    EXPECT_EQ(LerpArgb64(0x1111222233334444ull, 0xAAAABBBBCCCCDDDDull, 65536), 0xAAAABBBBCCCCDDDDull);
    EXPECT_EQ(LerpArgb64(0, 0xFFFFFFFFFFFFFFFFull, 32768), 0x7FFF7FFF7FFF7FFFull);
}

TEST(PixelConv, Hsv)
{
    struct Row
    {
        Argb64 colour;
        uint64_t hsv;
    };
    // From the top, the 16-bit lanes are alpha, hue, saturation and value, with the whole hue
    // circle spread over 65535. Brown has green halfway between its lowest and highest channel, so
    // its hue is 30 degrees: 65535 / 12 = 5461. Its lowest channel is 0, so saturation is full.
    const std::vector<Row> rows = {
        {0xFFFFFFFF00000000ull, 0xFFFF0000FFFFFFFFull}, // red
        {0xFFFF0000FFFF0000ull, 0xFFFF5555FFFFFFFFull}, // green: hue 21845
        {0xFFFF00000000FFFFull, 0xFFFFAAAAFFFFFFFFull}, // blue: hue 43690
        {0x1234800080008000ull, 0x1234000000008000ull}, // gray keeps only its value
        {0xFFFF800040000000ull, 0xFFFF1555FFFF8000ull}, // brown: hue 5461
    };
    for (size_t i = 0; i < rows.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(Argb64ToHsv64(rows[i].colour), rows[i].hsv);
    }
    const Argb64 colours[] = {0xFFFFFFFF00000000ull, 0x8000FFFFFFFF0000ull, 0xFFFF123456789ABCull,
                              0x0000000100020003ull, 0xFFFF0000FFFFFFFFull, 0xFFFFC0008000FFFFull};
    for (Argb64 c : colours)
    {
        SCOPED_TRACE(c);
        Argb64 back = Hsv64ToArgb64(Argb64ToHsv64(c));
        // Alpha passes through unchanged, while the colour lanes may drift by a few steps because
        // hue and saturation are rounded to integers.
        EXPECT_EQ(back >> 48, c >> 48);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(static_cast<int>((back >> (16 * k)) & 0xffff),
                        static_cast<int>((c >> (16 * k)) & 0xffff), 8)
                << "lane " << k;
    }
}

} // namespace
