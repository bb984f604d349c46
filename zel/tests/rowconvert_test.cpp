#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include <lcms2.h>

#include "zel/rowconvert.h"
#include "zel/zelthread.h"

namespace
{

typedef std::vector<uint8_t> Bytes;

Bytes Le16(std::initializer_list<uint16_t> v)
{
    Bytes b;
    for (uint16_t x : v)
    {
        b.push_back(static_cast<uint8_t>(x & 0xff));
        b.push_back(static_cast<uint8_t>(x >> 8));
    }
    return b;
}

Bytes Floats(std::initializer_list<float> v)
{
    Bytes b(v.size() * 4);
    std::memcpy(b.data(), std::data(v), b.size());
    return b;
}

struct RowCase
{
    const char* name;
    PixelFormat from, to;
    Bytes src;
    Bytes expect;
    bool blit = true;
    bool keep = false;
};

// Output starts as 0xEE so that untouched slots show.
Bytes ConvertCase(const RowCase& c, int count, bool* ok = nullptr)
{
    Bytes out(c.expect.size(), 0xEE);
    bool r = ConvertPixelRow(c.from, c.src.data(), out.data(), c.to, c.keep, count, c.blit, false);
    if (ok) *ok = r;
    return out;
}

int PixelsIn(const RowCase& c)
{
    return static_cast<int>(c.src.size() * 8 / static_cast<size_t>(c.from.GetBitsPerPixel()));
}

TEST(RowConvert, HandWrittenPaths)
{
    const PixelFormat rgba16 = PixelFormat::FromCmsFormat(0x4009a),
                      rgba8 = PixelFormat::FromCmsFormat(0x40099);
    const std::vector<RowCase> cases = {
        {"gray alpha 8 to argb",
         12,
         22,
         {0x40, 0x80, 0x10, 0xFF},
         {0x40, 0x40, 0x40, 0x80, 0x10, 0x10, 0x10, 0xFF}},
        {"gray alpha 16 to argb 64", 13, 27, Le16({0x1234, 0x8000}), Le16({0x1234, 0x1234, 0x1234, 0x8000})},
        {"gray alpha 16 to argb", 13, 22, Le16({0x1234, 0x8000}), {0x12, 0x12, 0x12, 0x80}},
        {"gray alpha 8 to argb 64", 12, 27, {0x40, 0x80}, Le16({0x4040, 0x4040, 0x4040, 0x8080})},
        {"gray 8 to 16", 10, 11, {0x12, 0xFF}, Le16({0x1212, 0xFFFF})},
        {"rgb 48 to 24", 25, 20, Le16({0x1122, 0x3344, 0x5566}), {0x11, 0x33, 0x55}},
        // The unused fourth lane of 64-bit RGB is left alone.
        {"rgb 24 to 64", 20, 26, {0x01, 0x02, 0x03}, {0x01, 0x01, 0x02, 0x02, 0x03, 0x03, 0xEE, 0xEE}},
        {"argb 32 to 64", 22, 27, {1, 2, 3, 4}, Le16({0x0101, 0x0202, 0x0303, 0x0404})},
        {"cmyk 8 to 16", 23, 28, {1, 2, 3, 4}, Le16({0x0101, 0x0202, 0x0303, 0x0404})},
        {"table pair through the blitter",
         21,
         16,
         {0xFF, 0xFF, 0xFF, 0x00, 0x00, 0xFF, 0x00, 0x00},
         {0xFF, 0x7F, 0xE0, 0x03}},
        {"sample size", rgba16, rgba8, Le16({0x1122, 0x3344, 0x5566, 0x7788}), {0x11, 0x33, 0x55, 0x77}},
        {"sample size up", rgba8, rgba16, {0x11, 0x33, 0x55, 0x77}, Le16({0x1111, 0x3333, 0x5555, 0x7777})},
        {"inverted flavour",
         PixelFormat::FromCmsFormat(0x60021),
         PixelFormat::FromCmsFormat(0x62022),
         {0x00, 0x10, 0xF0, 0xFF},
         Le16({0xFFFF, 0xEFEF, 0x0F0F, 0x0000})},
        {"big-endian samples narrow by their first byte",
         PixelFormat::FromCmsFormat(0x40c1a),
         PixelFormat::FromCmsFormat(0x40c19),
         {0xAB, 0x01, 0xCD, 0x02, 0xEF, 0x03},
         {0xAB, 0xCD, 0xEF}},
        // Naive CMYK: red = 255 - C - K, clamped.
        {"cmyk 8 to rgb",
         PixelFormat::FromCmsFormat(0x60021),
         PixelFormat::FromCmsFormat(0x40019),
         {0x10, 0x20, 0x30, 0x40, 0xC8, 0, 0, 0x64},
         {0xAF, 0x9F, 0x8F, 0x00, 0x9B, 0x9B}},
        {"cmyk 16 without alpha gets opaque bgra",
         PixelFormat::FromCmsFormat(0x60022),
         22,
         Le16({0x1000, 0x2000, 0x3000, 0x4000}),
         {0x8F, 0x9F, 0xAF, 0xFF}},
        {"cmyk 8 with alpha to bgra",
         PixelFormat::FromCmsFormat(0x600a1),
         22,
         {0x10, 0x20, 0x30, 0x40, 0x55},
         {0x8F, 0x9F, 0xAF, 0x55}},
        {"rgb to cmyk 8",
         PixelFormat::FromCmsFormat(0x40019),
         PixelFormat::FromCmsFormat(0x60021),
         {0x40, 0x20, 0x10},
         {0x00, 0x20, 0x30, 0xBF}},
        {"bgra to cmyk 16 with alpha",
         22,
         PixelFormat::FromCmsFormat(0x600a2),
         {0x10, 0x20, 0x40, 0x80},
         Le16({0x0000, 0x2000, 0x3000, 0xBF00, 0x8000})},
        {"bgr to cmyk 16 fills alpha",
         20,
         PixelFormat::FromCmsFormat(0x600a2),
         {0x10, 0x20, 0x40},
         Le16({0x0000, 0x2000, 0x3000, 0xBF00, 0xFF00})},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        bool ok = false;
        Bytes out = ConvertCase(c, PixelsIn(c), &ok);
        EXPECT_TRUE(ok);
        EXPECT_EQ(out, c.expect);
    }
}

// RGB words that differ only in channel order, extra sample or depth are converted by hand;
// every such pair must give what the colour library gives without a profile, byte for byte,
// with and without keeping the destination's alpha.
TEST(RowConvert, RgbOrderPairsMatchTheColourLibrary)
{
    struct Word
    {
        const char* name;
        PixelFormat format;
    };
    const std::vector<Word> words = {
        {"rgb 8 (type 19)", PixelFormat(kPixelBgr24)},
        {"bgr 8 (type 20)", PixelFormat(kPixelRgb24)},
        {"bgra 8 (type 22)", PixelFormat(kPixelArgb32)},
        {"rgb 16 (type 24)", PixelFormat(kPixelBgr48)},
        {"bgr 16 (type 25)", PixelFormat(kPixelRgb48)},
        {"rgba 8", PixelFormat::FromCmsFormat(TYPE_RGBA_8)},
        {"argb 8", PixelFormat::FromCmsFormat(TYPE_ARGB_8)},
        {"abgr 8", PixelFormat::FromCmsFormat(TYPE_ABGR_8)},
        {"rgba 16", PixelFormat::FromCmsFormat(TYPE_RGBA_16)},
        {"argb 16", PixelFormat::FromCmsFormat(TYPE_ARGB_16)},
        {"abgr 16", PixelFormat::FromCmsFormat(TYPE_ABGR_16)},
        {"bgra 16", PixelFormat::FromCmsFormat(TYPE_BGRA_16)},
    };
    // 16-bit samples step through every value (40503 is odd), so each rounding edge of the
    // narrowing is met; bytes go through every value in varying slots.
    const int n = 16384;
    Bytes src(size_t(n) * 8);
    for (size_t j = 0; j < src.size() / 2; ++j)
    {
        const uint16_t v = uint16_t(j * 40503u);
        std::memcpy(&src[2 * j], &v, 2);
    }
    for (const Word& from : words)
        for (const Word& to : words)
        {
            // One layout at two depths has a path of its own, which narrows to the high byte
            // (see HandWrittenPaths), not to the library's rounding.
            if (((from.format.cmsFormat ^ to.format.cmsFormat) & ~7u) == 0) continue;
            for (bool keep : {false, true})
            {
                SCOPED_TRACE(std::string(from.name) + " to " + to.name + (keep ? ", keeping alpha" : ""));
                const size_t bytes = size_t(n) * size_t(to.format.GetBytesPerPixel());
                Bytes want(bytes, 0xEE), got(bytes, 0xEE);
                ASSERT_TRUE(
                    ConvertPixelRowThroughLibrary(from.format, src.data(), want.data(), to.format, keep, n));
                ASSERT_TRUE(
                    ConvertPixelRow(from.format, src.data(), got.data(), to.format, keep, n, false, false));
                // The first differing byte says more than two dumps of a long row.
                const auto diff = std::mismatch(got.begin(), got.end(), want.begin());
                EXPECT_TRUE(diff.first == got.end())
                    << "byte " << (diff.first - got.begin()) << ": " << int(*diff.first) << " instead of "
                    << int(*diff.second);
            }
        }
}

// Narrowing runs in fixed blocks with a remainder; every length around a block edge must keep
// exactly the high byte of every sample and write nothing past the row.
TEST(RowConvert, NarrowingKeepsTheHighByteAtEveryLength)
{
    struct NarrowCase
    {
        const char* name;
        PixelFormat from, to;
        bool bigEndian;
    };
    const std::vector<NarrowCase> cases = {
        {"word rgb 16 to 8", PixelFormat(kPixelBgr48), PixelFormat(kPixelBgr24), false},
        // The byte-order flag stays on the 8-bit word, as in HandWrittenPaths.
        {"big-endian word rgb 16 to 8", PixelFormat::FromCmsFormat(TYPE_RGB_16_SE),
         PixelFormat::FromCmsFormat((TYPE_RGB_16_SE & ~7u) | 1u), true},
        {"table gray 16 to 8", PixelFormat(kPixelGray16), PixelFormat(kPixelGray8), false},
        {"table argb 64 to 32", PixelFormat(kPixelArgb64), PixelFormat(kPixelArgb32), false},
    };
    for (const NarrowCase& c : cases)
        for (int n : {1, 15, 16, 17, 21, 22, 63, 64, 65, 200})
        {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(n) + " pixels");
            const size_t samples = size_t(n) * size_t(c.to.GetChannelCount());
            Bytes src(2 * samples);
            for (size_t i = 0; i < src.size(); ++i)
                src[i] = uint8_t(i * 29 + 3);
            Bytes want(samples + 8, 0xEE), got(samples + 8, 0xEE);
            for (size_t i = 0; i < samples; ++i)
                want[i] = src[2 * i + (c.bigEndian ? 0 : 1)];
            ASSERT_TRUE(ConvertPixelRow(c.from, src.data(), got.data(), c.to, false, n, false, false));
            EXPECT_EQ(got, want);
        }
}

// A pair no path handles is reported, and the destination is not touched.
TEST(RowConvert, UnhandledRowsReportFailure)
{
    const std::vector<RowCase> cases = {
        {"table pair without the blitter", 21, 16, {1, 2, 3, 4}, {0xEE, 0xEE}, false},
        {"cmyk of double samples",
         PixelFormat::FromCmsFormat(0x60020),
         22,
         Bytes(32, 0),
         {0xEE, 0xEE, 0xEE, 0xEE}},
        {"rgb to cmyk of double samples",
         20,
         PixelFormat::FromCmsFormat(0x60020),
         {1, 2, 3},
         Bytes(32, 0xEE)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        bool ok = true;
        Bytes out = ConvertCase(c, 1, &ok);
        EXPECT_FALSE(ok);
        EXPECT_EQ(out, c.expect);
    }
    // Equal formats copy without any path, also for packed pixels.
    uint8_t bits[2] = {0xA5, 0x3C}, copy[2] = {0, 0};
    EXPECT_TRUE(ConvertPixelRow(PixelFormat(7), bits, copy, PixelFormat(7), false, 12, false, false));
    EXPECT_EQ(copy[0], 0xA5);
    EXPECT_EQ(copy[1], 0x3C);
}

struct Transform
{
    cmsHPROFILE in = nullptr, out = nullptr;
    cmsHTRANSFORM t = nullptr;
    Transform(cmsHPROFILE i, uint32_t inWord, uint32_t outWord) : in(i), out(cmsCreate_sRGBProfile())
    {
        t = cmsCreateTransform(in, inWord, out, outWord, INTENT_PERCEPTUAL,
                               cmsFLAGS_HIGHRESPRECALC | cmsFLAGS_NOCACHE);
    }
    ~Transform()
    {
        if (t) cmsDeleteTransform(t);
        cmsCloseProfile(out);
        cmsCloseProfile(in);
    }
};

TEST(RowConvert, LabSourcesGoThroughTheLabProfileEveryTime)
{
    const PixelFormat lab16 = PixelFormat::FromCmsFormat(0xa001a),
                      rgb16 = PixelFormat::FromCmsFormat(0x4001a);
    const Bytes lab = Le16(
        {0xFFFF, 0x8080, 0x8080, 0x8000, 0x8080, 0x8080, 0x8000, 0xC000, 0x4000, 0x2000, 0x5000, 0xB000});
    const int n = 4;
    Transform direct(cmsCreateLab2Profile(nullptr), 0xa001a, 0x4001a);
    ASSERT_NE(direct.t, nullptr);
    Bytes want(n * 6);
    cmsDoTransform(direct.t, lab.data(), want.data(), n);

    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        Bytes out(n * 6, 0xEE);
        ASSERT_TRUE(ConvertPixelRow(lab16, lab.data(), out.data(), rgb16, false, n, false, false));
        EXPECT_EQ(out, want);
        // Another pair in between replaces the one cached transform.
        Bytes rgba(8, 0x40), other(4);
        ASSERT_TRUE(ConvertPixelRow(PixelFormat::FromCmsFormat(0x4009a), rgba.data(), other.data(),
                                    PixelFormat::FromCmsFormat(0x40419), false, 1, false, false));
        EXPECT_EQ(other[0], 0x40);
    }
    // Lab white is sRGB white.
    uint16_t white[3];
    ASSERT_TRUE(ConvertPixelRow(lab16, lab.data(), white, rgb16, false, 1, false, false));
    for (uint16_t v : white)
        EXPECT_GE(v, 0xF000);
}

TEST(RowConvert, FloatRowsAreToneMappedWithTheExposure)
{
    const PixelFormat rgbaFloat = PixelFormat::FromCmsFormat(0x44009c);
    const Bytes src = Floats({0.1f, 0.5f, 4.0f, 0.75f});
    const float saved = HdrExposure;

    HdrExposure = 0;
    Bytes bgra(4, 0xEE);
    ASSERT_TRUE(ConvertPixelRow(rgbaFloat, src.data(), bgra.data(), PixelFormat(22), false, 1, false, false));
    EXPECT_EQ(bgra, (Bytes{236, 129, 64, 191}));
    Bytes rgb(3, 0xEE);
    ASSERT_TRUE(ConvertPixelRow(rgbaFloat, src.data(), rgb.data(), PixelFormat::FromCmsFormat(0x40019), false,
                                1, false, false));
    EXPECT_EQ(rgb, (Bytes{64, 129, 236}));
    HdrExposure = 1;
    ASSERT_TRUE(ConvertPixelRow(rgbaFloat, src.data(), rgb.data(), PixelFormat::FromCmsFormat(0x40019), false,
                                1, false, false));
    EXPECT_GT(rgb[0], 64);

    // Off: the library's plain reading, clipped, with the alpha still carried over.
    HdrExposure = -100;
    ASSERT_TRUE(ConvertPixelRow(rgbaFloat, src.data(), bgra.data(), PixelFormat(22), false, 1, false, false));
    EXPECT_EQ(bgra[0], 255);
    EXPECT_NEAR(bgra[1], 128, 1);
    EXPECT_NEAR(bgra[2], 26, 1);
    EXPECT_EQ(bgra[3], 191);
    HdrExposure = saved;
}

Bytes ReadFile(const char* path)
{
    Bytes b;
    FILE* f = std::fopen(path, "rb");
    if (!f) return b;
    uint8_t buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        b.insert(b.end(), buf, buf + n);
    std::fclose(f);
    return b;
}

// An RGB profile with the Adobe RGB (1998) primaries and a 2.2 gamma, built in memory.
Bytes AdobeLikeProfile()
{
    cmsCIExyY white = {0.3127, 0.3290, 1.0};
    cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    cmsHPROFILE p = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(gamma);
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(p, nullptr, &size);
    Bytes b(size);
    cmsSaveProfileToMem(p, b.data(), &size);
    cmsCloseProfile(p);
    return b;
}

TEST(RowConvert, SourceProfileConvertsToSrgb)
{
    struct ProfileCase
    {
        const char* name;
        Bytes bytes;
    };
    std::vector<ProfileCase> profiles = {{"built Adobe-like", AdobeLikeProfile()}};
    Bytes debian = ReadFile("/usr/share/color/icc/compatibleWithAdobeRGB1998.icc");
    if (!debian.empty()) profiles.push_back({"compatibleWithAdobeRGB1998.icc", debian});

    const Bytes bgr = {0x00, 0xFF, 0x00, 0x20, 0x80, 0xC0, 0xFF, 0xFF, 0xFF, 0x10, 0x10, 0xF0};
    const int n = 4;
    for (const auto& p : profiles)
    {
        SCOPED_TRACE(p.name);
        ASSERT_TRUE(SetSourceIccProfile(p.bytes.data(), static_cast<uint32_t>(p.bytes.size())));
        EXPECT_FALSE(SetSourceIccProfile(p.bytes.data(), static_cast<uint32_t>(p.bytes.size())));

        Transform direct(cmsOpenProfileFromMem(p.bytes.data(), static_cast<cmsUInt32Number>(p.bytes.size())),
                         TYPE_BGR_8, TYPE_BGR_8);
        ASSERT_NE(direct.t, nullptr);
        Bytes want(bgr.size());
        cmsDoTransform(direct.t, bgr.data(), want.data(), n);
        ASSERT_NE(want, bgr); // a wide-gamut green is not sRGB green

        Bytes out(bgr.size(), 0xEE);
        ASSERT_TRUE(
            ConvertPixelRow(PixelFormat(20), bgr.data(), out.data(), PixelFormat(20), false, n, false, true));
        EXPECT_EQ(out, want);
        // Without the flag the same formats are copied.
        ASSERT_TRUE(ConvertPixelRow(PixelFormat(20), bgr.data(), out.data(), PixelFormat(20), false, n, false,
                                    false));
        EXPECT_EQ(out, bgr);
        // Table formats carry no colour space and are not profiled.
        Bytes rgbx = {1, 2, 3, 4}, rgbxOut(4);
        ASSERT_TRUE(ConvertPixelRow(PixelFormat(21), rgbx.data(), rgbxOut.data(), PixelFormat(21), false, 1,
                                    false, true));
        EXPECT_EQ(rgbxOut, rgbx);
        // A source whose layout the profile cannot read is a failure, not a stale row.
        Bytes gray = {0x80}, grayOut = {0xEE, 0xEE, 0xEE};
        EXPECT_FALSE(ConvertPixelRow(PixelFormat(10), gray.data(), grayOut.data(), PixelFormat(19), false, 1,
                                     false, true));
        EXPECT_EQ(grayOut, (Bytes{0xEE, 0xEE, 0xEE}));
    }
    EXPECT_TRUE(SetSourceIccProfile(nullptr, 0));
    EXPECT_FALSE(SetSourceIccProfile(nullptr, 0));
}

TEST(RowConvert, PalettedRows)
{
    const Argb32 palette[16] = {0xFF000000, 0xFF112233, 0xFF445566, 0xFF778899, 0xFFAABBCC};
    struct Case
    {
        int type;
        Bytes src;
        int count;
        Bytes expect; // 24-bit B, G, R
    };
    const std::vector<Case> cases = {
        {5, {4, 1, 0}, 3, {0xCC, 0xBB, 0xAA, 0x33, 0x22, 0x11, 0, 0, 0}},
        {4, {0x21, 0x03}, 3, {0x33, 0x22, 0x11, 0x66, 0x55, 0x44, 0x99, 0x88, 0x77}},
        {3, {0x39}, 4, {0x33, 0x22, 0x11, 0x66, 0x55, 0x44, 0x99, 0x88, 0x77, 0, 0, 0}},
        {2, {0x05}, 3, {0x33, 0x22, 0x11, 0, 0, 0, 0x33, 0x22, 0x11}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.type);
        Bytes out(c.expect.size(), 0xEE);
        ASSERT_TRUE(ConvertPixelRowPaletted(c.src.data(), out.data(), PixelFormat(c.type), PixelFormat(20),
                                            false, false, c.count, palette));
        EXPECT_EQ(out, c.expect);
    }
    // Without a palette the indices go through as gray.
    Bytes gray = {0, 0xFF}, out(6);
    ASSERT_TRUE(ConvertPixelRowPaletted(gray.data(), out.data(), PixelFormat(5), PixelFormat(20), false,
                                        false, 2, nullptr));
    EXPECT_EQ(out, (Bytes{0, 0, 0, 0xFF, 0xFF, 0xFF}));
}

TEST(RowConvert, GrayAlphaSixteenReadsThroughThePlugin)
{
    // The library has no reader of its own for 16-bit gray with alpha into RGB without profiles;
    // the plug-in spreads gray into all three channels and steps over the alpha.
    const PixelFormat grayAlpha = PixelFormat::FromCmsFormat(0x3008a),
                      rgba = PixelFormat::FromCmsFormat(0x4009a);
    Bytes src = Le16({0x1234, 0x8000, 0xFFFF, 0x0000});
    Bytes out(16, 0xEE);
    ASSERT_TRUE(ConvertPixelRow(grayAlpha, src.data(), out.data(), rgba, false, 2, false, false));
    EXPECT_EQ(out, Le16({0x1234, 0x1234, 0x1234, 0x8000, 0xFFFF, 0xFFFF, 0xFFFF, 0x0000}));
}

class FnThread : public ZelThread
{
public:
    explicit FnThread(std::function<void()> f) : ZelThread("rowconvert"), fn(std::move(f)) {}
    void Run() override { fn(); }
    std::function<void()> fn;
};

// Every byte value, repeat times over.
Bytes AllBytes(int repeat = 1)
{
    Bytes b;
    for (int r = 0; r < repeat; ++r)
        for (int v = 0; v < 256; ++v)
            b.push_back(static_cast<uint8_t>(v));
    return b;
}

Bytes Widened(const Bytes& bytes)
{
    Bytes b;
    for (uint8_t v : bytes)
        b.push_back(v), b.push_back(v);
    return b;
}

// Little-endian 16-bit samples whose high bytes are AllBytes(repeat) and whose low bytes vary,
// so narrowing must keep exactly the high byte.
Bytes SpreadSamples16(int repeat = 1)
{
    Bytes b;
    for (int r = 0; r < repeat; ++r)
        for (int v = 0; v < 256; ++v)
        {
            b.push_back(static_cast<uint8_t>((v * 37 + r) & 0xff));
            b.push_back(static_cast<uint8_t>(v));
        }
    return b;
}

// Rows that need no colour transform must not wait for globalLcmsLock: a thread busy in the
// colour library would otherwise stall every worker doing plain depth changes. Another thread
// holds the lock while this one converts; it lets go after a time-out, so a conversion that
// does wait makes the test fail instead of hang.
TEST(RowConvert, RowsWithoutTransformDoNotTakeTheColourLock)
{
    const PixelFormat rgba16 = PixelFormat::FromCmsFormat(0x4009a),
                      rgba8 = PixelFormat::FromCmsFormat(0x40099);
    struct LockCase
    {
        const char* name;
        PixelFormat from, to;
        Bytes src;
        Bytes expect;
        bool useSourceProfile = false;
    };
    const std::vector<LockCase> cases = {
        {"word rgb 8 to 16", 19, 24, AllBytes(3), Widened(AllBytes(3))},
        {"table gray 8 to 16", 10, 11, AllBytes(), Widened(AllBytes())},
        {"table gray 16 to 8", 11, 10, SpreadSamples16(), AllBytes()},
        {"table argb 32 to 64", 22, 27, AllBytes(4), Widened(AllBytes(4))},
        {"word rgba 16 to 8", rgba16, rgba8, SpreadSamples16(4), AllBytes(4)},
        {"word rgba 16 to 8 asking for the profile", rgba16, rgba8, SpreadSamples16(4), AllBytes(4), true},
        {"table gray 8 to 16 asking for the profile", 10, 11, AllBytes(), Widened(AllBytes()), true},
        {"naive cmyk to rgb",
         PixelFormat::FromCmsFormat(0x60021),
         PixelFormat::FromCmsFormat(0x40019),
         {0x10, 0x20, 0x30, 0x40},
         {0xAF, 0x9F, 0x8F}},
        {"gray alpha to argb", 12, 22, {0x40, 0x80}, {0x40, 0x40, 0x40, 0x80}},
        {"table pair through the blitter", 21, 16, {0xFF, 0xFF, 0xFF, 0x00}, {0xFF, 0x7F}},
        // The decoded JPEG row on its way to an RGB line.
        {"word bgr 8 to rgb 8", 20, 19, {1, 2, 3, 4, 5, 6}, {3, 2, 1, 6, 5, 4}},
        {"word bgra 8 to rgb 16", 22, 24, {1, 2, 3, 4}, {3, 3, 2, 2, 1, 1}},
        {"word rgb 16 to bgra 8", 24, 22, Le16({0x1280, 0x3481, 0xFFFF}), {0xFF, 0x34, 0x12, 0xFF}},
    };
    // With a profile open, word pairs asking for it rightly go to the colour library.
    auto needsLibrary = [](const LockCase& c, bool withProfile)
    { return withProfile && c.useSourceProfile && c.from.IsWordFormat() && c.to.IsWordFormat(); };

    struct ThreadingOn
    {
        ThreadingOn() { ZelThreadLock::EnableThreading(); }
        ~ThreadingOn()
        {
            SetSourceIccProfile(nullptr, 0);
            ZelThreadLock::DisableThreading();
        }
    } threadingOn;
    const Bytes profile = AdobeLikeProfile();
    for (bool withProfile : {false, true})
    {
        SCOPED_TRACE(withProfile ? "source profile open" : "no source profile");
        if (withProfile)
        {
            ASSERT_TRUE(SetSourceIccProfile(profile.data(), static_cast<uint32_t>(profile.size())));
        }

        std::promise<void> held, converted;
        std::future<void> convertedSignal = converted.get_future();
        std::atomic<bool> timedOut{false};
        FnThread holder(
            [&]()
            {
                ZelLockGuard guard(globalLcmsLock, __LINE__, __FILE__);
                held.set_value();
                if (convertedSignal.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
                    timedOut.store(true);
            });
        ASSERT_EQ(holder.Start(3), 0);
        held.get_future().wait();
        // The lock really excludes this thread, so the conversions below prove something.
        bool lockFree = globalLcmsLock.TryLock();
        if (lockFree) globalLcmsLock.Unlock();
        EXPECT_FALSE(lockFree);

        std::vector<Bytes> results(cases.size());
        std::vector<int> oks(cases.size(), -1);
        for (size_t i = 0; i < cases.size() && !timedOut.load(); ++i)
        {
            const LockCase& c = cases[i];
            if (needsLibrary(c, withProfile)) continue;
            results[i].assign(c.expect.size(), 0xEE);
            int n = static_cast<int>(c.src.size() * 8 / static_cast<size_t>(c.from.GetBitsPerPixel()));
            oks[i] = ConvertPixelRow(c.from, c.src.data(), results[i].data(), c.to, false, n, true,
                                     c.useSourceProfile);
        }
        converted.set_value();
        EXPECT_TRUE(holder.Wait(0));
        ASSERT_FALSE(timedOut.load()) << "a conversion waited for the colour lock";

        for (size_t i = 0; i < cases.size(); ++i)
        {
            if (needsLibrary(cases[i], withProfile)) continue;
            SCOPED_TRACE(cases[i].name);
            EXPECT_EQ(oks[i], 1);
            EXPECT_EQ(results[i], cases[i].expect);
        }
    }
}

// Changing the source profile while another thread converts rows must not tear the state.
TEST(RowConvert, ProfileChangesWhileConverting)
{
    const Bytes a = AdobeLikeProfile();
    Transform direct(cmsOpenProfileFromMem(a.data(), static_cast<cmsUInt32Number>(a.size())), TYPE_BGR_8,
                     TYPE_BGR_8);
    const Bytes bgr = {0x00, 0xFF, 0x00};
    Bytes adobe(3);
    cmsDoTransform(direct.t, bgr.data(), adobe.data(), 1);

    std::atomic<bool> stop{false};
    std::atomic<int> bad{0}, done{0};
    FnThread worker(
        [&]()
        {
            while (!stop.load())
            {
                Bytes out(3, 0xEE);
                if (!ConvertPixelRow(PixelFormat(20), bgr.data(), out.data(), PixelFormat(20), false, 1,
                                     false, true))
                    bad.fetch_add(1);
                else if (out != adobe && out != bgr)
                    bad.fetch_add(1);
                done.fetch_add(1);
            }
        });
    ASSERT_EQ(worker.Start(3), 0);
    for (int i = 0; i < 200 || done.load() < 50; ++i)
    {
        SetSourceIccProfile(a.data(), static_cast<uint32_t>(a.size()));
        SetSourceIccProfile(nullptr, 0);
    }
    stop.store(true);
    EXPECT_TRUE(worker.Wait(0));
    EXPECT_EQ(bad.load(), 0);
    ZelThreadLock::DisableThreading();
}

} // namespace
