#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "common/oximage.h"
#include "formats/codecregistry.h"
#include "src/cache/cachedimage.h"
#include "src/cache/lineimage.h"
#include "src/cache/memcache.h"
#include "src/cache/tests/sourcetestfiles.h"
#include "zel/rowconvert.h"
#include "zel/wxzelfilesys.h"
#include "zel/zelfile.h"
#include "zel/zelhash.h"
#include "zel/zelimage.h"

namespace
{

// Raw pixels of a decoded image, row by row, each pixel's bytes.
using Pixel = std::vector<uint8_t>;
using Grid = std::vector<std::vector<Pixel>>;

ZelImage* Decode(const std::string& path)
{
    wxZelFileSys fs;
    ZelFile* file = fs.OpenRead(path);
    if (!file) return nullptr;
    ZelImage* image = LoadImageFromFile(file, PixelFormat(0));
    file->Close();
    return image;
}

Grid GridOf(const ZelImage& image, const IntRect& r)
{
    const int bytes = image.format.GetBitsPerPixel() / 8;
    Grid g(r.height, std::vector<Pixel>(r.width));
    for (int y = 0; y < r.height; ++y)
    {
        for (int x = 0; x < r.width; ++x)
        {
            const uint8_t* p = image.Row(r.y + y) + int64_t(r.x + x) * bytes;
            g[y][x].assign(p, p + bytes);
        }
    }
    return g;
}

Grid Mirror(const Grid& g)
{
    Grid out = g;
    for (auto& row : out)
        std::reverse(row.begin(), row.end());
    return out;
}

// One quarter turn clockwise: the left column, read upwards, becomes the top row.
Grid TurnClockwise(const Grid& g)
{
    const size_t h = g.size(), w = h ? g[0].size() : 0;
    Grid out(w, std::vector<Pixel>(h));
    for (size_t y = 0; y < w; ++y)
    {
        for (size_t x = 0; x < h; ++x)
            out[y][x] = g[h - 1 - x][y];
    }
    return out;
}

Grid Displayed(const ZelImage& image, const IntRect& region, bool flip, int turns)
{
    Grid g = GridOf(image, region);
    if (flip) g = Mirror(g);
    for (int i = 0; i < turns; ++i)
        g = TurnClockwise(g);
    return g;
}

Pixel Converted(const Pixel& p, const PixelFormat& from, const PixelFormat& to)
{
    Pixel out(size_t(to.GetBitsPerPixel() / 8), 0);
    ConvertPixelRow(from, p.data(), out.data(), to, false, 1, true, false);
    return out;
}

class SourceImage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetImageCaches();
        GetOpenedImageCache().SetMaxBytes(0x2A00000);
    }
    void TearDown() override { ResetImageCaches(); }
};

void CheckAllRows(oxImage& image, const ZelImage& decoded, const PixelFormat& lineFormat, const char* what)
{
    const oxImageTransform& t = image.GetTransform();
    const Grid expected = Displayed(decoded, t.GetRegionRect(), t.flip, t.GetQuarterTurns());
    const IntPoint size = image.GetRegionSize();
    ASSERT_EQ(size_t(size.y), expected.size()) << what;
    ASSERT_EQ(size_t(size.x), expected[0].size()) << what;
    const int bytes = lineFormat.GetBitsPerPixel() / 8;
    for (int y = 0; y < size.y; ++y)
    {
        const uint8_t* line = image.GetLine(0, y, size.x);
        ASSERT_NE(line, nullptr) << what << " row " << y;
        for (int x = 0; x < size.x; ++x)
        {
            const Pixel want = Converted(expected[y][x], decoded.format, lineFormat);
            ASSERT_EQ(0, std::memcmp(line + x * bytes, want.data(), bytes))
                << what << " g " << t.GetOrientation() << " at " << x << "," << y;
        }
    }
}

TEST_F(SourceImage, RegionRowsMatchTheReferenceTransformInEveryOrientation)
{
    struct Source
    {
        int w, h;
        const char* crop;
        double aspect;
    };
    const std::vector<Source> sources = {
        {13, 9, "0.1;0.2;0.7;0.6", -1},
        {13, 9, "0.1;0.2;0.7;0.6", 1.5},
        {2, 3, nullptr, -1}, // turned once it delivers 2 rows of 3 pixels
    };
    for (const Source& s : sources)
    {
        const std::string path = TempPath("orient.bmp");
        ASSERT_TRUE(WriteBmp24(path, s.w, s.h, PatternPixel));
        ZelImage* decoded = Decode(path);
        ASSERT_NE(decoded, nullptr);
        oxImage image = oxImage::Create(path, "");
        ASSERT_TRUE(image.IsValid());
        EXPECT_EQ(image.GetImageCache(), &GetZelImageCache());
        if (s.crop)
        {
            ASSERT_TRUE(SetCropRectFromString(image.GetTransform(), s.crop));
        }
        image.GetTransform().cropAspect = s.aspect;
        // The source's own format (plain and reversed copies), a wider one and a narrower one.
        const PixelFormat formats[] = {image.GetPixelFormat(), PixelFormat(22), PixelFormat(10),
                                       PixelFormat(25)};
        for (int g = 0; g < 8; ++g)
        {
            image.GetTransform().SetFlipRotation(g >= 4, float((g & 3) * 90));
            if (s.w == 2 && (g & 1))
            {
                EXPECT_EQ(image.GetRegionSize(), IntPoint(3, 2));
            }
            for (const PixelFormat& f : formats)
            {
                ASSERT_TRUE(image.PrepareRead(f, false));
                CheckAllRows(image, *decoded, f, s.crop ? s.crop : "whole");
            }
        }
        delete decoded;
    }
}

// Prepared without reading ahead, the decoder waits for the first row asked for; every row must
// still come, in every orientation and format, and a second preparation (reading ahead) reuses
// the same pixels.
TEST_F(SourceImage, WithoutReadAheadTheFirstRowAskedForStartsTheDecode)
{
    const std::string path = TempPath("lazy.bmp");
    ASSERT_TRUE(WriteBmp24(path, 37, 23, PatternPixel));
    ZelImage* decoded = Decode(path);
    ASSERT_NE(decoded, nullptr);
    for (int g : {0, 5})
    {
        ResetImageCaches();
        oxImage image = oxImage::Create(path, "");
        ASSERT_TRUE(image.IsValid());
        image.GetTransform().SetFlipRotation(g >= 4, float((g & 3) * 90));
        ASSERT_TRUE(image.PrepareRead(PixelFormat(22), false, false));
        CheckAllRows(image, *decoded, PixelFormat(22), "no read-ahead");
        ASSERT_TRUE(image.PrepareRead(image.GetPixelFormat(), false));
        CheckAllRows(image, *decoded, image.GetPixelFormat(), "prepared again");
    }
    delete decoded;
}

TEST_F(SourceImage, SpansAndSinglePixelsComeFromTheSameRows)
{
    const std::string path = TempPath("spans.bmp");
    ASSERT_TRUE(WriteBmp24(path, 40, 30, PatternPixel));
    oxImage image = oxImage::Create(path, "");
    image.GetTransform().SetFlipRotation(true, 90);
    ASSERT_TRUE(image.PrepareRead(PixelFormat(22), false));
    // Displayed (x, y) of a mirrored, once turned image is source (W - 1 - y, H - 1 - x).
    auto expected = [](int x, int y) { return 0xFF000000u | PatternPixel(39 - y, 29 - x); };
    // Growing spans of one row, right to left, then the whole row.
    for (int x = 29; x >= 0; x -= 7)
    {
        const uint8_t* p = image.GetLine(x, 3, 30 - x);
        ASSERT_NE(p, nullptr);
        for (int i = 0; i < 30 - x; ++i)
        {
            uint32_t v;
            std::memcpy(&v, p + i * 4, 4);
            ASSERT_EQ(v, expected(x + i, 3)) << x << "+" << i;
        }
    }
    // Pixels outside wrap with the wrap bit and clamp without it.
    struct Case
    {
        int64_t x, y;
        uint32_t flags;
        int ex, ey;
    };
    const std::vector<Case> cases = {
        {5, 6, 0, 5, 6},   {-1, 0, DrawWrap, 29, 0}, {30, 0, DrawWrap, 0, 0},
        {-1, -1, 0, 0, 0}, {30, 40, 0, 29, 39},      {-31, 81, DrawWrap, 29, 1},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(image.GetPixelArgb(c.x, c.y, c.flags), expected(c.ex, c.ey)) << c.x << "," << c.y;
        EXPECT_EQ(image.GetPixel32(c.x, c.y, c.flags), expected(c.ex, c.ey)) << c.x << "," << c.y;
    }
    // Sampling in 1/4096 pixel: whole positions give the pixel, a half step the mean of two.
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{3, 3}, {0, 0}, {29, 39}, {10, 20}})
    {
        EXPECT_EQ(image.SamplePixelArgb(int64_t(x) << 12, int64_t(y) << 12, DrawInterpolateLinear),
                  expected(x, y));
        EXPECT_EQ(image.SamplePixelArgb(int64_t(x) << 12, int64_t(y) << 12, DrawInterpolateCubic),
                  expected(x, y));
    }
    const uint32_t left = expected(4, 6), right = expected(5, 6);
    uint32_t mean = 0;
    for (int ch = 0; ch < 32; ch += 8)
        mean |= ((((left >> ch) & 255) + ((right >> ch) & 255)) / 2) << ch;
    EXPECT_EQ(image.SamplePixelArgb((4 << 12) + 2048, 6 << 12, DrawInterpolateLinear), mean);

    // Requests outside the line are refused instead of reaching past the buffer.
    EXPECT_EQ(image.GetLine(25, 0, 6), nullptr);
    EXPECT_EQ(image.GetLine(0, -1, 1), nullptr);
}

TEST_F(SourceImage, PalettedSourcesAreDeliveredAsRgb)
{
    const std::string path = TempPath("palette.bmp");
    const std::vector<uint32_t> palette = {0xFF0000, 0x00FF00, 0x0000FF, 0x123456};
    ASSERT_TRUE(WriteBmp8(path, 5, 4, palette, [](int x, int y) { return uint8_t((x + y) & 3); }));
    oxImage image = oxImage::Create(path, "");
    ASSERT_TRUE(image.IsValid());
    EXPECT_TRUE(image.GetSourcePixelFormat().IsPaletted());
    EXPECT_TRUE(image.GetPixelFormat() == 20);
    image.GetTransform().SetFlipRotation(false, 180);
    ASSERT_TRUE(image.PrepareRead(PixelFormat(22), false));
    for (int y = 0; y < 4; ++y)
    {
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(image.GetPixelArgb(x, y, 0), 0xFF000000u | palette[((4 - x) + (3 - y)) & 3])
                << x << "," << y;
    }
}

TEST_F(SourceImage, LargeSourcesAreHeldAsLineBlocks)
{
    // 4096 x 2048 x 4 bytes is exactly the size from which line blocks are used.
    const int w = 4096, h = 2048;
    const std::string path = TempPath("large.tga");
    ASSERT_TRUE(WriteTga32(path, w, h, [](int x, int y) { return 0xFF000000u | PatternPixel(x, y); }));
    oxImage image = oxImage::Create(path, "");
    ASSERT_TRUE(image.IsValid());
    ASSERT_EQ(image.GetImageCache(), &GetLineImageCache());
    image.GetTransform().SetFlipRotation(false, 270);
    ASSERT_TRUE(image.PrepareRead(PixelFormat(22), false));
    const LineImage* held = GetLineImageCache().info.lineImage;
    ASSERT_NE(held, nullptr);
    EXPECT_GE(uint64_t(held->rowBytes) * held->rowsPerBlock, 262144u);
    EXPECT_GT(held->blocks.Count(), 100u);
    // Turned three times, displayed (x, y) is source (W - 1 - y, x).
    for (int y : {0, 1, 2047, 4095})
    {
        const uint8_t* line = image.GetLine(0, y, h);
        ASSERT_NE(line, nullptr);
        for (int x = 0; x < h; x += 97)
        {
            uint32_t v;
            std::memcpy(&v, line + x * 4, 4);
            ASSERT_EQ(v, 0xFF000000u | PatternPixel(w - 1 - y, x)) << x << "," << y;
        }
    }
    // Turned once, the walk goes upwards through the blocks: (x, y) is source (y, H - 1 - x).
    image.GetTransform().SetFlipRotation(false, 90);
    ASSERT_TRUE(image.PrepareRead(PixelFormat(22), false));
    for (int y : {0, 3000, 4095})
    {
        const uint8_t* line = image.GetLine(0, y, h);
        ASSERT_NE(line, nullptr);
        for (int x = 0; x < h; x += 89)
        {
            uint32_t v;
            std::memcpy(&v, line + x * 4, 4);
            ASSERT_EQ(v, 0xFF000000u | PatternPixel(y, h - 1 - x)) << x << "," << y;
        }
    }
    LineCache& lines = LineCache::ForCurrentThread();
    EXPECT_EQ(lines.GetLineCount(), 4096u);
    EXPECT_LE(lines.bufferSize, LineCache::kDefaultBudget + lines.GetLineBytes());

    // One pixel row less stays a whole image; only the header is read for the choice.
    const std::string smaller = TempPath("smaller.tga");
    {
        std::vector<uint8_t> header = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0x0F, 0, 8, 32, 0x28};
        FILE* f = std::fopen(smaller.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(header.data(), 1, header.size(), f);
        std::fclose(f);
        std::filesystem::resize_file(smaller, header.size() + 4095ull * 2048 * 4);
    }
    oxImage whole = oxImage::Create(smaller, "");
    ASSERT_TRUE(whole.IsValid());
    EXPECT_EQ(whole.GetImageCache(), &GetZelImageCache());
    ResetImageCaches();
    std::filesystem::remove(path);
    std::filesystem::remove(smaller);
}

TEST_F(SourceImage, RowsHeldAsTheyAreAreHandedOutWithoutACopy)
{
    const int w = 4096, h = 2048;
    const std::string path = TempPath("direct.tga");
    ASSERT_TRUE(WriteTga32(path, w, h, [](int x, int y) { return 0xFF000000u | PatternPixel(x, y); }));
    oxImage image = oxImage::Create(path, "");
    ASSERT_EQ(image.GetImageCache(), &GetLineImageCache());
    const PixelFormat own = image.GetPixelFormat();
    ASSERT_TRUE(image.PrepareRead(own, false));
    const LineImage* held = GetLineImageCache().info.lineImage;
    ASSERT_NE(held, nullptr);
    // Upright in the pixels' own format: pointers into the line blocks.
    for (int y : {0, 1, 700, 2047})
        EXPECT_EQ(image.GetLine(0, y, w), held->GetPixelPtr(0, y)) << y;
    EXPECT_EQ(image.GetLine(100, 5, 50), held->GetPixelPtr(100, 5));
    // A crop is an offset into the same rows.
    ASSERT_TRUE(SetCropRectFromString(image.GetTransform(), "0.25;0.5;0.5;0.25"));
    ASSERT_TRUE(image.PrepareRead(own, false));
    const IntRect r = image.GetTransform().GetRegionRect();
    EXPECT_EQ(image.GetLine(0, 3, r.width), held->GetPixelPtr(r.x, r.y + 3));
    // A turn, a mirror or another format is transformed into the line cache's own rows.
    image.GetTransform().SetFlipRotation(true, 0);
    ASSERT_TRUE(image.PrepareRead(own, false));
    const uint8_t* mirrored = image.GetLine(0, 3, r.width);
    ASSERT_NE(mirrored, nullptr);
    EXPECT_NE(mirrored, held->GetPixelPtr(r.x, r.y + 3));
    image.GetTransform().SetFlipRotation(false, 0);
    ASSERT_TRUE(image.PrepareRead(PixelFormat(20), false));
    const uint8_t* converted = image.GetLine(0, 3, r.width);
    ASSERT_NE(converted, nullptr);
    EXPECT_NE(converted, held->GetPixelPtr(r.x, r.y + 3));
    // A handed-out line outlives the cache letting go of its pixels.
    image.GetTransform().SetCropRect(oxImageTransform::WholeImageCrop());
    image.GetTransform().SetImageSize(image.GetImageInfo());
    ASSERT_TRUE(image.PrepareRead(own, false));
    const uint8_t* line = image.GetLine(0, 9, w);
    ASSERT_EQ(line, held->GetPixelPtr(0, 9));
    ResetImageCaches();
    EXPECT_EQ(GetLineImageCache().info.lineImage, nullptr);
    for (int x = 0; x < w; x += 101)
    {
        uint32_t v;
        std::memcpy(&v, line + x * 4, 4);
        ASSERT_EQ(v, 0xFF000000u | PatternPixel(x, 9)) << x;
    }
    // The same state goes on with the rows it holds (as a line cache of copies would); set up
    // anew, the line cache reads the file again and hands out rows of the new pixels.
    ASSERT_TRUE(image.PrepareRead(own, false));
    EXPECT_EQ(image.GetLine(0, 9, w), line);
    image.FlushCache();
    ASSERT_TRUE(image.PrepareRead(own, false));
    const uint8_t* fresh = image.GetLine(0, 9, w);
    ASSERT_NE(GetLineImageCache().info.lineImage, nullptr);
    EXPECT_EQ(fresh, GetLineImageCache().info.lineImage->GetPixelPtr(0, 9));
    ResetImageCaches();
    std::filesystem::remove(path);
}

TEST_F(SourceImage, CallersThatConvertRowsGetThemInTheOrderTheSourceHolds)
{
    // A whole image this time: BGR pixels, read as RGB.
    const std::string path = TempPath("order.bmp");
    ASSERT_TRUE(WriteBmp24(path, 300, 200, PatternPixel));
    oxImage image = oxImage::Create(path, "");
    ASSERT_EQ(image.GetImageCache(), &GetZelImageCache());
    const PixelFormat own = image.GetPixelFormat(), swapped(19);
    ASSERT_TRUE(own == 20);
    ASSERT_TRUE(image.PrepareRead(swapped, false));
    const ZelImage* held = GetZelImageCache().info.image;
    ASSERT_NE(held, nullptr);
    PixelFormat format;
    const uint8_t* raw = image.GetLineInOwnFormat(10, 7, 290, format);
    EXPECT_EQ(raw, held->Row(7) + 10 * 3);
    EXPECT_TRUE(format == own);
    // GetLine itself still delivers the line format, in a copy.
    const uint8_t* line = image.GetLine(10, 7, 290);
    ASSERT_NE(line, nullptr);
    EXPECT_NE(line, raw);
    for (int x = 0; x < 290; ++x)
    {
        const uint32_t c = PatternPixel(10 + x, 7);
        ASSERT_EQ(uint32_t(line[x * 3] << 16 | line[x * 3 + 1] << 8 | line[x * 3 + 2]), c) << x;
    }
    // Mirrored, both are copies in the line format.
    image.GetTransform().SetFlipRotation(true, 0);
    ASSERT_TRUE(image.PrepareRead(swapped, false));
    raw = image.GetLineInOwnFormat(0, 7, 300, format);
    ASSERT_NE(raw, nullptr);
    EXPECT_TRUE(format == swapped);
    for (int x = 0; x < 300; ++x)
        ASSERT_EQ(uint32_t(raw[x * 3] << 16 | raw[x * 3 + 1] << 8 | raw[x * 3 + 2]), PatternPixel(299 - x, 7)) << x;
}

TEST_F(SourceImage, StopDecodingForgetsAnUnfinishedDecode)
{
    const int w = 4096, h = 2048;
    const std::string path = TempPath("stopped.tga");
    ASSERT_TRUE(WriteTga32(path, w, h, [](int x, int y) { return 0xFF000000u | PatternPixel(x, y); }));
    oxImage image = oxImage::Create(path, "");
    ASSERT_TRUE(image.PrepareRead(image.GetPixelFormat(), false));
    image.StopDecoding();
    // Finished or stopped, the rows read are the file's.
    ASSERT_TRUE(image.PrepareRead(PixelFormat(22), false));
    image.GetTransform().SetFlipRotation(false, 90);
    ASSERT_TRUE(image.PrepareRead(PixelFormat(22), false));
    const uint8_t* line = image.GetLine(0, 4000, h);
    ASSERT_NE(line, nullptr);
    for (int x = 0; x < h; x += 97)
    {
        uint32_t v;
        std::memcpy(&v, line + x * 4, 4);
        ASSERT_EQ(v, 0xFF000000u | PatternPixel(4000, h - 1 - x)) << x;
    }
    ResetImageCaches();
    std::filesystem::remove(path);
}

TEST_F(SourceImage, StateHashFollowsEverythingThatChangesThePixels)
{
    const std::string path = TempPath("hash.bmp");
    ASSERT_TRUE(WriteBmp24(path, 20, 10, PatternPixel));
    oxImage base = oxImage::Create(path, "");
    ASSERT_TRUE(base.PrepareRead(PixelFormat(20), false));
    const uint32_t h = base.GetHash();

    // The same value built step by step: h' = (rotl(h, 11) + 666) xor v, closed by rotl + 666.
    auto rotl = [](uint32_t v) { return (v << 11) | (v >> 21); };
    auto step = [&](uint32_t s, uint32_t v) { return (rotl(s) + 666) ^ v; };
    const wxString name(path);
    const wxScopedCharBuffer local = name.mb_str(*wxConvCurrent);
    const uint32_t a = HashData(local.data(), name.length());
    const uint32_t b = HashData(path.data(), path.size());
    uint32_t s = b ^ (rotl(a) + 666);
    s = step(s, 20);
    s = step(s, 10);
    s = rotl(s) + 666;
    const wxLongLong t = base.GetModificationTime().GetValue();
    s ^= uint32_t(t.GetHi());
    s = (rotl(s) + 666) ^ uint32_t(t.GetLo());
    s = rotl(s) + 666;
    PixelFormat pf = base.GetPixelFormat();
    s = rotl(s ^ HashData(&pf, 12)) + 666;
    s = (rotl(s ^ 0u) + 666) ^ 0u;
    const float rotation = 0;
    s = step(s, HashData(&rotation, 4));
    const uint8_t flip = 0;
    s = step(s, HashData(&flip, 1));
    const int32_t rect[4] = {0, 0, 20, 10};
    s = step(s, HashData(rect, 16));
    PixelFormat lf(20);
    s = step(s, HashData(&lf, 12));
    EXPECT_EQ(h, rotl(s) + 666);

    oxImage copy(base);
    EXPECT_EQ(copy.GetHash(), h);
    struct Change
    {
        const char* what;
        void (*apply)(oxImage&);
    };
    const std::vector<Change> changes = {
        {"exposure of an 8-bit source", [](oxImage& i) { i.exposure = 0.125f; }},
        {"rotation", [](oxImage& i) { i.GetTransform().Rotate(1, false); }},
        {"flip", [](oxImage& i) { i.GetTransform().Rotate(0, true); }},
        {"crop", [](oxImage& i) { SetCropRectFromString(i.GetTransform(), "0;0;0.5;1"); }},
        {"aspect window", [](oxImage& i) { i.GetTransform().cropAspect = 1; }},
        {"line format", [](oxImage& i) { i.PrepareRead(PixelFormat(22), false); }},
        {"file time", [](oxImage& i) { i.SetModificationTime(wxDateTime(wxLongLong(12345))); }},
    };
    for (const Change& c : changes)
    {
        oxImage changed(base);
        c.apply(changed);
        EXPECT_NE(changed.GetHash(), h) << c.what;
    }
}

// The callback releases caches of the whole process (the neural scaler's tiles): it runs when the
// prepared state differs from the last one any thread prepared, not when a thread prepares for
// the first time. Each preview tile is read on a new thread.
int g_imageChanges = 0;

TEST_F(SourceImage, OnlyAnotherStateCallsTheImageChangedCallback)
{
    const std::string path = TempPath("changed.bmp");
    ASSERT_TRUE(WriteBmp24(path, 12, 7, PatternPixel));
    ZelImage* decoded = Decode(path);
    ASSERT_NE(decoded, nullptr);
    oxImage image = oxImage::Create(path, "");
    ASSERT_TRUE(image.IsValid());
    g_imageChanges = 0;
    SetImageChangedCallback([] { ++g_imageChanges; });
    auto onNewThread = [&](const PixelFormat& f)
    {
        std::thread reader(
            [&]
            {
                ASSERT_TRUE(image.PrepareRead(f, false));
                CheckAllRows(image, *decoded, f, "new thread");
            });
        reader.join();
    };
    struct Step
    {
        const char* what;
        bool newThread;
        int format;
        int changes; // counted since the start
    };
    const Step steps[] = {
        {"first preparation", false, 22, 1},
        {"the same state again", false, 22, 1},
        {"the same state on a new thread", true, 22, 1},
        {"and on another one", true, 22, 1},
        {"another line format on a new thread", true, 10, 2},
        {"the first state back on this thread", false, 22, 3},
    };
    for (const Step& step : steps)
    {
        if (step.newThread)
            onNewThread(PixelFormat(step.format));
        else
        {
            ASSERT_TRUE(image.PrepareRead(PixelFormat(step.format), false));
            CheckAllRows(image, *decoded, PixelFormat(step.format), step.what);
        }
        EXPECT_EQ(g_imageChanges, step.changes) << step.what;
    }
    SetImageChangedCallback(nullptr);
    delete decoded;
}

TEST_F(SourceImage, RewrittenFileIsLoadedAgain)
{
    const std::string path = TempPath("rewrite.bmp");
    ASSERT_TRUE(WriteBmp24(path, 8, 8, [](int, int) { return 0x102030u; }));
    oxImage image = oxImage::Create(path, "");
    ASSERT_TRUE(image.PrepareRead(PixelFormat(22), false));
    EXPECT_EQ(image.GetPixelArgb(3, 3, 0), 0xFF102030u);

    // Same size and name, new content and time: the next preparation reads the new pixels.
    ASSERT_TRUE(WriteBmp24(path, 8, 8, [](int, int) { return 0x405060u; }));
    ShiftFileTime(path, 5);
    ASSERT_TRUE(image.PrepareRead(PixelFormat(22), false));
    EXPECT_EQ(image.GetPixelArgb(3, 3, 0), 0xFF405060u);

    // Other dimensions no longer fit this image's state: refused, nothing read past the pixels.
    ASSERT_TRUE(WriteBmp24(path, 4, 4, [](int, int) { return 0x708090u; }));
    ShiftFileTime(path, 10);
    LogRecorder log;
    EXPECT_FALSE(image.PrepareRead(PixelFormat(22), false));
    EXPECT_TRUE(log.Contains("has changed since it was opened"));
    oxImage reopened = oxImage::Create(path, "");
    ASSERT_TRUE(reopened.PrepareRead(PixelFormat(22), false));
    EXPECT_EQ(reopened.GetPixelArgb(3, 3, 0), 0xFF708090u);
}

TEST_F(SourceImage, SwitchingSourcesAndFailedLoads)
{
    const std::string pathA = TempPath("a.bmp"), pathB = TempPath("b.bmp");
    ASSERT_TRUE(WriteBmp24(pathA, 6, 6, [](int, int) { return 0x0000AAu; }));
    ASSERT_TRUE(WriteBmp24(pathB, 6, 6, [](int, int) { return 0x00BB00u; }));
    oxImage a = oxImage::Create(pathA, ""), b = oxImage::Create(pathB, "");
    GetOpenedImageCache().SetMaxBytes(0);
    for (int round = 0; round < 2; ++round)
    {
        ASSERT_TRUE(a.PrepareRead(PixelFormat(22), false));
        EXPECT_EQ(a.GetPixelArgb(1, 1, 0), 0xFF0000AAu);
        ASSERT_TRUE(b.PrepareRead(PixelFormat(22), false));
        EXPECT_EQ(b.GetPixelArgb(1, 1, 0), 0xFF00BB00u);
        EXPECT_EQ(GetZelImageCache().info.name, wxString(pathB));
    }
    // A line read for A after B was selected by someone else still gets A's pixels.
    ASSERT_TRUE(a.PrepareRead(PixelFormat(22), false));
    ASSERT_TRUE(b.PrepareRead(PixelFormat(21), false));
    a.FlushCache();
    EXPECT_EQ(a.GetPixelArgb(2, 2, 0), 0xFF0000AAu);

    // A load that fails clears the name, so the next preparation tries again.
    const std::string pathC = TempPath("c.bmp");
    ASSERT_TRUE(WriteBmp24(pathC, 6, 6, [](int, int) { return 0x123456u; }));
    oxImage c = oxImage::Create(pathC, "");
    ASSERT_TRUE(c.IsValid());
    std::filesystem::rename(pathC, pathC + ".away");
    {
        LogRecorder log;
        EXPECT_FALSE(c.PrepareRead(PixelFormat(22), false));
        EXPECT_TRUE(log.Contains("Could not open file"));
        EXPECT_TRUE(GetZelImageCache().info.name.empty());
    }
    std::filesystem::rename(pathC + ".away", pathC);
    ASSERT_TRUE(c.PrepareRead(PixelFormat(22), false));
    EXPECT_EQ(c.GetPixelArgb(0, 0, 0), 0xFF123456u);
}

TEST_F(SourceImage, OpeningFailures)
{
    {
        LogRecorder log;
        oxImage missing = oxImage::Create(TempPath("missing.bmp"), "");
        EXPECT_FALSE(missing.IsValid());
        EXPECT_TRUE(log.Contains("Could not open file '"));
        EXPECT_FALSE(missing.PrepareRead(PixelFormat(22), false));
        EXPECT_EQ(missing.GetRegionSize(), IntPoint(0, 0));
    }
    {
        LogRecorder log;
        oxImage host = oxImage::Create("plugin", "plugin");
        EXPECT_FALSE(host.IsValid());
        EXPECT_TRUE(log.Contains("Could not open document."));
        EXPECT_FALSE(log.Contains("Could not open file"));
    }
    // Copies keep the first image when the names agree.
    const std::string path = TempPath("same.bmp");
    ASSERT_TRUE(WriteBmp24(path, 5, 5, PatternPixel));
    oxImage first = oxImage::Create(path, "");
    first.GetTransform().Rotate(1, false);
    first = oxImage::Create(path, "");
    EXPECT_EQ(first.GetTransform().rotation, 90);
}

TEST_F(SourceImage, DrawingCopiesBlendsAndClips)
{
    const std::string path = TempPath("draw.tga");
    // Alpha varies along x: 255, 128, 0, ...
    auto pixel = [](int x, int y) {
        return uint32_t(x % 3 == 0 ? 255 : x % 3 == 1 ? 128 : 0) << 24 | PatternPixel(x, y);
    };
    ASSERT_TRUE(WriteTga32(path, 9, 6, pixel));
    oxImage image = oxImage::Create(path, "");
    ASSERT_TRUE(image.IsValid());
    EXPECT_TRUE(image.GetLineFormat(PixelFormat(20)) == 22);

    // Source alpha over a 24-bit destination whose red sits in the third byte.
    ZelImage dest(9, 6, PixelFormat(20));
    std::memset(dest.data, 0x40, size_t(dest.stride) * 6);
    image.Draw(IntRect(0, 0, 9, 6), dest, 0, 0, DrawUseSourceAlpha);
    for (int y = 0; y < 6; ++y)
    {
        for (int x = 0; x < 9; ++x)
        {
            const uint32_t c = pixel(x, y), a = c >> 24;
            const uint8_t* d = dest.Row(y) + x * 3;
            for (int ch = 0; ch < 3; ++ch)
            {
                const uint32_t s = (c >> (8 * ch)) & 255;
                const uint32_t want = a == 255 ? s : (s * (a + 1) + 0x40 * (255 - a)) >> 8;
                ASSERT_EQ(d[ch], want) << x << "," << y << " channel " << ch;
            }
        }
    }

    // Transparency 256 and an offset beyond the destination draw nothing.
    ZelImage plain(4, 4, PixelFormat(22));
    std::memset(plain.data, 0x11, size_t(plain.stride) * 4);
    image.Draw(IntRect(0, 0, 4, 4), plain, 0, 0, DrawTransparency(256));
    image.Draw(IntRect(0, 0, 4, 4), plain, 4, 0, 0);
    image.DrawScaled(FloatRect(0, 0, 4, 4), plain, 0, 0, 4, 4, DrawTransparency(256));
    for (uint32_t i = 0; i < 16; ++i)
        ASSERT_EQ(reinterpret_cast<uint32_t*>(plain.data)[i], 0x11111111u) << i;

    // Unscaled copy, clipped at the destination's left edge: the source starts at its origin.
    image.Draw(IntRect(1, 1, 4, 4), plain, -2, 0, 0);
    for (int y = 0; y < 4; ++y)
    {
        for (int x = 0; x < 2; ++x)
        {
            uint32_t v;
            std::memcpy(&v, plain.Row(y) + x * 4, 4);
            ASSERT_EQ(v, pixel(1 + x, 1 + y)) << x << "," << y;
        }
        uint32_t untouched;
        std::memcpy(&untouched, plain.Row(y) + 2 * 4, 4);
        ASSERT_EQ(untouched, 0x11111111u);
    }
}

TEST_F(SourceImage, ScaledDrawingStepsInFixedPoint)
{
    const std::string path = TempPath("strip.bmp");
    ASSERT_TRUE(WriteBmp24(path, 100, 2, PatternPixel));
    oxImage image = oxImage::Create(path, "");
    ZelImage dest(25, 1, PixelFormat(20));
    // 100 source pixels into 25: a step of 16384 / 4096, every fourth pixel.
    image.DrawScaled(FloatRect(0, 0, 100, 2), dest, 0, 0, 25, 1, 0);
    for (int x = 0; x < 25; ++x)
    {
        const uint8_t* d = dest.Row(0) + x * 3;
        ASSERT_EQ(uint32_t(d[2] << 16 | d[1] << 8 | d[0]), PatternPixel(4 * x, 0)) << x;
    }
    // A negative destination offset keeps the mapping: column 0 shows source pixel 12.
    ZelImage shifted(10, 1, PixelFormat(21));
    image.DrawScaled(FloatRect(0, 0, 100, 2), shifted, -3, 0, 25, 1, 0);
    for (int x = 0; x < 10; ++x)
    {
        uint32_t v;
        std::memcpy(&v, shifted.Row(0) + x * 4, 4);
        ASSERT_EQ(v & 0xFFFFFF, PatternPixel(4 * (x + 3), 0)) << x;
    }
}

TEST_F(SourceImage, ScaledCopiesTakeTheNearestPixelOfEveryRowAndColumn)
{
    // Enlarged (rows repeat), reduced (rows and columns skipped) and shifted by a fraction,
    // into three- and four-byte pixels; the area right of and below the drawing stays as it
    // was, so no pixel is written past the drawn span.
    const std::string path = TempPath("nearest.bmp");
    ASSERT_TRUE(WriteBmp24(path, 13, 7, PatternPixel));
    oxImage image = oxImage::Create(path, "");
    ASSERT_TRUE(image.IsValid());
    const struct
    {
        FloatRect source;
        int dx, dy, dw, dh;
        int type;
    } cases[] = {
        {FloatRect(1.25f, 0.5f, 5.2f, 3.1f), 2, 1, 13, 8, kPixelBgr24},
        {FloatRect(1.25f, 0.5f, 5.2f, 3.1f), 2, 1, 13, 8, kPixelRgb32},
        {FloatRect(0, 0, 13, 7), 0, 0, 5, 3, kPixelBgr24},
        {FloatRect(0.5f, 0.5f, 12, 6), 1, 2, 12, 6, kPixelBgr24},
        {FloatRect(6, 3, 7, 4), 0, 0, 17, 9, kPixelRgb32},
    };
    for (const auto& c : cases)
    {
        ZelImage dest(c.dx + c.dw + 3, c.dy + c.dh + 2, PixelFormat(c.type));
        std::memset(dest.data, 0xAB, size_t(dest.stride) * dest.height);
        image.DrawScaled(c.source, dest, c.dx, c.dy, c.dw, c.dh, 0);
        // Positions in 1/4096 source pixels, the steps cut to whole ones; the columns read are
        // those of the source area's span.
        const int64_t stepX = int64_t(std::floor(c.source.width * 4096.0 + 0.5)) / c.dw;
        const int64_t stepY = int64_t(std::floor(c.source.height * 4096.0 + 0.5)) / c.dh;
        const int64_t startX = int64_t(std::floor(c.source.x * 4096.0 + 0.5));
        const int64_t startY = int64_t(std::floor(c.source.y * 4096.0 + 0.5));
        const int64_t lastColumn = std::min<int64_t>(int64_t(std::ceil(c.source.x + c.source.width)), 13) - 1;
        const int bytes = dest.format.GetBitsPerPixel() / 8;
        for (uint32_t y = 0; y < dest.height; ++y)
            for (uint32_t x = 0; x < dest.width; ++x)
            {
                const uint8_t* d = dest.Row(y) + x * bytes;
                // Three-byte pixels hold R, G, B; four-byte ones B, G, R and a fourth byte.
                const uint32_t got = bytes == 3 ? uint32_t(d[0]) << 16 | uint32_t(d[1]) << 8 | d[2]
                                                : uint32_t(d[2]) << 16 | uint32_t(d[1]) << 8 | d[0];
                const int64_t i = int64_t(x) - c.dx, row = int64_t(y) - c.dy;
                if (i < 0 || row < 0 || i >= c.dw || row >= c.dh)
                {
                    ASSERT_EQ(got, 0xABABABu) << c.dw << "x" << c.dh << " outside at " << x << "," << y;
                    if (bytes == 4)
                    {
                        ASSERT_EQ(d[3], 0xAB);
                    }
                    continue;
                }
                const int64_t sx = std::min((startX >> 12) + (((startX & 0xFFF) + i * stepX) >> 12), lastColumn);
                const int64_t sy = std::min<int64_t>((startY + row * stepY) >> 12, 6);
                ASSERT_EQ(got, PatternPixel(int(sx), int(sy)))
                    << c.dw << "x" << c.dh << " type " << c.type << " at " << x << "," << y;
            }
    }
}

} // namespace
