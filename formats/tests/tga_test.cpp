// Reading and writing Truevision TGA files.
#include <gtest/gtest.h>

#include "testimages.h"
#include "zel/zelfile.h"

namespace
{

// GoogleTest builds a new fixture object for each test, so a registry exists before a test body
// starts and is gone after it. The tests never name it, but it has to outlive every decode and
// encode they make.
class Tga : public ::testing::Test
{
protected:
    StandardRegistry registry;
};

} // namespace

TEST_F(Tga, DecodesOriginsDepthsMapsAndRuns)
{
    // Twelve different bytes give two rows of two 3-byte pixels, so a swapped row, a mirrored row
    // and a shuffled pixel each yield a different result.
    const Bytes rows2x2 = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // The indices 1, 0 run against the order of the map, so an index read as a plain sample cannot
    // pass. Index 1 gives 50, 60, 70 and index 0 gives 10, 20, 30; the fourth byte of each entry
    // is dropped.
    TgaSpec mapped32 = MakeTgaSpec(1, 8, 2, 1, 0x20, {1, 0});
    mapped32.colourMapType = 1;
    mapped32.mapLength = 2;
    mapped32.mapEntrySize = 32;
    mapped32.colourMap = {10, 20, 30, 40, 50, 60, 70, 80};
    // Copied from mapped32, then changed to 3-byte entries. With a first index of 5, pixel 5 means
    // stored entry 0 and pixel 6 entry 1. The ten ID bytes lie before the map, so a decoder that
    // ignored them would read its colours from the ID.
    TgaSpec mappedAfterId = mapped32;
    mappedAfterId.id = Bytes(10, 'x');
    mappedAfterId.mapEntrySize = 24;
    mappedAfterId.mapFirst = 5;
    mappedAfterId.colourMap = {10, 20, 30, 50, 60, 70};
    mappedAfterId.pixels = {5, 6};
    // Three 16-bit entries take six bytes between header and pixels. If they were not passed over,
    // the pixel would read 0xEE instead of 1, 2, 3.
    TgaSpec trueColourWithMap = MakeTgaSpec(2, 24, 1, 1, 0x20, {1, 2, 3});
    trueColourWithMap.colourMapType = 1;
    trueColourWithMap.mapLength = 3;
    trueColourWithMap.mapEntrySize = 16;
    trueColourWithMap.colourMap = Bytes(6, 0xEE); // skipped, whatever its entry size
    // A run of 3 on a 2-pixel row: the third repetition is dropped and row 2 starts afresh.
    TgaSpec rleRun = MakeTgaSpec(10, 24, 2, 2, 0x20, {0x82, 1, 2, 3, 0x01, 4, 5, 6, 7, 8, 9});
    // Packet 0x00 holds one literal pixel, 7. Packet 0x81 has the run bit set and a count of 1 +
    // 1, so 9 is repeated twice and the row reads 7, 9, 9.
    TgaSpec rleGray = MakeTgaSpec(11, 8, 3, 1, 0x20, {0x00, 7, 0x81, 9});

    struct Case
    {
        const char* what;
        TgaSpec spec;
        int type;
        // Expected rows from the top down, whatever order the file stores them in. In the
        // descriptor, 0x20 marks a top origin, 0x10 a right origin, and the low four bits count
        // alpha bits.
        std::vector<Bytes> rows;
    } cases[] = {
        {"bottom-left origin comes out top first",
         MakeTgaSpec(2, 24, 2, 2, 0x00, rows2x2),
         20,
         {{7, 8, 9, 10, 11, 12}, {1, 2, 3, 4, 5, 6}}},
        {"top-left origin in file order",
         MakeTgaSpec(2, 24, 2, 2, 0x20, rows2x2),
         20,
         {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}}},
        {"top-right origin mirrors each row",
         MakeTgaSpec(2, 24, 2, 2, 0x30, rows2x2),
         20,
         {{4, 5, 6, 1, 2, 3}, {10, 11, 12, 7, 8, 9}}},
        {"gray ignores right-to-left", MakeTgaSpec(3, 8, 2, 1, 0x30, {1, 2}), 10, {{1, 2}}},
        {"16-bit gray", MakeTgaSpec(3, 16, 1, 1, 0x20, {1, 2}), 11, {{1, 2}}},
        {"16-bit gray with alpha bits", MakeTgaSpec(3, 16, 1, 1, 0x28, {1, 2}), 12, {{1, 2}}},
        {"16 bit, 0 alpha bits", MakeTgaSpec(2, 16, 1, 1, 0x20, {1, 2}), 16, {{1, 2}}},
        {"16 bit, 1 alpha bit", MakeTgaSpec(2, 16, 1, 1, 0x21, {1, 2}), 17, {{1, 2}}},
        {"16 bit, 4 alpha bits", MakeTgaSpec(2, 16, 1, 1, 0x24, {1, 2}), 15, {{1, 2}}},
        {"32 bit with 0 alpha bits stays ARGB",
         MakeTgaSpec(2, 32, 1, 1, 0x20, {1, 2, 3, 4}),
         22,
         {{1, 2, 3, 4}}},
        {"32-bit colour map", mapped32, 20, {{50, 60, 70, 10, 20, 30}}},
        {"colour map after a 10-byte image ID", mappedAfterId, 20, {{10, 20, 30, 50, 60, 70}}},
        {"unused colour map skipped", trueColourWithMap, 20, {{1, 2, 3}}},
        {"run clipped at the row end", rleRun, 20, {{1, 2, 3, 1, 2, 3}, {4, 5, 6, 7, 8, 9}}},
        {"raw and run packets", rleGray, 10, {{7, 9, 9}}},
    };
    for (const Case& c : cases)
    {
        DecodedImage image = Decode(MakeTga(c.spec));
        // A failed decode ends the whole test here, since its type and rows would mean nothing;
        // the later mismatches only get recorded.
        ASSERT_TRUE(image.ok) << c.what;
        EXPECT_EQ(image.type, c.type) << c.what;
        EXPECT_EQ(image.rows, c.rows) << c.what;
        // No spec sets a resolution, so each case must come out with 96.
        EXPECT_EQ(image.xdpi, 96) << c.what;
    }
}

TEST_F(Tga, MalformedFilesAreRefusedWithTheirMessage)
{
    // The header claims 65535 x 65535 x 3 bytes, about 12.9 billion, which does not fit in 32
    // bits. A size check done in 32-bit arithmetic could wrap round to a small number.
    TgaSpec big = MakeTgaSpec(2, 24, 65535, 65535, 0x20, Bytes(30, 1));
    // Run-length data cannot be measured by its raw size, yet a 4-byte packet yields at most 128
    // pixels. Thirty bytes therefore stay far below even one row of 65535.
    TgaSpec bigRle = MakeTgaSpec(10, 24, 65535, 65535, 0x20, Bytes(30, 1));
    TgaSpec mapped16 = MakeTgaSpec(1, 8, 1, 1, 0x20, {0});
    mapped16.colourMapType = 1;
    mapped16.mapLength = 1;
    mapped16.mapEntrySize = 16;
    mapped16.colourMap = {0, 0};
    // Claims 300 entries of 3 bytes, 900 in all, but supplies 30. The pixels are cleared so that
    // the file ends inside the map.
    TgaSpec mapCut = mapped16;
    mapCut.mapEntrySize = 24;
    mapCut.mapLength = 300;
    mapCut.colourMap = Bytes(30, 0);
    mapCut.pixels.clear();
    TgaSpec idCut = MakeTgaSpec(2, 24, 1, 1, 0x20, {});
    idCut.id = {};
    Bytes idBeyond = MakeTga(idCut);
    // Byte 0 of the header is the length of the image ID. It is patched after the file is built,
    // because a spec with a 200-byte ID would also store those bytes.
    idBeyond[0] = 200;
    struct Case
    {
        const char* what;
        Bytes bytes;
        const char* error;
    } cases[] = {
        {"short header", Bytes(10, 0), "File truncated"},
        {"zero width", MakeTga(MakeTgaSpec(2, 24, 0, 1, 0x20, {})), "Unknown header"},
        {"zero height", MakeTga(MakeTgaSpec(2, 24, 1, 0, 0x20, {})), "Unknown header"},
        {"depth 0", MakeTga(MakeTgaSpec(2, 0, 1, 1, 0x20, {})), "Unknown image type"},
        {"depth 33", MakeTga(MakeTgaSpec(2, 33, 1, 1, 0x20, {})), "Unknown image type"},
        {"2 alpha bits", MakeTga(MakeTgaSpec(2, 24, 1, 1, 0x22, {1, 2, 3})), "Unknown image type"},
        {"descriptor bit 6", MakeTga(MakeTgaSpec(2, 24, 1, 1, 0x60, {1, 2, 3})), "Unknown image type"},
        {"image type 16", MakeTga(MakeTgaSpec(16, 24, 1, 1, 0x20, {1, 2, 3})), "Unknown image type"},
        {"image type 0", MakeTga(MakeTgaSpec(0, 24, 1, 1, 0x20, {1, 2, 3})), "Unknown image type"},
        {"16 bit with 8 alpha bits", MakeTga(MakeTgaSpec(2, 16, 1, 1, 0x28, {1, 2})), "Unknown image type"},
        {"32-bit gray", MakeTga(MakeTgaSpec(3, 32, 1, 1, 0x20, {1, 2, 3, 4})), "Unknown image type"},
        {"15-bit true colour", MakeTga(MakeTgaSpec(2, 15, 1, 1, 0x20, {1, 2})), "Unknown image type"},
        {"16-bit colour map", MakeTga(mapped16), "Unknown image type"},
        {"colour map cut short", MakeTga(mapCut), "File truncated"},
        {"image ID beyond the end", idBeyond, "File seek failure"},
        {"pixels cut short", MakeTga(MakeTgaSpec(2, 24, 2, 2, 0x20, {1, 2, 3})),
         "The file is too short for the 2 x 2 pixels its header claims."},
        {"run-length pixels cut short", MakeTga(MakeTgaSpec(10, 24, 2, 1, 0x20, {0x00, 1, 2, 3})),
         "File truncated"},
        {"huge image in a small file", MakeTga(big),
         "The file is too short for the 65535 x 65535 pixels its header claims."},
        {"huge run-length image in a small file", MakeTga(bigRle),
         "The file is too short for the 65535 x 65535 pixels its header claims."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OpenErrorWithCodec("tga", c.bytes), c.error) << c.what;
}

TEST_F(Tga, EncoderWritesTopLeftOriginWithoutPadding)
{
    struct Case
    {
        // The pixel type handed to the encoder; the next three fields are the header bytes it must
        // produce. Types 21 and 22 share depth 32 and differ only in the alpha bits of the
        // descriptor.
        int type;
        uint8_t imageType, depth, descriptor;
    } cases[] = {
        {10, 3, 8, 0x20},
        {20, 2, 24, 0x20},
        {21, 2, 32, 0x20},
        {22, 2, 32, 0x28},
    };
    for (const Case& c : cases)
    {
        const int bpp = c.depth / 8;
        // Three pixels make rows of 3, 9 or 12 bytes. The first two are no multiple of 4, so
        // padding would show in the file size.
        std::vector<Bytes> rows = {Bytes(size_t(3 * bpp), 1), Bytes(size_t(3 * bpp), 2)};
        Bytes file = Encode("tga", 3, 2, c.type, rows);
        // For type 20 this is 18 + 2 * 3 * 3 = 36 bytes. The exact match also rules out an image
        // ID, a colour map and a trailing footer.
        ASSERT_EQ(file.size(), size_t(18 + 2 * 3 * bpp)) << c.type;
        EXPECT_EQ(file[0], 0);
        EXPECT_EQ(file[1], 0);
        EXPECT_EQ(file[2], c.imageType);
        EXPECT_EQ(Get16At(file, 12), 3);
        EXPECT_EQ(Get16At(file, 14), 2);
        EXPECT_EQ(file[16], c.depth);
        EXPECT_EQ(file[17], c.descriptor);
        EXPECT_EQ(file[18], 1); // top row first
        EXPECT_EQ(file.back(), 2);
    }
}
