/*
 * Tests the PNG decoder against files written from a PngSpec and known raw rows, and the PNG
 * encoder by reading back or dissecting what it wrote. The decoder tests fix the pixel format,
 * sample order, resolution and error text a caller gets. The encoder tests cover round trips,
 * compression level, chunks written and a failing write. MessageCapture collects the reported
 * errors, so it is created before the calls whose messages a test compares.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "codectestfiles.h"
#include "formats/png/pngdecoder.h"
#include "formats/png/pngencoder.h"
#include "formats/savesettings.h"
#include "zel/memfile.h"
#include "zel/pixelformat.h"

using namespace codectest;

namespace
{

size_t PngRowBytes(const PngSpec& s)
{
    // Samples per pixel; gray and palette files both have one, the palette index counting as a
    // sample.
    int channels = s.colourType == PNG_COLOR_TYPE_RGB          ? 3
                   : s.colourType == PNG_COLOR_TYPE_RGB_ALPHA  ? 4
                   : s.colourType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                                                               : 1;
    // Rounds up to whole bytes, as PNG rows start on a byte boundary. Eight 4-bit pixels give (32
    // + 7) / 8 = 4 bytes, and nine 1-bit pixels give (9 + 7) / 8 = 2.
    return (size_t(s.width) * channels * s.depth + 7) / 8;
}

std::vector<Bytes> RawRows(const PngSpec& s)
{
    std::vector<Bytes> rows;
    for (int y = 0; y < s.height; y++)
    {
        Bytes r(PngRowBytes(s));
        for (size_t i = 0; i < r.size(); i++)
            r[i] = static_cast<uint8_t>(y * 37 + i * 11 + 5);
        rows.push_back(r);
    }
    return rows;
}

// Too short and wrong are told apart: seven correct bytes count as truncated, while eight bytes
// with the last one off by one are an unknown header.
TEST(PngDecoder, SignatureProbe)
{
    const Bytes good = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    const struct
    {
        Bytes data;
        bool ok;
        const char* error;
    } cases[] = {
        {Bytes(good.begin(), good.begin() + 7), false, "File truncated"},
        {{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0B}, false, "Unknown header"},
        {good, true, nullptr},
    };
    for (const auto& c : cases)
    {
        MessageCapture messages;
        ZelFile* file = MemFile::CreateReadOnly(c.data.data(), static_cast<uint32_t>(c.data.size()));
        PngDecoder decoder;
        decoder.Attach(file);
        EXPECT_EQ(decoder.ReadHeader(0), c.ok);
        EXPECT_EQ(messages.errors, c.error ? std::vector<std::string>{c.error} : std::vector<std::string>{});
        file->Close();
    }
}

struct FormatCase
{
    const char* name;
    PngSpec spec;
    int expectedType; // -1: refused
    // PNG alpha is never premultiplied: a TIFF written from it must say unassociated (2).
    int expectedExtraSamples; // 255: no alpha
};

// Gray below 8 bits keeps its depth, but a palette is expanded: to format 20 when opaque, and to
// format 22, which has alpha, when the file has a tRNS chunk.
TEST(PngDecoder, PixelFormatOfEachColourTypeAndDepth)
{
    const FormatCase cases[] = {
        {"gray 1", {PNG_COLOR_TYPE_GRAY, 1}, 7, 255},
        {"gray 2", {PNG_COLOR_TYPE_GRAY, 2}, 8, 255},
        {"gray 4", {PNG_COLOR_TYPE_GRAY, 4}, 9, 255},
        {"gray 8", {PNG_COLOR_TYPE_GRAY, 8}, 10, 255},
        {"gray 16", {PNG_COLOR_TYPE_GRAY, 16}, 11, 255},
        {"RGB 8", {PNG_COLOR_TYPE_RGB, 8}, 20, 255},
        {"RGB 16", {PNG_COLOR_TYPE_RGB, 16}, 25, 255},
        {"palette", {PNG_COLOR_TYPE_PALETTE, 8, 8, 8, false, 256}, 20, 255},
        {"palette 4 bit with tRNS", {PNG_COLOR_TYPE_PALETTE, 4, 8, 8, false, 16, 3}, 22, 2},
        {"gray alpha 8", {PNG_COLOR_TYPE_GRAY_ALPHA, 8}, 12, 2},
        {"gray alpha 16", {PNG_COLOR_TYPE_GRAY_ALPHA, 16}, 13, 2},
        {"RGBA 8", {PNG_COLOR_TYPE_RGB_ALPHA, 8}, 22, 2},
        {"RGBA 16", {PNG_COLOR_TYPE_RGB_ALPHA, 16}, 27, 2},
        {"interlaced RGBA 16", {PNG_COLOR_TYPE_RGB_ALPHA, 16, 8, 8, true}, 27, 2},
    };
    for (const FormatCase& c : cases)
    {
        std::vector<Bytes> raw = RawRows(c.spec);
        Bytes file = WritePng(c.spec, raw);
        ASSERT_FALSE(file.empty()) << c.name;
        DecodedFile d = DecodeBytes(new PngDecoder(), file);
        ASSERT_TRUE(d.ok) << c.name;
        EXPECT_EQ(d.info.GetPixelFormat(), PixelFormat(c.expectedType)) << c.name;
        EXPECT_EQ(d.info.extraSampleType, c.expectedExtraSamples) << c.name;
        EXPECT_EQ(d.rowsRead, c.spec.height) << c.name;
    }
}

TEST(PngDecoder, SampleOrderInDeliveredRows)
{
    // 1-bit gray: first pixel in the lowest bit.
    PngSpec gray1{PNG_COLOR_TYPE_GRAY, 1, 8, 1};
    DecodedFile g = DecodeBytes(new PngDecoder(), WritePng(gray1, {{0x80}}));
    ASSERT_TRUE(g.ok);
    // PNG puts the leftmost pixel in the highest bit, so 0x80 sets just the first of the eight
    // pixels. The delivered row has the bits reversed.
    EXPECT_EQ(g.rows[0][0], 0x01);

    // RGB 16: B, G, R, each little-endian.
    PngSpec rgb16{PNG_COLOR_TYPE_RGB, 16, 1, 1};
    DecodedFile r = DecodeBytes(new PngDecoder(), WritePng(rgb16, {{0x11, 0x22, 0x33, 0x44, 0x55, 0x66}}));
    ASSERT_TRUE(r.ok);
    // The file holds red 0x1122, green 0x3344 and blue 0x5566, high byte first. Exchanging red and
    // blue and then the bytes within each sample reverses all six bytes.
    EXPECT_EQ(r.rows[0], (Bytes{0x66, 0x55, 0x44, 0x33, 0x22, 0x11}));

    // Palette with transparency: B, G, R, A of the entry.
    PngSpec pal{PNG_COLOR_TYPE_PALETTE, 8, 2, 1, false, 4, 2};
    DecodedFile p = DecodeBytes(new PngDecoder(), WritePng(pal, {{1, 3}}));
    ASSERT_TRUE(p.ok);
    // Two of the four entries have a tRNS alpha. Index 1 is one of them and gets 10; index 3 lies
    // beyond the tRNS data and is therefore opaque, 255.
    EXPECT_EQ(p.rows[0], (Bytes{249, 101, 3, 10, 247, 103, 9, 255}));
}

TEST(PngDecoder, InterlacedRowsInAnyOrder)
{
    PngSpec spec{PNG_COLOR_TYPE_RGB, 8, 9, 7, true};
    std::vector<Bytes> raw = RawRows(spec);
    Bytes file = WritePng(spec, raw);
    ZelFile* f = MemFile::CreateReadOnly(file.data(), static_cast<uint32_t>(file.size()));
    FormatDecoder* decoder = new PngDecoder();
    decoder->Attach(f);
    ASSERT_TRUE(decoder->Open());
    ImageRow row(*decoder->GetImageInfo());
    // Adam7 spreads the pixels over seven passes, so a row is complete only after the later passes
    // are decoded. Reading from the bottom up shows that a row can be asked for without those
    // above it.
    for (int y = spec.height - 1; y >= 0; y--)
    {
        ASSERT_TRUE(decoder->ReadNativeRow(static_cast<uint32_t>(y), row));
        Bytes expected = raw[y];
        // The raw rows are red first and the decoder delivers blue first. The bound x + 2 keeps
        // the swap inside the row.
        for (size_t x = 0; x + 2 < expected.size(); x += 3)
            std::swap(expected[x], expected[x + 2]);
        EXPECT_EQ(Bytes(row.GetData(), row.GetData() + row.GetByteCount()), expected) << "row " << y;
    }
    // Valid rows run from 0 to height - 1; the first index past them must be refused.
    EXPECT_FALSE(decoder->ReadNativeRow(static_cast<uint32_t>(spec.height), row));
    CloseAndDeleteDecoder(&decoder);
    f->Close();
}

TEST(PngDecoder, ResolutionFromPhys)
{
    // 3780 per metre is 96.012 dpi and 11811 is 299.9994, yet whole numbers are expected, so the
    // decoder must round. An unknown unit is taken as per metre, and 96 is the default without a
    // pHYs chunk.
    const struct
    {
        const char* name;
        bool phys;
        png_uint_32 ppu;
        int unit;
        double expected;
    } cases[] = {
        {"3780 per metre", true, 3780, PNG_RESOLUTION_METER, 96},
        {"unit byte 0", true, 3780, PNG_RESOLUTION_UNKNOWN, 96},
        {"11811 per metre", true, 11811, PNG_RESOLUTION_METER, 300},
        {"no pHYs", false, 0, 0, 96},
    };
    for (const auto& c : cases)
    {
        PngSpec spec{PNG_COLOR_TYPE_GRAY, 8};
        spec.phys = c.phys;
        spec.ppu = c.ppu;
        spec.physUnit = c.unit;
        DecodedFile d = DecodeBytes(new PngDecoder(), WritePng(spec, RawRows(spec)));
        ASSERT_TRUE(d.ok) << c.name;
        EXPECT_DOUBLE_EQ(d.info.xResolution, c.expected) << c.name;
        EXPECT_DOUBLE_EQ(d.info.yResolution, c.expected) << c.name;
        EXPECT_EQ(d.info.xUnit, 8) << c.name;
    }
}

TEST(PngDecoder, DamagedFilesFailWithAMessage)
{
    PngSpec spec{PNG_COLOR_TYPE_RGB, 8, 32, 32};
    Bytes good = WritePng(spec, RawRows(spec));
    struct
    {
        const char* name;
        Bytes file;
        const char* error; // null: the library's own text
    } cases[] = {
        {"cut in the header", Bytes(good.begin(), good.begin() + 20), "File truncated"},
        {"cut in the pixels", Bytes(good.begin(), good.begin() + good.size() / 2), "File truncated"},
        {"bad header CRC", good, nullptr},
    };
    // The signature takes 8 bytes, the length and type 4 each and the IHDR data 13, so the CRC
    // starts at offset 29.
    cases[2].file[29] ^= 0xFF; // inside the IHDR CRC
    for (auto& c : cases)
    {
        MessageCapture messages;
        DecodedFile d = DecodeBytes(new PngDecoder(), c.file);
        EXPECT_FALSE(d.ok) << c.name;
        // Exactly one message is wanted, so a failure must not be reported again on the way out.
        // ASSERT also guards the index below.
        ASSERT_EQ(messages.errors.size(), 1u) << c.name;
        // The library's wording may differ between versions, so that case checks just that damage
        // is not mistaken for truncation.
        if (c.error)
            EXPECT_EQ(messages.errors[0], c.error) << c.name;
        else
            EXPECT_NE(messages.errors[0], "File truncated") << c.name;
    }
}

// Chunk types of a PNG file in order.
std::vector<std::string> ChunkNames(const Bytes& file)
{
    std::vector<std::string> names;
    // The type is taken before the jump, so a last chunk whose length runs past the end is still
    // listed, and the loop then stops.
    for (size_t p = 8; p + 12 <= file.size();)
    {
        size_t len =
            size_t(file[p]) << 24 | size_t(file[p + 1]) << 16 | size_t(file[p + 2]) << 8 | file[p + 3];
        names.emplace_back(reinterpret_cast<const char*>(&file[p + 4]), 4);
        p += 12 + len;
    }
    return names;
}

TEST(PngCodec, EveryAcceptedFormatRoundTrips)
{
    // 19 is the one format that changes: PNG has a single RGB order, and the decoder delivers it
    // as 20.
    const struct
    {
        int written;
        int read;
    } cases[] = {{10, 10}, {11, 11}, {12, 12}, {13, 13}, {19, 20}, {20, 20}, {22, 22}, {25, 25}, {27, 27}};
    TempFolder tmp;
    for (const auto& c : cases)
    {
        const std::string path = tmp / "rt.png";
        std::vector<Bytes> rows = PatternRows(13, 5, c.written, c.written);
        ASSERT_TRUE(EncodeFile(new PngEncoder(), path, MakeInfo(13, 5, c.written), rows)) << c.written;
        DecodedFile d = DecodeFile(new PngDecoder(), path);
        ASSERT_TRUE(d.ok) << c.written;
        EXPECT_EQ(d.info.GetPixelFormat(), PixelFormat(c.read)) << c.written;
        // Turns the written rows into the blue-first order of format 20 before comparing.
        if (c.written == 19)
            for (Bytes& r : rows)
                for (size_t x = 0; x + 2 < r.size(); x += 3)
                    std::swap(r[x], r[x + 2]);
        EXPECT_EQ(d.rows, rows) << c.written;
    }
}

TEST(PngEncoder, CompressionLevelFromTheSaveSetting)
{
    // FLEVEL of the zlib stream header: 0 for levels 0-1, 1 for 2-5, 2 for 6, 3 for 7-9.
    const struct
    {
        int setting;
        int flevel;
    } cases[] = {{12, 0}, {-3, 0}, {1, 0}, {4, 1}, {6, 2}, {9, 3}};
    TempFolder tmp;
    const int saved = PngSaveCompression;
    for (const auto& c : cases)
    {
        PngSaveCompression = c.setting;
        const std::string path = tmp / "level.png";
        ASSERT_TRUE(EncodeFile(new PngEncoder(), path, MakeInfo(64, 64, 10), PatternRows(64, 64, 10, 9)));
        Bytes file = ReadBytes(path);
        size_t p = 8;
        // Jumps from chunk to chunk until the first IDAT. The size test comes first, so the type
        // is not read past the end of the file.
        while (p + 12 <= file.size() && std::memcmp(&file[p + 4], "IDAT", 4) != 0)
            p += 12 +
                 (size_t(file[p]) << 24 | size_t(file[p + 1]) << 16 | size_t(file[p + 2]) << 8 | file[p + 3]);
        ASSERT_LT(p + 10, file.size());
        // The IDAT data starts at p + 8 with the two zlib header bytes. FLEVEL is the top two bits
        // of the second, hence p + 9 and the shift by 6.
        EXPECT_EQ(file[p + 9] >> 6, c.flevel) << "setting " << c.setting;
    }
    PngSaveCompression = saved;
}

TEST(PngEncoder, ResolutionAndSrgbProfileChunks)
{
    TempFolder tmp;
    const char* profiles[] = {"/usr/share/color/icc/sRGB.icc", "/usr/share/color/icc/ghostscript/srgb.icc"};
    for (const char* profilePath : profiles)
    {
        Bytes profile = ReadBytes(profilePath);
        // Profile locations depend on the system, so one that cannot be read is passed over.
        if (profile.empty()) continue;
        // The two resolutions differ, so an exchange of x and y would show. pHYs stores whole
        // pixels per metre, and the values must still come back exact.
        tc::ImageInfo info = MakeInfo(4, 4, PixelFormat(20), 300, 150);
        info.SetIccProfile(profile.data(), static_cast<uint32_t>(profile.size()), "sRGB");
        ASSERT_NE(info.GetIccProfile(), nullptr);
        const std::string path = tmp / "srgb.png";
        ASSERT_TRUE(EncodeFile(new PngEncoder(), path, info, PatternRows(4, 4, 20, 10)));
        std::vector<std::string> chunks = ChunkNames(ReadBytes(path));
        auto has = [&](const char* n) { return std::find(chunks.begin(), chunks.end(), n) != chunks.end(); };
        EXPECT_TRUE(has("iCCP")) << profilePath;
        // The embedded profile must be the sole description of the colours, even though it is an
        // sRGB one.
        EXPECT_FALSE(has("sRGB")) << profilePath;
        EXPECT_FALSE(has("gAMA")) << profilePath;
        EXPECT_FALSE(has("cHRM")) << profilePath;
        DecodedFile d = DecodeFile(new PngDecoder(), path);
        ASSERT_TRUE(d.ok);
        EXPECT_DOUBLE_EQ(d.info.xResolution, 300);
        EXPECT_DOUBLE_EQ(d.info.yResolution, 150);
        ASSERT_NE(d.info.GetIccProfile(), nullptr);
        // The profile is deflated inside iCCP and must come back with the same length and bytes.
        EXPECT_EQ(Bytes(d.info.GetIccProfileData(), d.info.GetIccProfileData() + d.info.GetIccProfileSize()),
                  profile);
    }
}

TEST(PngEncoder, WriteFailureReportsTheRetryText)
{
    uint8_t tiny[16] = {};
    MemFile* file = MemFile::CreateReadOnly(tiny, sizeof tiny);
    MessageCapture messages;
    PngEncoder* encoder = new PngEncoder();
    tc::ImageInfo info = MakeInfo(8, 8, PixelFormat(10));
    // The read-only file refuses writing, so the failure shows as early as Open, before a row is
    // handed over.
    EXPECT_FALSE(encoder->Open(file, info, 1, 1));
    encoder->Close(true);
    DeleteFormat(&encoder);
    // Comparing the whole list shows that Close and DeleteFormat, run after the failed Open, add
    // no second message.
    EXPECT_EQ(messages.errors, std::vector<std::string>{"File write error (disk full?)"});
}

} // namespace
