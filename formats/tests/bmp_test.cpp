// Reading and writing Windows bitmaps.
#include <gtest/gtest.h>

#include <functional>

#include "codectestfiles.h"
#include "formats/formatencoder.h"
#include "testimages.h"
#include "zel/wxzelfile.h"
#include "zel/zelfile.h"

namespace
{

// GoogleTest builds a new fixture for each test, so the registry object exists before a test body
// decodes or encodes anything and is not shared between tests.
class Bmp : public ::testing::Test
{
protected:
    StandardRegistry registry;
};

// Entries are blue, green, red and a zero byte. Entry 3 is {3, 252, 7, 0}; blue and green are
// never equal, so no entry is gray and the decoder cannot take the table for a gray ramp.
Bytes NonGrayPalette(int n)
{
    Bytes p;
    for (int i = 0; i < n; ++i)
        p.insert(p.end(), {uint8_t(i), uint8_t(255 - i), 7, 0});
    return p;
}

// Rows of distinct bytes, so that a row stored in the wrong place shows.
std::vector<Bytes> NumberedRows(int bytesPerRow, int height)
{
    std::vector<Bytes> rows(size_t(height), Bytes(size_t(bytesPerRow), 0));
    // Neighbouring rows differ by 7 and neighbouring bytes by 3, modulo 256, so a shift by one row
    // or one byte changes the comparison.
    for (int y = 0; y < height; ++y)
        for (int i = 0; i < bytesPerRow; ++i)
            rows[size_t(y)][size_t(i)] = uint8_t(1 + y * 7 + i * 3);
    return rows;
}

// Cuts the pixel data into rows in file order, padding included. It stops at the last whole row,
// so a short file yields fewer rows and fails the comparison instead of being read past its end.
std::vector<Bytes> StoredRows(const Bytes& file, size_t offset, size_t stride, int height)
{
    std::vector<Bytes> stored;
    for (int s = 0; s < height && offset + (s + 1) * stride <= file.size(); ++s)
        stored.emplace_back(file.begin() + long(offset + s * stride),
                            file.begin() + long(offset + (s + 1) * stride));
    return stored;
}

// Builds what the file should hold from rows given top first: the order is reversed and each row
// is lengthened with zeros to the stride.
std::vector<Bytes> PaddedBottomUp(const std::vector<Bytes>& topFirst, size_t stride)
{
    std::vector<Bytes> rows(topFirst.rbegin(), topFirst.rend());
    for (Bytes& row : rows)
        row.resize(stride, 0);
    return rows;
}

// An output that only appends: every seek answers the current end.
class StreamFile : public ZelFile
{
public:
    // The sink is borrowed: it has to outlive this object and keeps the bytes after the file is
    // closed.
    explicit StreamFile(Bytes* sink) : out(sink) {}
    uint32_t Read(void*, uint32_t) override { return 0; }
    uint32_t Write(const void* source, uint32_t count) override
    {
        const uint8_t* p = static_cast<const uint8_t*>(source);
        out->insert(out->end(), p, p + count);
        return count;
    }
    int64_t Tell() override { return int64_t(out->size()); }
    // The requested position is ignored. A caller that compares the answer with what it asked for
    // can tell that the seek did not happen.
    int64_t Seek(int64_t, int) override { return int64_t(out->size()); }

protected:
    // Closing destroys the object, so it has to be created with new and not used afterwards.
    void DoClose() override { delete this; }
    uint8_t* DoMap(int) override { return nullptr; }
    void DoUnmap() override {}
    wxString Name() override { return wxString("stream.bmp"); }

private:
    Bytes* out;
};

// Writes 24-bit rows, top first, into a file the encoder then owns and closes.
bool EncodeBmpTo(ZelFile* file, int width, const std::vector<Bytes>& rows)
{
    FormatEncoder* encoder = CreateEncoderForExtension("bmp");
    tc::ImageInfo info;
    info.Set(width, int(rows.size()), PixelFormat(20), 96, 96);
    bool ok = encoder->Open(file, info, 1.0, 1.0);
    for (size_t y = 0; ok && y < rows.size(); ++y)
    {
        // The row wraps the caller's bytes without copying them here; the cast is needed because
        // ImageRow takes a pointer to mutable data.
        ImageRow row(width, PixelFormat(20), const_cast<uint8_t*>(rows[y].data()));
        ok = encoder->WriteNextRow(row);
    }
    // Runs after a failed row too, so that the encoder is finished on every path. The file is
    // closed after this step, and only if the encoder still holds one; the encoder is deleted
    // last.
    encoder->Close(true);
    if (encoder->GetFile()) encoder->CloseFile();
    DeleteFormat(&encoder);
    return ok;
}

} // namespace

TEST_F(Bmp, DecodesEachLayoutToItsPixelFormat)
{
    // Rows of a spec are listed in stored order, so with a positive height the second one is the
    // top of the picture. That is why row 0 is expected to start with 7, 8, 9.
    BmpSpec alphaZero = MakeBmpSpec(32, 2, 2, {{1, 2, 3, 0, 4, 5, 6, 0}, {7, 8, 9, 0, 10, 11, 12, 0}});
    BmpSpec alphaOne = alphaZero;
    alphaOne.rows[0][7] = 5; // one non-zero fourth byte, in the bottom row
    BmpSpec plain16 = MakeBmpSpec(16, 2, 1, {{0x1F, 0x00, 0x00, 0x7C}});
    // The bytes 00 F8 are the little-endian value 0xF800, pure red under the 565 masks. The header
    // has 40 bytes, so the masks are written after it.
    BmpSpec rgb565 = MakeBmpSpec(16, 1, 1, {{0x00, 0xF8}});
    rgb565.compression = 3;
    rgb565.writeMasks = true;
    rgb565.masks[0] = 0xF800, rgb565.masks[1] = 0x07E0, rgb565.masks[2] = 0x001F;
    // A 56-byte header has room for all four masks itself, so writeMasks stays unset here and in
    // the other specs of that size.
    BmpSpec argb1555 = MakeBmpSpec(16, 1, 1, {{0x00, 0x80}});
    argb1555.headerSize = 56;
    argb1555.compression = 3;
    argb1555.masks[0] = 0x7C00, argb1555.masks[1] = 0x03E0, argb1555.masks[2] = 0x001F,
    argb1555.masks[3] = 0x8000;
    // The stored value is 0x1234 with alpha in the top nibble. Alpha 1 becomes 15 - 1 = 14, so
    // 0xE234 is expected, which is 34 E2 in memory.
    BmpSpec argb4444 = MakeBmpSpec(16, 1, 1, {{0x34, 0x12}});
    argb4444.headerSize = 56;
    argb4444.compression = 3;
    argb4444.masks[0] = 0x0F00, argb4444.masks[1] = 0x00F0, argb4444.masks[2] = 0x000F,
    argb4444.masks[3] = 0xF000;
    BmpSpec gray8 = MakeBmpSpec(8, 3, 1, {{0, 9, 255}});
    gray8.palette = GrayRamp(256);
    // The pixels are 1, 2 and 15, with the first in the high nibble of the file. Decoded rows hold
    // the first pixel in the low nibble, hence 21 0F.
    BmpSpec gray4 = MakeBmpSpec(4, 3, 1, {{0x12, 0xF0}});
    gray4.palette = GrayRamp(16);
    BmpSpec topDown = MakeBmpSpec(24, 1, -2, {{1, 2, 3}, {4, 5, 6}});
    BmpSpec core8 = MakeBmpSpec(8, 2, 1, {{3, 200}});
    core8.headerSize = 12;
    core8.palette = NonGrayPalette(256);
    // The single set bit is the leftmost pixel: bit 7 in the file, bit 0 in the decoded row.
    BmpSpec bilevel = MakeBmpSpec(1, 3, 1, {{0x80}});
    bilevel.palette = {0, 0, 0, 0, 255, 255, 255, 0};
    // The bytes form 0x33221100 with colour in the upper three bytes. Shifting right by 8 gives
    // 0x00332211, stored as blue 11, green 22, red 33 and a zero.
    BmpSpec shift32 = MakeBmpSpec(32, 1, 1, {{0x00, 0x11, 0x22, 0x33}});
    shift32.headerSize = 56;
    shift32.compression = 3;
    shift32.masks[0] = 0xFF000000, shift32.masks[1] = 0x00FF0000, shift32.masks[2] = 0x0000FF00;
    // The same colour masks with alpha in the low byte: 0x332211AA has to be rotated, not shifted,
    // so that AA ends up in the fourth byte.
    BmpSpec rotate32 = shift32;
    rotate32.rows = {{0xAA, 0x11, 0x22, 0x33}};
    rotate32.masks[3] = 0xFF;
    // No mask covers the fourth byte, so its 9 is not alpha and is expected to come out as 0.
    BmpSpec fields32 = MakeBmpSpec(32, 1, 1, {{1, 2, 3, 9}});
    fields32.compression = 3;
    fields32.writeMasks = true;
    fields32.masks[0] = 0xFF0000, fields32.masks[1] = 0xFF00, fields32.masks[2] = 0xFF;
    BmpSpec manyColours = MakeBmpSpec(8, 2, 1, {{1, 2}});
    manyColours.palette = NonGrayPalette(256);
    manyColours.coloursUsed = 100000; // more than the table can hold: clamped to 256

    struct Case
    {
        const char* what;
        BmpSpec spec;
        // Number of the expected pixel format. The extra sample type beside it is 2 in the cases
        // with alpha and 255 in those without.
        int type;
        int extraSampleType;
        Bytes row0;
        int paletteEntries;
    } cases[] = {
        {"32 bit, fourth bytes all 0", alphaZero, 21, 255, {7, 8, 9, 0, 10, 11, 12, 0}, 0},
        {"32 bit, one fourth byte set", alphaOne, 22, 2, {7, 8, 9, 0, 10, 11, 12, 0}, 0},
        {"16 bit without bit fields", plain16, 16, 255, {0x1F, 0x00, 0x00, 0x7C}, 0},
        {"16 bit 565 bit fields", rgb565, 18, 255, {0x00, 0xF8}, 0},
        {"16 bit 1555 with alpha", argb1555, 17, 2, {0x00, 0x80}, 0},
        {"16 bit 4444: top nibble inverted", argb4444, 15, 2, {0x34, 0xE2}, 0},
        {"8 bit gray ramp", gray8, 10, 255, {0, 9, 255}, 0},
        {"4 bit gray ramp keeps its palette", gray4, 4, 255, {0x21, 0x0F}, 16},
        {"top-down", topDown, 20, 255, {1, 2, 3}, 0},
        {"12-byte header, 256 three-byte entries", core8, 5, 255, {3, 200}, 256},
        {"1 bit, first pixel in the high bit", bilevel, 2, 255, {0x01}, 2},
        {"32 bit fields shifted", shift32, 21, 255, {0x11, 0x22, 0x33, 0x00}, 0},
        {"32 bit fields rotated", rotate32, 22, 2, {0x11, 0x22, 0x33, 0xAA}, 0},
        {"32 bit fields after a 40-byte header", fields32, 21, 255, {1, 2, 3, 0}, 0},
        {"colour count above the table", manyColours, 5, 255, {1, 2}, 256},
    };
    for (const Case& c : cases)
    {
        DecodedImage image = Decode(MakeBmp(c.spec));
        ASSERT_TRUE(image.ok) << c.what;
        EXPECT_EQ(image.type, c.type) << c.what;
        EXPECT_EQ(image.extraSampleType, c.extraSampleType) << c.what;
        EXPECT_EQ(image.rows[0], c.row0) << c.what;
        // Decoded palettes have four bytes per entry, even when the file stores three as in the
        // 12-byte header case. The 8-bit gray ramp becomes a gray format and has no palette left.
        EXPECT_EQ(image.palette.size(), size_t(c.paletteEntries) * 4) << c.what;
    }
}

TEST_F(Bmp, PaletteEntriesAndResolution)
{
    BmpSpec core8 = MakeBmpSpec(8, 2, 1, {{3, 200}});
    core8.headerSize = 12;
    core8.palette = NonGrayPalette(256);
    DecodedImage image = Decode(MakeBmp(core8));
    ASSERT_TRUE(image.ok);
    // Bytes 12 to 15 are entry 3, widened from the three bytes of the file with a zero at the end.
    EXPECT_EQ(Bytes(image.palette.begin() + 12, image.palette.begin() + 16), (Bytes{3, 252, 7, 0}));
    EXPECT_EQ(image.xdpi, 96); // no resolution in a 12-byte header

    BmpSpec rgb = MakeBmpSpec(24, 1, 1, {{1, 2, 3}});
    // 11811 * 0.0254 is 299.9994 and 3780 * 0.0254 is 96.012, so both expectations need the result
    // rounded to a whole number.
    rgb.ppm = 11811; // 300 dpi
    image = Decode(MakeBmp(rgb));
    EXPECT_EQ(image.xdpi, 300);
    rgb.ppm = 3780;
    EXPECT_EQ(Decode(MakeBmp(rgb)).ydpi, 96);
    rgb.ppm = 0;
    EXPECT_EQ(Decode(MakeBmp(rgb)).xdpi, 96);

    // Converted on the way out: paletted rows come through the palette.
    image = Decode(MakeBmp(core8), 20);
    ASSERT_TRUE(image.ok);
    // Index 3 gives {3, 252, 7} and index 200 gives {200, 55, 7}, since green is 255 minus the
    // index.
    EXPECT_EQ(image.rows[0], (Bytes{3, 252, 7, 200, 55, 7}));
}

TEST_F(Bmp, RunLengthData)
{
    // Width 4, height 3, drawn from the bottom. The delta moves to column 3 of the middle row,
    // where 0x33 is set. End of line goes to the top row, and its run of 6 is cut to 4. Skipped
    // pixels stay 0, and the data ends without an end-of-bitmap code.
    BmpSpec a = MakeBmpSpec(8, 4, 3, {});
    a.compression = 1;
    a.palette = GrayRamp(256);
    // delta (3, 1) from the start, a single pixel, end of line, then a run past the width.
    a.rle = {0, 2, 3, 1, 1, 0x33, 0, 0, 6, 0x22, 0, 0};
    // Absolute runs are padded to an even length. The pad byte is 0xEE so that it would show up as
    // a pixel if it were not skipped.
    BmpSpec b = MakeBmpSpec(8, 4, 1, {});
    b.compression = 1;
    b.palette = GrayRamp(256);
    // An odd absolute run with its padding byte, one more pixel, end of bitmap.
    b.rle = {0, 3, 1, 2, 3, 0xEE, 1, 9, 0, 1};
    struct Case
    {
        const char* what;
        BmpSpec spec;
        std::vector<Bytes> rows;
    } cases[] = {
        {"delta, end of line and a clipped run",
         a,
         {{0x22, 0x22, 0x22, 0x22}, {0, 0, 0, 0x33}, {0, 0, 0, 0}}},
        {"absolute run with padding", b, {{1, 2, 3, 9}}},
    };
    for (const Case& c : cases)
    {
        DecodedImage image = Decode(MakeBmp(c.spec));
        ASSERT_TRUE(image.ok) << c.what;
        EXPECT_EQ(image.type, 10);
        EXPECT_EQ(image.rows, c.rows) << c.what;
    }
}

TEST_F(Bmp, MalformedFilesAreRefusedWithTheirMessage)
{
    const Bytes good = MakeBmp(MakeBmpSpec(24, 2, 2, {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}}));
    // Overwrites a little-endian field in a copy of the good file, so each case differs from a
    // readable bitmap in one field. Offsets count from the start of the file: 14 bytes of file
    // header, then the information header.
    auto patched = [&](size_t offset, uint32_t value, int bytes = 4)
    {
        Bytes b = good;
        for (int i = 0; i < bytes; ++i)
            b[offset + i] = uint8_t(value >> (8 * i));
        return b;
    };
    // 60000 * 60000 is 3.6 billion pixels claimed by two bytes of data. Run-length data need not
    // grow with the picture, so the file's length cannot expose the size and a pixel limit has to.
    BmpSpec rle = MakeBmpSpec(8, 60000, 60000, {});
    rle.compression = 1;
    rle.palette = GrayRamp(256);
    rle.rle = {0, 1};
    BmpSpec rleShort = MakeBmpSpec(8, 4, 2, {});
    rleShort.compression = 1;
    rleShort.palette = GrayRamp(256);
    // One complete run, then an escape byte whose second byte is missing.
    rleShort.rle = {4, 1, 0};
    BmpSpec paletteCut = MakeBmpSpec(8, 2, 1, {{1, 2}});
    paletteCut.palette = NonGrayPalette(256);
    Bytes cut = MakeBmp(paletteCut);
    // The headers take 54 bytes and the palette 1024, so the cut falls after 125 of the 256
    // entries.
    cut.resize(54 + 500);

    struct Case
    {
        const char* what;
        Bytes bytes;
        const char* error;
    } cases[] = {
        {"no signature", patched(0, 'B' | 'X' << 8, 2), "Unknown header"},
        {"short file header", Bytes(good.begin(), good.begin() + 10), "File truncated"},
        {"short information header", Bytes(good.begin(), good.begin() + 30), "File truncated"},
        {"header size 20", patched(14, 20), "Unknown image type"},
        {"7 bits per pixel", patched(28, 7, 2), "Unknown image type"},
        {"2 planes", patched(26, 2, 2), "Unknown image type"},
        {"compression 2", patched(30, 2), "Unknown image type"},
        {"compression 4", patched(30, 4), "Unknown image type"},
        {"24 bit run-length", patched(30, 1), "Unknown image type"},
        {"width 0", patched(18, 0), "Unknown image type"},
        {"negative width", patched(18, 0xFFFFFFF0u), "Unknown image type"},
        {"height 0", patched(22, 0), "Unknown image type"},
        {"row size beyond 2 GiB", patched(18, 0x7FFFFFFF), "Unknown image type"},
        {"no whole row in the file", patched(18, 100000), "File truncated"},
        {"pixel data beyond the end", patched(10, 0x7FFFFFF0), "File seek failure"},
        {"run-length image over the pixel limit", MakeBmp(rle), "Unknown image type"},
        {"run-length data cut short", MakeBmp(rleShort), "File truncated"},
        {"palette cut short", cut, "File truncated"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OpenErrorWithCodec("bmp", c.bytes), c.error) << c.what;
}

TEST_F(Bmp, RowFailuresAreReported)
{
    // Red is in the lowest byte and blue in the third, an order that neither a shift nor a
    // rotation turns into blue, green, red.
    BmpSpec odd = MakeBmpSpec(32, 1, 1, {{1, 2, 3, 4}});
    odd.headerSize = 56;
    odd.compression = 3;
    odd.masks[0] = 0xFF, odd.masks[1] = 0xFF00, odd.masks[2] = 0xFF0000;
    Bytes truncated = MakeBmp(MakeBmpSpec(24, 1, 3, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}));
    // Each row takes 4 bytes with padding and the top one is stored last. It is also the first row
    // delivered, so the failure leaves no rows at all.
    truncated.resize(truncated.size() - 4); // the top row is missing
    struct Case
    {
        const char* what;
        Bytes bytes;
        const char* error;
    } cases[] = {
        {"32-bit masks outside the known layouts", MakeBmp(odd), "Unknown image type"},
        {"missing top row", truncated, "File truncated"},
    };
    for (const Case& c : cases)
    {
        // Created before decoding starts, and new for each case, so that an error of an earlier
        // case cannot satisfy this one.
        MessageRecorder messages;
        DecodedImage image = Decode(c.bytes);
        EXPECT_FALSE(image.ok) << c.what;
        EXPECT_TRUE(image.rows.empty()) << c.what;
        EXPECT_EQ(messages.LastError(), c.error) << c.what;
    }
}

TEST_F(Bmp, EncoderWritesPaddedBottomUpRows)
{
    struct Case
    {
        int type;
        int width;
        // The stride is the row size rounded up to a multiple of 4: 3 pixels of 24 bits take 9
        // bytes and are stored in 12. The 8-bit offset includes 256 palette entries of 4 bytes.
        uint32_t bits, offset, stride;
    } cases[] = {
        {20, 3, 24, 54, 12},
        {10, 3, 8, 54 + 1024, 4},
        {21, 3, 32, 54, 12},
        {22, 1, 32, 54, 4},
    };
    const int height = 3;
    for (const Case& c : cases)
    {
        const std::vector<Bytes> rows = NumberedRows(c.width * int(c.bits / 8), height);
        Bytes file = Encode("bmp", c.width, height, c.type, rows);
        ASSERT_EQ(file.size(), c.offset + height * c.stride) << c.type;
        EXPECT_EQ(Get32At(file, 2), file.size());
        EXPECT_EQ(Get32At(file, 10), c.offset);
        EXPECT_EQ(Get32At(file, 14), 40u);
        // A positive height marks the rows as stored bottom first; a top-down file would have it
        // negative.
        EXPECT_EQ(Get32At(file, 22), uint32_t(height));
        EXPECT_EQ(Get16At(file, 28), c.bits);
        EXPECT_EQ(Get32At(file, 34), height * c.stride);
        // 96 pixels per inch is 96 / 0.0254 = 3779.5 per metre, rounded to 3780.
        EXPECT_EQ(Get32At(file, 38), 3780u);
        EXPECT_EQ(Get32At(file, 46), c.bits == 8 ? 256u : 0u);
        // Given top first, the rows are stored bottom first, each padded with zeros.
        EXPECT_EQ(StoredRows(file, c.offset, c.stride, height), PaddedBottomUp(rows, c.stride)) << c.type;
        if (c.bits == 8)
        {
            // Gray files get a ramp as their palette; entry 5 has to be 5 in all three colours
            // with a zero fourth byte.
            EXPECT_EQ(Bytes(file.begin() + 54 + 4 * 5, file.begin() + 54 + 4 * 6), (Bytes{5, 5, 5, 0}));
        }
    }
}

TEST_F(Bmp, EncoderPlacesRowsInEveryKindOfFile)
{
    // 700 rows of 304 bytes: the first row given lies well past the header, beyond what one
    // block of zeros lengthens a memory file by.
    const int width = 101, height = 700;
    // 101 pixels take 303 bytes, plus one of padding. The top row, given first, belongs at 54 +
    // 699 * 304 = 212550.
    const uint32_t stride = 304;
    const std::vector<Bytes> rows = NumberedRows(width * 3, height);
    codectest::TempFolder folder;
    const std::string path = folder / "rows.bmp";
    struct Case
    {
        const char* what;
        std::function<Bytes()> encode;
    } cases[] = {
        {"memory file, whose seeks stop at its end", [&] { return Encode("bmp", width, height, 20, rows); }},
        {"disk file, which seeks past its end",
         [&]
         {
             // The file is closed by the time EncodeBmpTo returns, so reading the path back sees
             // the complete output.
             EXPECT_TRUE(EncodeBmpTo(new wxZelFile(wxString::FromUTF8(path), 0), width, rows));
             return codectest::ReadBytes(path);
         }},
        {"stream, which cannot seek",
         [&]
         {
             Bytes out;
             // Nothing already appended can be changed here, so the header needs its final size at
             // once and the rows have to arrive in stored order, although they are given top
             // first.
             EXPECT_TRUE(EncodeBmpTo(new StreamFile(&out), width, rows));
             return out;
         }},
    };
    for (const Case& c : cases)
    {
        const Bytes file = c.encode();
        // All three kinds of output have to give the same layout: 54 + 700 * 304 = 212854 bytes.
        ASSERT_EQ(file.size(), 54 + height * stride) << c.what;
        EXPECT_EQ(Get32At(file, 2), file.size()) << c.what;
        EXPECT_EQ(StoredRows(file, 54, stride, height), PaddedBottomUp(rows, stride)) << c.what;
        EXPECT_EQ(Decode(file).rows.size(), size_t(height)) << c.what;
    }
}
