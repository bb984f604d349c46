// Pixel bytes survive BMP and TGA round trips in every format both encoders write.
#include <gtest/gtest.h>

#include "testimages.h"

namespace
{

std::vector<Bytes> Pattern(int type, int width, int height, bool alphaZero)
{
    const int bpp = type == 10 ? 1 : type == 20 ? 3 : 4;
    std::vector<Bytes> rows;
    uint32_t seed = 12345;
    for (int y = 0; y < height; ++y)
    {
        Bytes row(size_t(width * bpp));
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < bpp; ++c)
            {
                seed = seed * 1103515245u + 12345u;
                uint8_t v = uint8_t(seed >> 16);
                // Type 21's fourth byte is unused and written as 0; alpha is 0 when asked.
                if (c == 3 && (type == 21 || alphaZero)) v = 0;
                row[size_t(x * bpp + c)] = v;
            }
        rows.push_back(row);
    }
    return rows;
}

} // namespace

TEST(RoundTrip, BmpAndTgaKeepPixelBytes)
{
    StandardRegistry registry;
    struct Case
    {
        int type;
        bool alphaZero;
        int bmpType; // what a BMP of it reads back as
        int tgaType; // what a TGA of it reads back as
    } cases[] = {
        {10, false, 10, 10}, {20, false, 20, 20}, {21, false, 21, 22},
        {22, false, 22, 22}, {22, true, 21, 22},
    };
    const int w = 5, h = 3; // odd width: BMP rows are padded
    for (const Case& c : cases)
    {
        const std::vector<Bytes> rows = Pattern(c.type, w, h, c.alphaZero);
        DecodedImage viaBmp = Decode(Encode("bmp", w, h, c.type, rows));
        ASSERT_TRUE(viaBmp.ok) << c.type;
        EXPECT_EQ(viaBmp.type, c.bmpType) << c.type;
        EXPECT_EQ(viaBmp.rows, rows) << c.type;

        DecodedImage viaTga = Decode(Encode("tga", w, h, c.type, rows));
        ASSERT_TRUE(viaTga.ok) << c.type;
        EXPECT_EQ(viaTga.type, c.tgaType) << c.type;
        EXPECT_EQ(viaTga.rows, rows) << c.type;

        // And across: BMP to TGA and TGA to BMP in the format each read back as.
        DecodedImage bmpThenTga = Decode(Encode("tga", w, h, viaBmp.type, viaBmp.rows));
        EXPECT_EQ(bmpThenTga.rows, rows) << c.type;
        DecodedImage tgaThenBmp = Decode(Encode("bmp", w, h, viaTga.type, viaTga.rows));
        EXPECT_EQ(tgaThenBmp.rows, rows) << c.type;
        EXPECT_EQ(tgaThenBmp.type, c.bmpType) << c.type;
        EXPECT_EQ(viaBmp.xdpi, 96);
    }
}

TEST(RoundTrip, StraightAlphaIsNamedUnassociated)
{
    // A TIFF written from these sources carries the decoder's alpha kind; named associated,
    // every reader would divide the colours by alpha and brighten half-transparent pixels.
    StandardRegistry registry;
    const std::vector<Bytes> rows = {{10, 20, 30, 128, 40, 50, 60, 255}};
    for (const char* key : {"png", "tga", "bmp"})
    {
        if (!FindCodecByExtension(key)) continue;
        DecodedImage image = Decode(Encode(key, 2, 1, 22, rows));
        ASSERT_TRUE(image.ok) << key;
        EXPECT_EQ(image.type, 22) << key;
        EXPECT_EQ(image.extraSampleType, 2) << key;
    }
}
