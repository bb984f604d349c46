// Tiny files whose headers claim huge images: each decoder must refuse them from what the
// file can hold, at once and without allocating for the claimed pixels; whole-image buffers
// obey a memory budget; and a TIFF whose strips mostly cannot be decoded fails.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <sys/resource.h>

#include <zlib.h>

#include "formats/formatdecoder.h"
#include "testimages.h"
#include "tifftestfiles.h"
#include "zel/zelfile.h"
#include "zel/zelimage.h"

namespace
{

void PutBig32(Bytes& b, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        b.push_back(uint8_t(v >> shift));
}

void PngChunk(Bytes& png, const char* type, const Bytes& data)
{
    PutBig32(png, uint32_t(data.size()));
    Bytes body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    png.insert(png.end(), body.begin(), body.end());
    PutBig32(png, uint32_t(crc32(0, body.data(), uInt(body.size()))));
}

// A gray PNG of the claimed sides whose pixel data is a few rows of zeros.
Bytes ClaimingPng(uint32_t width, uint32_t height, uint8_t interlace)
{
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    PutBig32(header, width);
    PutBig32(header, height);
    header.insert(header.end(), {8, 0, 0, 0, interlace});
    PngChunk(png, "IHDR", header);
    Bytes raw(4096, 0);
    Bytes packed(compressBound(uLong(raw.size())));
    uLongf packedSize = uLongf(packed.size());
    compress(packed.data(), &packedSize, raw.data(), uLong(raw.size()));
    packed.resize(packedSize);
    PngChunk(png, "IDAT", packed);
    PngChunk(png, "IEND", {});
    return png;
}

// A small baseline JPEG whose frame header is made to claim other sides.
Bytes ClaimingJpeg(uint16_t width, uint16_t height)
{
    Bytes jpeg = Encode("jpg", 16, 16, 20, std::vector<Bytes>(16, Bytes(48, 128)));
    for (size_t i = 0; i + 8 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0)
        {
            jpeg[i + 5] = uint8_t(height >> 8), jpeg[i + 6] = uint8_t(height);
            jpeg[i + 7] = uint8_t(width >> 8), jpeg[i + 8] = uint8_t(width);
            break;
        }
    return jpeg;
}

// A little-endian TIFF of 8-bit gray strips (or square tiles of a side when tile is set): the
// directory after the header, the offset and byte-count arrays, then one block of stored bytes
// that every piece points at (or a place past the end of the file).
Bytes ClaimingTiff(uint32_t width, uint32_t height, uint32_t rowsPerStrip, uint16_t compression,
                   uint32_t pieceBytes, bool beyondTheEnd = false, uint32_t tile = 0)
{
    const uint32_t pieces = tile
                                ? ((width + tile - 1) / tile) * uint32_t((uint64_t(height) + tile - 1) / tile)
                                : uint32_t((uint64_t(height) + rowsPerStrip - 1) / rowsPerStrip);
    const uint16_t entries = tile ? 10 : 9;
    const uint32_t arrays = 8 + 2 + 12 * entries + 4;
    const uint32_t data = arrays + 8 * pieces;
    const uint32_t offset = beyondTheEnd ? data + pieceBytes + 1000 : data;
    Bytes t = {'I', 'I', 42, 0};
    Put32(t, 8);
    Put16(t, entries);
    auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value)
    { Put16(t, tag), Put16(t, type), Put32(t, count), Put32(t, value); };
    entry(256, 4, 1, width);
    entry(257, 4, 1, height);
    entry(258, 3, 1, 8);
    entry(259, 3, 1, compression);
    entry(262, 3, 1, 1);
    if (!tile) entry(273, 4, pieces, pieces == 1 ? offset : arrays);
    entry(277, 3, 1, 1);
    if (!tile)
    {
        entry(278, 4, 1, rowsPerStrip);
        entry(279, 4, pieces, pieces == 1 ? pieceBytes : arrays + 4 * pieces);
    }
    else
    {
        entry(322, 4, 1, tile);
        entry(323, 4, 1, tile);
        entry(324, 4, pieces, pieces == 1 ? offset : arrays);
        entry(325, 4, pieces, pieces == 1 ? pieceBytes : arrays + 4 * pieces);
    }
    Put32(t, 0);
    for (uint32_t i = 0; i < pieces; ++i)
        Put32(t, offset);
    for (uint32_t i = 0; i < pieces; ++i)
        Put32(t, pieceBytes);
    t.resize(t.size() + (beyondTheEnd ? 64 : pieceBytes), 0);
    return t;
}

std::string TooShort(uint64_t width, uint64_t height)
{
    return "The file is too short for the " + std::to_string(width) + " x " + std::to_string(height) +
           " pixels its header claims.";
}

// Whether the registry's decoder for the file opens it.
bool Opens(const Bytes& bytes)
{
    ZelFile* file = OpenMemory(bytes);
    FormatDecoder* decoder = DetectDecoder(file);
    const bool opened = decoder && decoder->Open();
    CloseAndDeleteDecoder(&decoder);
    file->Close();
    return opened;
}

long PeakResidentKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

TEST(HostileFiles, TinyFilesClaimingHugeSizesAreRefusedAtOnce)
{
    StandardRegistry registry;
    BmpSpec tall = MakeBmpSpec(24, 100, 1, {});
    Bytes bmp = MakeBmp(tall);
    bmp.resize(1200, 0);
    PutField(bmp, 22, 0x7FFFFFFF, 4, false);
    BmpSpec rle = MakeBmpSpec(8, 30000, 30000, {});
    rle.compression = 1;
    rle.palette = GrayRamp(256);
    rle.rle = Bytes(16, 0); // end-of-line escapes only, and no end of the bitmap
    struct Case
    {
        const char* what;
        Bytes bytes;
        std::string error;
    } cases[] = {
        {"BMP 100 x 2^31-1", bmp, TooShort(100, 0x7FFFFFFF)},
        {"BMP run-length 30000 x 30000", MakeBmp(rle), TooShort(30000, 30000)},
        {"PNG 10^6 x 10^6", ClaimingPng(1000000, 1000000, 0), TooShort(1000000, 1000000)},
        {"interlaced PNG 10^6 x 10^6", ClaimingPng(1000000, 1000000, 1), TooShort(1000000, 1000000)},
        {"JPEG 65500 x 65500", ClaimingJpeg(65500, 65500), TooShort(65500, 65500)},
        {"TGA 65535 x 65535", MakeTga(MakeTgaSpec(2, 24, 65535, 65535, 0x20, Bytes(3000, 1))),
         TooShort(65535, 65535)},
        {"TGA run-length 65535 x 65535", MakeTga(MakeTgaSpec(10, 24, 65535, 65535, 0x20, Bytes(3000, 1))),
         TooShort(65535, 65535)},
        {"TIFF uncompressed strips", ClaimingTiff(64, 0x7FFFFFFF, 1 << 24, 1, 64), TooShort(64, 0x7FFFFFFF)},
        {"TIFF PackBits strips", ClaimingTiff(64, 0x7FFFFFFF, 1 << 24, 32773, 64), TooShort(64, 0x7FFFFFFF)},
        {"TIFF LZW strips", ClaimingTiff(64, 0x7FFFFFFF, 1 << 24, 5, 64), TooShort(64, 0x7FFFFFFF)},
        {"TIFF deflate strips", ClaimingTiff(64, 0x7FFFFFFF, 1 << 24, 8, 64), TooShort(64, 0x7FFFFFFF)},
        {"TIFF uncompressed tiles", ClaimingTiff(1024, 1 << 20, 0, 1, 64, false, 1024),
         TooShort(1024, 1 << 20)},
        {"TIFF deflate tiles", ClaimingTiff(1024, 1 << 20, 0, 8, 64, false, 1024), TooShort(1024, 1 << 20)},
        {"TIFF strip past the end", ClaimingTiff(64, 1000, 1000, 1, 64000, true), TooShort(64, 1000)},
    };
    for (const Case& c : cases)
    {
        ASSERT_LT(c.bytes.size(), 20000u) << c.what;
        MessageRecorder messages;
        const long peakBefore = PeakResidentKb();
        const auto start = std::chrono::steady_clock::now();
        // Only the open is timed: a decoder that let the claim through would spend minutes
        // on rows, and the test would only learn of it at the end.
        const bool opened = Opens(c.bytes);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_FALSE(opened) << c.what;
        ASSERT_FALSE(messages.errors.empty()) << c.what;
        EXPECT_EQ(messages.errors.front(), c.error) << c.what;
        EXPECT_LT(seconds, 1.0) << c.what;
        EXPECT_LT(PeakResidentKb() - peakBefore, 64 * 1024) << c.what;
    }
}

TEST(HostileFiles, TheClaimBoundLeavesRealFilesAlone)
{
    StandardRegistry registry;
    // The smallest honest files of each bound: one byte less of pixel data than the bound
    // allows would be refused, these open.
    BmpSpec rle = MakeBmpSpec(8, 4, 510, {});
    rle.compression = 1;
    rle.palette = GrayRamp(256);
    rle.rle = {0, 2, 0, 255, 0, 2, 0, 254, 0, 1}; // two deltas down 509 rows, then the end
    struct Case
    {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"BMP run-length of deltas", MakeBmp(rle)},
        {"TGA run-length of one run per row", MakeTga(MakeTgaSpec(11, 8, 128, 2, 0x20, {0xFF, 7, 0xFF, 9}))},
        {"PNG of zero rows packed tight",
         Encode("png", 2000, 2000, 10, std::vector<Bytes>(2000, Bytes(2000, 0)))},
    };
    for (const Case& c : cases)
    {
        MessageRecorder messages;
        EXPECT_TRUE(Decode(c.bytes).ok) << c.what;
        EXPECT_TRUE(messages.errors.empty()) << c.what << ": " << messages.LastError();
    }
}

TEST(HostileFiles, TheMemoryBudgetRefusesWholeImageBuffersAndSaysHowMuch)
{
    StandardRegistry registry;
    const Bytes tga = MakeTga(MakeTgaSpec(3, 8, 100, 100, 0x20, Bytes(10000, 7)));
    const Bytes bmp = Encode("bmp", 100, 100, 20, std::vector<Bytes>(100, Bytes(300, 5)));
    const uint64_t oldBudget = FormatDecoder::GetMemoryBudget();
    struct Case
    {
        const char* what;
        uint64_t budget;
        bool opens;
        std::string error;
    } cases[] = {
        {"decoder buffer within", 10000, true, ""},
        {"decoder buffer over", 4096, false, "The image needs 9.8 KB of memory; 4.0 KB are available to it."},
        {"registry image within", 30000, true, ""},
        {"registry image over", 8192, false,
         "The image needs 29.3 KB of memory; 8.0 KB are available to it."},
    };
    for (const Case& c : cases)
    {
        FormatDecoder::SetMemoryBudget(c.budget);
        MessageRecorder messages;
        bool opened;
        if (std::string(c.what).rfind("decoder", 0) == 0)
            opened = Decode(tga).ok;
        else
        {
            // The BMP decoder reads row by row; only the registry's whole image is held.
            EXPECT_TRUE(Decode(bmp).ok) << c.what;
            ZelImage* image = LoadImageFromMemory(bmp.data(), int(bmp.size()), PixelFormat(0));
            opened = image != nullptr;
            delete image;
        }
        EXPECT_EQ(opened, c.opens) << c.what;
        EXPECT_EQ(messages.LastError(), c.error) << c.what;
    }
    FormatDecoder::SetMemoryBudget(uint64_t(7.8 * 1073741824.0));
    EXPECT_EQ(FormatDecoder::DescribeMemoryNeed(uint64_t(12) << 30),
              "The image needs 12.0 GB of memory; 7.8 GB are available to it.");
    // Without a setting the budget is a share of the machine, never nothing.
    FormatDecoder::SetMemoryBudget(0);
    EXPECT_GT(FormatDecoder::GetMemoryBudget(), uint64_t(0));
    FormatDecoder::SetMemoryBudget(oldBudget);
}

namespace
{

// An LZW TIFF of 16 x 16 pixels in 8 strips of 2 rows, with the bytes of the chosen strips
// overwritten so that the library cannot decode them. Palette images go through the
// library's RGBA interface, gray ones row by row.
Bytes SpoiledTiff(uint16_t photometric, const std::vector<uint32_t>& strips)
{
    using namespace tifftest;
    TiffSpec layout;
    layout.width = 16;
    layout.height = 16;
    layout.photometric = photometric;
    layout.compression = COMPRESSION_LZW;
    layout.pixels = Bytes(256, 3);
    if (photometric == PHOTOMETRIC_PALETTE)
        layout.tags = [](TIFF* tif)
        {
            static uint16_t r[256], g[256], b[256];
            TIFFSetField(tif, TIFFTAG_COLORMAP, r, g, b);
        };
    Bytes file = MakeTiff(layout);
    const Directory d = ReadDirectory(file);
    const Entry* offsets = d.Find(TIFFTAG_STRIPOFFSETS);
    const Entry* counts = d.Find(TIFFTAG_STRIPBYTECOUNTS);
    if (!offsets || !counts || offsets->count != 8) return {};
    // The arrays hold SHORT or LONG values, whichever the library chose.
    auto value = [&](const Entry* e, uint32_t i)
    {
        return e->type == TIFF_SHORT ? uint32_t(Get16(file, e->value + 2 * i, d.big))
                                     : Get32(file, e->value + 4 * i, d.big);
    };
    for (uint32_t i : strips)
        for (uint32_t k = 0; k < value(counts, i); ++k)
            file.at(value(offsets, i) + k) = 0xFF;
    return file;
}

} // namespace

// Read whole, a few bad strips still give a picture, most of them bad fail the read, and the
// library's message for each strip is told once with a count.
TEST(HostileFiles, TiffWithMostStripsUndecodableFails)
{
    StandardRegistry registry;
    struct Case
    {
        uint32_t spoiledStrips;
        bool opens;
    } cases[] = {{0, true}, {1, true}, {4, true}, {5, false}, {8, false}};
    for (const Case& c : cases)
    {
        std::vector<uint32_t> strips;
        for (uint32_t i = 0; i < c.spoiledStrips; ++i)
            strips.push_back(i);
        const Bytes file = SpoiledTiff(PHOTOMETRIC_PALETTE, strips);
        ASSERT_FALSE(file.empty());
        MessageRecorder messages;
        EXPECT_EQ(Decode(file).ok, c.opens) << c.spoiledStrips;
        if (!c.opens)
        {
            EXPECT_EQ(messages.LastError(), "Most of the image data could not be read") << c.spoiledStrips;
        }
        // One message per strip would be as many lines as bad strips; repeats carry a count.
        const size_t told = (c.spoiledStrips == 0 ? 0 : c.spoiledStrips == 1 ? 1 : 2) + (c.opens ? 0 : 1);
        ASSERT_EQ(messages.errors.size(), told) << c.spoiledStrips;
        if (c.spoiledStrips > 1)
        {
            EXPECT_EQ(messages.errors[1],
                      messages.errors[0] + " (repeated " + std::to_string(c.spoiledStrips - 1) + " times)");
        }
    }
}

// Read row by row, the rows before a bad strip come out and no row after it does, even when
// the caller goes on asking.
TEST(HostileFiles, TiffRowsStopAtTheFirstUnreadableStrip)
{
    StandardRegistry registry;
    const Bytes file = SpoiledTiff(PHOTOMETRIC_MINISBLACK, {3});
    ASSERT_FALSE(file.empty());
    MessageRecorder messages;
    ZelFile* memory = OpenMemory(file);
    FormatDecoder* decoder = DetectDecoder(memory);
    ASSERT_TRUE(decoder && decoder->Open());
    ImageRow row(*decoder->GetImageInfo());
    std::vector<bool> delivered;
    for (int y = 0; y < 16; ++y)
        delivered.push_back(decoder->ReadNextRow(row));
    CloseAndDeleteDecoder(&decoder);
    memory->Close();
    std::vector<bool> expected(16, false);
    std::fill(expected.begin(), expected.begin() + 6, true);
    EXPECT_EQ(delivered, expected);
    EXPECT_FALSE(messages.errors.empty());
}
