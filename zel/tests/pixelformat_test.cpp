/*
 * Pins down what PixelFormat reports about itself and how formats compare. A format is either a
 * standard type, numbered 0 to 28, or a custom one described by a packed word; some standard types
 * carry a word as well. The first tests walk both kinds through the same getters and check that
 * the type code leads back to an equal format. The later ones cover the choice of a format by bit
 * count, equality with and without alpha, and the scores that tell how well one format can stand
 * in for another.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zel/pixelformat.h"

namespace
{

// One expected answer per getter. A word of 0 means the type has no packed word and its answers
// come from the built-in table; channels counts alpha, colourChannels does not.
struct TypeRow
{
    int type;
    int bpp, bytes, bpc, channels, colourChannels;
    bool alpha, valid, paletted;
    int model;
    uint32_t word;
    const char* plain;
    const char* detailed;
    int to16, to8; // GetTypeCode of WithBitsPerChannel(16) and (8)
};

// Every standard type: geometry, model, word, both descriptions and the depth changes.
TEST(PixelFormat, StandardTypeTable)
{
    // Some rows differ from what simple arithmetic suggests. Formats under 8 bits still report one
    // byte per pixel, type 14 occupies 16 bits for 12 bits of colour, and type 18 reports 5 bits
    // per channel although its green has 6. Type 6 reports one colour channel while being invalid,
    // so IsValid is the test to use. A depth change may also drop padding: type 21 with 32 bits
    // becomes type 20 with 24. Paletted types have no other depth and give type 0.
    const std::vector<TypeRow> rows = {
        {0, 0, 0, 0, 0, 0, false, false, false, 0, 0, "", "", 0, 0},
        {1, 0, 0, 0, 0, 0, false, false, false, 0, 0, "", "", 0, 0},
        {2, 1, 1, 1, 1, 1, false, true, true, 1, 0, "2 colors", "2 colors paletted", 0, 0},
        {3, 2, 1, 2, 1, 1, false, true, true, 1, 0, "4 colors", "4 colors paletted", 0, 0},
        {4, 4, 1, 4, 1, 1, false, true, true, 1, 0, "16 colors", "16 colors paletted", 0, 0},
        {5, 8, 1, 8, 1, 1, false, true, true, 1, 0, "256 colors", "256 colors paletted", 0, 0},
        {6, 0, 0, 0, 0, 1, false, false, false, 0, 0, "", "", 0, 0},
        {7, 1, 1, 1, 1, 1, false, true, false, 2, 0, "Gray/1", "1 bit grayscale", 11, 10},
        {8, 2, 1, 2, 1, 1, false, true, false, 2, 0, "Gray/2", "2 bit grayscale", 11, 10},
        {9, 4, 1, 4, 1, 1, false, true, false, 2, 0, "Gray/4", "4 bit grayscale", 11, 10},
        {10, 8, 1, 8, 1, 1, false, true, false, 2, 0x30009, "Gray/8", "Gray/8", 0x3000a, 0x30009},
        {11, 16, 2, 16, 1, 1, false, true, false, 2, 0, "Gray/16", "16 bit grayscale", 11, 10},
        {12, 16, 2, 8, 2, 1, true, true, false, 3, 0, "GrayA/8", "8 bit alpha-grayscale", 13, 12},
        {13, 32, 4, 16, 2, 1, true, true, false, 3, 0, "GrayA/16", "16 bit alpha-grayscale", 13, 12},
        {14, 16, 2, 4, 3, 3, false, true, false, 4, 0, "RGB/4", "12 bit RGB (444)", 25, 20},
        {15, 16, 2, 4, 4, 3, true, true, false, 6, 0, "16 bit ARGB (4444)", "16 bit ARGB (4444)", 27, 22},
        {16, 16, 2, 5, 3, 3, false, true, false, 4, 0, "RGB/5", "15 bit RGB (555)", 25, 20},
        {17, 16, 2, 5, 4, 3, true, true, false, 6, 0, "16 bit ARGB (1555)", "16 bit ARGB (1555)", 27, 22},
        {18, 16, 2, 5, 3, 3, false, true, false, 4, 0, "RGB/5", "16 bit RGB (565)", 25, 20},
        {19, 24, 3, 8, 3, 3, false, true, false, 5, 0x40019, "RGB/8", "RGB/8", 0x4001a, 0x40019},
        {20, 24, 3, 8, 3, 3, false, true, false, 4, 0x40419, "RGB/8", "BGR/8", 0x4041a, 0x40419},
        {21, 32, 4, 8, 3, 3, false, true, false, 4, 0, "RGB/8", "32 bit RGB", 25, 20},
        {22, 32, 4, 8, 4, 3, true, true, false, 6, 0x44499, "RGBA/8", "BGRA/8", 0x4449a, 0x44499},
        {23, 32, 4, 8, 4, 4, false, true, false, 7, 0, "CMYK/8", "32 bit CMYK", 28, 23},
        {24, 48, 6, 16, 3, 3, false, true, false, 5, 0x4001a, "RGB/16", "RGB/16", 0x4001a, 0x40019},
        {25, 48, 6, 16, 3, 3, false, true, false, 4, 0x4041a, "RGB/16", "BGR/16", 0x4041a, 0x40419},
        {26, 64, 8, 16, 3, 3, false, true, false, 4, 0, "RGB/16", "64 bit RGB", 25, 20},
        {27, 64, 8, 16, 4, 3, true, true, false, 6, 0, "RGBA/16", "64 bit ARGB", 27, 22},
        {28, 64, 8, 16, 4, 4, false, true, false, 7, 0, "CMYK/16", "64 bit CMYK", 28, 23},
    };
    // Types 0 to 28 make 29 rows; a new type without a row here would go untested.
    ASSERT_EQ(rows.size(), 29u);
    for (const auto& r : rows)
    {
        SCOPED_TRACE("type " + std::to_string(r.type));
        PixelFormat f(r.type);
        EXPECT_EQ(f.type, r.type);
        EXPECT_EQ(f.cmsFormat, r.word);
        EXPECT_EQ(f.usesTypeTable, r.word == 0 ? 1 : 0);
        EXPECT_EQ(f.GetTypeCode(), r.type);
        EXPECT_EQ(f.GetBitsPerPixel(), r.bpp);
        EXPECT_EQ(f.GetBytesPerPixel(), r.bytes);
        EXPECT_EQ(f.GetBitsPerChannel(), r.bpc);
        EXPECT_EQ(f.GetChannelCount(), r.channels);
        EXPECT_EQ(f.GetColourChannelCount(), r.colourChannels);
        EXPECT_EQ(f.HasAlpha(), r.alpha);
        EXPECT_EQ(f.IsValid(), r.valid);
        EXPECT_EQ(f.IsPaletted(), r.paletted);
        EXPECT_EQ(f.GetColourModel(true), r.model);
        // The rows hold plain C strings, so the text has to be compared, not the pointers.
        EXPECT_STREQ(f.GetDescription(false).c_str(), r.plain);
        EXPECT_STREQ(f.GetDescription(true).c_str(), r.detailed);
        PixelFormat w16 = f.WithBitsPerChannel(16), w8 = f.WithBitsPerChannel(8);
        // For a word format only the size field changes, 0x44499 to 0x4449a. Asking type 10 for
        // the 8 bits it already has still gives code 0x30009 and not 10, so the code alone does
        // not show that nothing changed.
        EXPECT_EQ(w16.GetTypeCode(), r.to16);
        EXPECT_EQ(w8.GetTypeCode(), r.to8);
        // A word format always turns into a custom one, also when the word is a standard type's.
        EXPECT_EQ(w16.IsCustom(), r.word != 0);
        EXPECT_EQ(PixelFormat(f.GetTypeCode()), f);
    }
}

// Custom words answer GetColourModel differently with and without alpha, hence two model columns;
// none is paletted, so that column is gone.
struct WordRow
{
    uint32_t word;
    int bpp, bytes, bpc, channels, colourChannels;
    bool alpha, valid;
    int modelWithAlpha, modelWithoutAlpha;
    const char* plain;
    const char* detailed;
};

TEST(PixelFormat, CustomWordsDecodeTheirFields)
{
    // The low three bits give bytes per channel, the next four the colour channels, the next three
    // the extra channels, and bits 16 to 20 the colour space. 0x60121 thus has 1 byte, 4 colour
    // and 2 extra channels: 6 * 8 = 48 bits, shown as CMYK2/8. Bit 10 reverses the channel order,
    // bit 11 adds /SE, and bit 14 moves the extra channel to the other end, so 0x44099 reads ARGB
    // and 0x4449a BGRA. With no channels, as in 0x40001, the format is invalid but still has a
    // description.
    const std::vector<WordRow> rows = {
        {0x60021, 32, 4, 8, 4, 4, false, true, 7, 7, "CMYK/8", "CMYK/8"},
        {0x60022, 64, 8, 16, 4, 4, false, true, 7, 7, "CMYK/16", "CMYK/16"},
        {0x44009c, 128, 16, 32, 4, 3, true, true, 6, 4, "RGBA/32", "RGBA/32"},
        {0x44099, 32, 4, 8, 4, 3, true, true, 6, 4, "RGBA/8", "ARGB/8"},
        {0x4449a, 64, 8, 16, 4, 3, true, true, 6, 4, "RGBA/16", "BGRA/16"},
        {0x40c1a, 48, 6, 16, 3, 3, false, true, 4, 4, "RGB/16", "BGR/16/SE"},
        {0x60121, 48, 6, 8, 6, 4, true, true, 7, 7, "CMYKA/8", "CMYK2/8"},
        {0x3008a, 32, 4, 16, 2, 1, true, true, 3, 2, "GrayA/16", "GrayA/16"},
        {0xa001a, 48, 6, 16, 3, 3, false, true, 8, 8, "Lab/16", "Lab/16"},
        {0x50019, 24, 3, 8, 3, 3, false, true, 7, 7, "CMY/8", "CMY/8"},
        {0x70019, 24, 3, 8, 3, 3, false, true, 0, 0, "RGB/8", "RGB/8"},
        {0x1f0019, 24, 3, 8, 3, 3, false, true, 0, 0, "Unknown/8", "Unknown/8"},
        {0x40001, 0, 0, 0, 0, 0, false, false, 4, 4, "RGB/0", "RGB/0"},
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.word);
        // The constructor that takes a type number also takes a word, and must agree with
        // FromCmsFormat.
        PixelFormat f(static_cast<int>(r.word));
        EXPECT_TRUE(f.IsCustom());
        EXPECT_EQ(f.usesTypeTable, 0);
        EXPECT_EQ(f.GetTypeCode(), static_cast<int>(r.word));
        EXPECT_EQ(PixelFormat::FromCmsFormat(r.word), f);
        EXPECT_EQ(f.GetBitsPerPixel(), r.bpp);
        EXPECT_EQ(f.GetBytesPerPixel(), r.bytes);
        EXPECT_EQ(f.GetBitsPerChannel(), r.bpc);
        EXPECT_EQ(f.GetChannelCount(), r.channels);
        EXPECT_EQ(f.GetColourChannelCount(), r.colourChannels);
        EXPECT_EQ(f.HasAlpha(), r.alpha);
        EXPECT_EQ(f.IsValid(), r.valid);
        EXPECT_FALSE(f.IsPaletted());
        EXPECT_EQ(f.GetColourModel(true), r.modelWithAlpha);
        EXPECT_EQ(f.GetColourModel(false), r.modelWithoutAlpha);
        EXPECT_STREQ(f.GetDescription(false).c_str(), r.plain);
        EXPECT_STREQ(f.GetDescription(true).c_str(), r.detailed);
    }
    // These constants are word formats, so their codes are words and not the standard CMYK types
    // 23 and 28.
    EXPECT_EQ(PixelFormatCmyk8.GetTypeCode(), 0x60021);
    EXPECT_EQ(PixelFormatCmyk16.GetTypeCode(), 0x60022);
    // 29 names no format of its own.
    EXPECT_EQ(PixelFormat(29).type, 0);
    EXPECT_FALSE(PixelFormat(29).IsValid());
}

TEST(PixelFormat, FromBitsPerPixel)
{
    // Where several types share a bit count, one is preferred: 8 bits give gray and not paletted,
    // 16 bits without alpha give 555 and not 565, and 32 bits without alpha give the padded RGB
    // type. A count with no standard type gives type 0, even 128 bits, which a custom word could
    // describe.
    const std::vector<std::tuple<int, bool, int>> rows = {
        {1, false, 7},   {2, false, 8},   {4, false, 9},   {8, false, 10}, {16, false, 16},
        {16, true, 17},  {24, false, 20}, {32, false, 21}, {32, true, 22}, {48, false, 25},
        {64, false, 26}, {64, true, 27},  {12, false, 0},  {0, false, 0},  {128, true, 0},
    };
    for (const auto& [bits, alpha, type] : rows)
    {
        SCOPED_TRACE(bits);
        EXPECT_EQ(PixelFormat::FromBitsPerPixel(bits, alpha).GetTypeCode(), type);
    }
    EXPECT_FALSE(PixelFormat::FromBitsPerPixel(12, false).IsValid());
}

struct CompareRow
{
    // The order matters: ignoringAlpha is the answer of a when asked about b.
    PixelFormat a, b;
    bool equal, ignoringAlpha;
};

// Table formats compare by type, word formats by word: the split decides both answers.
TEST(PixelFormat, EqualityFollowsTheTableWordSplit)
{
    const PixelFormat bgr8 = PixelFormat::FromCmsFormat(0x40419);
    // The first two rows hold the same pair swapped. Both are equal under ==, yet
    // EqualsIgnoringAlpha says yes only with the custom word on the left. The pairs that match
    // apart from alpha are 21/22, 16/17, 26/27 and 14/15. Type 28 and PixelFormatCmyk16 are both
    // 16-bit CMYK but never equal, as one has no word and the other no standard type.
    const std::vector<CompareRow> rows = {
        {PixelFormat(20), bgr8, true, false},
        {bgr8, PixelFormat(20), true, true},
        {PixelFormat(21), PixelFormat(22), false, true},
        {PixelFormat(22), PixelFormat(21), false, true},
        {PixelFormat(16), PixelFormat(17), false, true},
        {PixelFormat(26), PixelFormat(27), false, true},
        {PixelFormat(15), PixelFormat(14), false, true},
        {PixelFormat(12), PixelFormat(11), false, false},
        {PixelFormat(13), PixelFormat(12), false, false},
        {PixelFormat(28), PixelFormatCmyk16, false, false},
        {PixelFormatCmyk16, PixelFormat(28), false, false},
        {PixelFormat(19), PixelFormat(20), false, false},
        {PixelFormat(21), PixelFormat(21), true, true},
        {PixelFormatCmyk8, PixelFormat(0x60021), true, true},
    };
    for (size_t i = 0; i < rows.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].a == rows[i].b, rows[i].equal);
        EXPECT_EQ(rows[i].a != rows[i].b, !rows[i].equal);
        EXPECT_EQ(rows[i].a.EqualsIgnoringAlpha(rows[i].b), rows[i].ignoringAlpha);
    }
    EXPECT_TRUE(PixelFormat(22) == 22);
    // Comparing with a bare number is not the same as comparing with a format built from it: the
    // custom word 0x44499 equals PixelFormat(22) but not 22.
    EXPECT_FALSE(PixelFormat::FromCmsFormat(0x44499) == 22);
    EXPECT_TRUE(PixelFormat::FromCmsFormat(0x44499) == PixelFormat(22));
    EXPECT_TRUE(PixelFormat(21) != 22);
}

TEST(PixelFormat, ModelFitAndCompatibility)
{
    struct FitRow
    {
        int type;
        ColourModel m;
        int fit;
    };
    // The score is 3 for the same model, 2 for the same channels in reversed order, 1 when the
    // model fits only loosely, and 0 when it does not fit. Type 22 therefore gets 1 for plain RGB,
    // while type 21 gets 0 for RGB with alpha. The relation runs one way: paletted accepts gray,
    // but gray does not accept paletted.
    const std::vector<FitRow> fits = {
        {21, ColourModelRgb, 3},      {21, ColourModelBgr, 2},       {21, ColourModelGray, 1},
        {21, ColourModelPaletted, 1}, {21, ColourModelRgbAlpha, 0},  {22, ColourModelRgb, 1},
        {22, ColourModelBgr, 1},      {22, ColourModelGrayAlpha, 1}, {22, ColourModelCmyk, 0},
        {12, ColourModelGray, 1},     {12, ColourModelRgb, 0},       {5, ColourModelGray, 1},
        {10, ColourModelPaletted, 0}, {23, ColourModelRgb, 0},       {28, ColourModelCmyk, 3},
    };
    for (const auto& f : fits)
    {
        SCOPED_TRACE(std::to_string(f.type) + " fit " + std::to_string(f.m));
        EXPECT_EQ(PixelFormat(f.type).GetModelFit(f.m), f.fit);
    }
    struct CompRow
    {
        PixelFormat a, b;
        int score;
    };
    // Here a is the format that has to hold the pixels of b, so swapping them changes the score.
    // Depth counts besides the model: types 26 and 21 are both RGB, yet the spare bits lower the
    // score from 3 to 1, and too few bits make it 0.
    const std::vector<CompRow> comps = {
        {PixelFormat(27), PixelFormat(22), 1}, // more bits
        {PixelFormat(22), PixelFormat(27), 0}, // fewer bits
        {PixelFormat(24), PixelFormat(25), 2}, // RGB and BGR at the same depth
        {PixelFormat(21), PixelFormat(21), 3}, {PixelFormat(22), PixelFormat::FromCmsFormat(0x44499), 3},
        {PixelFormat(26), PixelFormat(21), 1}, {PixelFormat(21), PixelFormat(10), 1},
        {PixelFormat(10), PixelFormat(21), 0}, // fewer channels
        {PixelFormat(28), PixelFormat(27), 0}, // CMYK cannot hold RGBA
        {PixelFormat(27), PixelFormat(13), 1}, // gray with alpha fits RGBA loosely
    };
    for (size_t i = 0; i < comps.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(comps[i].a.GetCompatibility(comps[i].b), comps[i].score);
    }
}

} // namespace
