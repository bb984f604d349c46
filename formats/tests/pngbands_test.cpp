// The PNG encoder's own filtering and banded compression: the rows must come out filtered as
// libpng filters them, in one valid zlib stream that every reader decodes to the same pixels.
#include <gtest/gtest.h>

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "codectestfiles.h"
#include "formats/png/pngdecoder.h"
#include "formats/png/pngencoder.h"
#include "formats/savesettings.h"
#include "zel/zelfile.h"
#include "zel/pixelformat.h"

using namespace codectest;

namespace
{

// Smooth gradients with a little noise, so that every filter wins somewhere.
std::vector<Bytes> PhotoRows(int width, int height, const PixelFormat& format, uint32_t seed)
{
    std::vector<Bytes> rows;
    // The noise comes from a generator in 32-bit unsigned arithmetic, which wraps by definition,
    // so one seed gives the same rows on each run.
    uint32_t s = seed * 2654435761u + 7;
    const int bpp = format.GetBytesPerPixel();
    for (int y = 0; y < height; ++y)
    {
        Bytes row(ImageRow::ByteCount(width, format));
        for (size_t i = 0; i < row.size(); ++i)
        {
            s = s * 1103515245u + 12345u;
            // c counts bytes within the pixel, not channels: with 16-bit samples both halves of a
            // sample get their own value.
            const int x = int(i) / bpp, c = int(i) % bpp;
            // The pattern changes after each 17 rows and repeats after 51. Row 20, for example,
            // gives 20 / 17 = 1, the product pattern.
            const int band = (y / 17) % 3;
            const int base = band == 0 ? x * 3 + y : band == 1 ? (x * y) / 7 + c * 40 : 200 - x + c;
            // Noise is 0 to 2 in the falling gradient and 0 to 8 in the other two. The cast keeps
            // the low 8 bits, so gradients wrap around from 255 to 0, or the other way when base
            // is negative.
            row[i] = uint8_t(base + int((s >> 16) % (band == 2 ? 3u : 9u)));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// What the encoder wrote before it filtered rows itself: libpng given the same rows, orders
// and level, choosing the filters on its own.
Bytes LibraryPng(int width, int height, const PixelFormat& format, const std::vector<Bytes>& rows, int level)
{
    const int bits = format.GetBitsPerChannel();
    const int channels = format.GetChannelCount();
    const int type = channels == 1   ? PNG_COLOR_TYPE_GRAY
                     : channels == 2 ? PNG_COLOR_TYPE_GRAY_ALPHA
                     : channels == 3 ? PNG_COLOR_TYPE_RGB
                                     : PNG_COLOR_TYPE_RGB_ALPHA;
    // These formats keep blue first in memory, while PNG stores red first, so libpng is told to
    // swap them.
    const bool bgr =
        format == kPixelRgb24 || format == kPixelRgb48 || format == kPixelArgb32 || format == kPixelArgb64;
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by longjmp, which returns here a second time with a nonzero value.
    // The empty result then stands for failure.
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, size_t n)
        {
            Bytes* o = static_cast<Bytes*>(png_get_io_ptr(p));
            o->insert(o->end(), data, data + n);
        },
        nullptr);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), bits, type, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, level);
    png_write_info(png, info);
    // These transformations describe the rows in memory, not the file, and belong after
    // png_write_info and before the first row. The swap is needed because the rows hold 16-bit
    // samples little-endian and PNG stores them big-endian.
    if (bits == 16) png_set_swap(png);
    if (bgr) png_set_bgr(png);
    for (const Bytes& r : rows)
        png_write_row(png, const_cast<png_bytep>(r.data()));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// The four-letter type and the payload of a PNG chunk; the length and CRC fields are not kept.
struct Chunk
{
    std::string name;
    Bytes data;
};

std::vector<Chunk> Chunks(const Bytes& file)
{
    std::vector<Chunk> chunks;
    // The walk starts after the 8-byte signature. A chunk costs 12 bytes besides its data: length,
    // type and CRC, 4 each. IHDR at 8 with 13 data bytes thus puts the next chunk at 33.
    for (size_t p = 8; p + 12 <= file.size();)
    {
        const size_t len =
            size_t(file[p]) << 24 | size_t(file[p + 1]) << 16 | size_t(file[p + 2]) << 8 | file[p + 3];
        // A chunk whose data or CRC is cut off ends the list and is left out of it.
        if (p + 12 + len > file.size()) break;
        chunks.push_back({std::string(reinterpret_cast<const char*>(&file[p + 4]), 4),
                          Bytes(file.begin() + long(p + 8), file.begin() + long(p + 8 + len))});
        p += 12 + len;
    }
    return chunks;
}

// The filtered rows inside the file's image data, or nothing when the zlib stream is not
// whole and valid, its checksum included.
Bytes Inflated(const Bytes& file, size_t expected)
{
    Bytes stream;
    // The zlib stream may be split over several IDAT chunks at arbitrary points, so their data is
    // joined before inflating.
    for (const Chunk& c : Chunks(file))
        if (c.name == "IDAT") stream.insert(stream.end(), c.data.begin(), c.data.end());
    // The spare byte exposes a stream that is too long: one byte extra changes the returned size,
    // and more than that makes uncompress fail for lack of room.
    Bytes out(expected + 1);
    uLongf length = uLongf(out.size());
    if (uncompress(out.data(), &length, stream.data(), uLong(stream.size())) != Z_OK) return {};
    out.resize(length);
    return out;
}

TEST(PngBands, RowsAreFilteredAsLibpngFiltersThemInOneValidStream)
{
    const struct
    {
        int format;
        int width;
        int height;
        int level;
    } cases[] = {
        {10, 37, 203, 1}, {11, 37, 203, 6}, {12, 30, 150, 1}, {13, 21, 111, 9},   {19, 64, 130, 1},
        {20, 64, 130, 0}, {22, 25, 170, 1}, {25, 19, 140, 1}, {27, 33, 120, 4},   {20, 1, 150, 1},
        {20, 150, 1, 1},  {27, 1, 1, 1},    {10, 900, 40, 1}, {25, 2000, 120, 1}, {22, 3, 2, 6},
    };
    TempFolder tmp;
    const int saved = PngSaveCompression;
    for (const auto& c : cases)
    {
        const PixelFormat format(c.format);
        const std::string label = std::to_string(c.format) + " " + std::to_string(c.width) + "x" +
                                  std::to_string(c.height) + " level " + std::to_string(c.level);
        const std::vector<Bytes> rows = PhotoRows(c.width, c.height, format, uint32_t(c.format + c.width));
        PngSaveCompression = c.level;
        const std::string path = tmp / "bands.png";
        ASSERT_TRUE(EncodeFile(new PngEncoder(), path, MakeInfo(c.width, c.height, format), rows)) << label;
        const Bytes ours = ReadBytes(path);
        const Bytes theirs = LibraryPng(c.width, c.height, format, rows, c.level);
        // Each PNG row is preceded by one byte naming its filter, hence the + 1. A 64 pixel wide
        // row of three bytes per pixel takes 193.
        const size_t filtered = size_t(c.height) * (rows[0].size() + 1);
        // The comparison is made on inflated data, since compressing in bands may give other
        // compressed bytes than one pass does. The filter bytes are part of it, so the choice of
        // filter must match too.
        const Bytes a = Inflated(ours, filtered), b = Inflated(theirs, filtered);
        // Checked before the comparison, because two streams that both failed to inflate would be
        // empty and compare equal.
        ASSERT_EQ(a.size(), filtered) << label;
        EXPECT_TRUE(a == b) << label;

        const std::vector<Chunk> chunks = Chunks(ours);
        ASSERT_GE(chunks.size(), 3u) << label;
        EXPECT_EQ(chunks.front().name, "IHDR") << label;
        EXPECT_EQ(chunks.back().name, "IEND") << label;
        EXPECT_TRUE(chunks.back().data.empty()) << label;

        DecodedFile d = DecodeFile(new PngDecoder(), path);
        ASSERT_TRUE(d.ok) << label;
        EXPECT_EQ(d.rowsRead, c.height) << label;
        // Format 19 comes back from the decoder as format 20, with red and blue exchanged, so its
        // rows cannot be compared directly.
        if (c.format != 19)
        {
            EXPECT_TRUE(d.rows == rows) << label;
        }
    }
    PngSaveCompression = saved;
}

TEST(PngBands, ReadersDecodeTheSamePixelsAsFromTheLibrarysFile)
{
    const std::string python = "/usr/bin/python3";
    const bool havePil = RunTool(python + " -c 'import PIL'");
    const bool haveMagick = HaveTool("identify");
    if (!havePil && !haveMagick) GTEST_SKIP() << "neither Pillow nor ImageMagick";
    const int formats[] = {20, 25, 27};
    TempFolder tmp;
    for (int f : formats)
    {
        const PixelFormat format(f);
        const int width = 301, height = 517;
        const std::vector<Bytes> rows = PhotoRows(width, height, format, uint32_t(f));
        const std::string ours = tmp / "ours.png", theirs = tmp / "theirs.png";
        ASSERT_TRUE(EncodeFile(new PngEncoder(), ours, MakeInfo(width, height, format), rows)) << f;
        WriteBytes(theirs, LibraryPng(width, height, format, rows, 1));
        if (haveMagick)
        {
            // %# is a hash of the decoded pixels and %z the bit depth. Standard error is captured
            // as well, so that two files failing alike do not pass as equal; "rror" matches both
            // Error and error.
            const std::string a = Capture("identify -format '%# %z' " + ours + " 2>&1");
            EXPECT_EQ(a, Capture("identify -format '%# %z' " + theirs + " 2>&1")) << f;
            EXPECT_EQ(a.find("rror"), std::string::npos) << a;
        }
        if (havePil)
        {
            // Image.open reads just the header, so load() is what decodes the pixels. The path is
            // appended after the script and arrives as sys.argv[1].
            const std::string script =
                python + " -c 'import sys, hashlib; from PIL import Image; i = Image.open(sys.argv[1]); "
                         "i.load(); print(i.mode, i.size, hashlib.md5(i.tobytes()).hexdigest())' ";
            const std::string a = Capture(script + ours + " 2>&1");
            EXPECT_EQ(a, Capture(script + theirs + " 2>&1")) << f;
            EXPECT_EQ(a.find("rror"), std::string::npos) << a;
        }
    }
}

TEST(PngBands, AFullDiskPartWayFailsTheWrite)
{
    // Room for part of the header, for the header and a band, and for all but the last bytes.
    const int width = 200, height = 600;
    const std::vector<Bytes> rows = PatternRows(width, height, PixelFormat(20), 5);
    TempFolder tmp;
    ASSERT_TRUE(
        EncodeFile(new PngEncoder(), tmp / "whole.png", MakeInfo(width, height, PixelFormat(20)), rows));
    const size_t whole = ReadBytes(tmp / "whole.png").size();
    // 20 bytes end inside IHDR, which occupies bytes 8 to 32. whole - 3 leaves IEND without the
    // end of its CRC, so even a loss after the last image data must be noticed.
    const size_t sizes[] = {20, 40000, whole / 2, whole - 3};
    for (size_t room : sizes)
    {
        ZelFile* file = new codectest::FillingFile(room);
        MessageCapture messages;
        PngEncoder* encoder = new PngEncoder();
        const tc::ImageInfo info = MakeInfo(width, height, PixelFormat(20));
        bool ok = encoder->Open(file, info, 1, 1);
        for (size_t y = 0; ok && y < rows.size(); ++y)
        {
            ImageRow row(width, PixelFormat(20), const_cast<uint8_t*>(rows[y].data()));
            ok = encoder->WriteNextRow(row);
        }
        encoder->Close(true);
        // Close does not change ok, so the failure must have been returned by Open or by one of
        // the WriteNextRow calls.
        EXPECT_FALSE(ok) << room;
        DeleteFormat(&encoder);
        ASSERT_FALSE(messages.errors.empty()) << room;
        // The first message is the one compared: the write error must come before whatever else is
        // reported as a consequence.
        EXPECT_EQ(messages.errors.front(), "File write error (disk full?)") << room;
    }
}

} // namespace
