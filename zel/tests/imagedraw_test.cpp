#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "zel/zelimage.h"
#include "zel/zelmem.h"

namespace
{

// An image of the given format whose pixel (x, y) is f(x, y) as Argb32.
template <typename F> std::unique_ptr<ZelImage> MakeImage(int w, int h, int type, F f)
{
    std::unique_ptr<ZelImage> image(ZelImage::New(w, h, PixelFormat(type)));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image->PutPixelArgb32(x, y, f(x, y));
    return image;
}

std::unique_ptr<ZelImage> Solid(int w, int h, int type, Argb32 c)
{
    return MakeImage(w, h, type, [c](int, int) { return c; });
}

int CountPixels(const ZelImage& image, Argb32 colour)
{
    int n = 0;
    for (uint32_t y = 0; y < image.height; ++y)
        for (uint32_t x = 0; x < image.width; ++x)
            n += image.GetPixelArgb32(x, y) == colour;
    return n;
}

TEST(ImageDraw, ReadCoordinatesClampOrWrap)
{
    ZelImage image(10, 4, PixelFormat(22));
    struct Row
    {
        int64_t x;
        uint32_t flags;
        int64_t expect;
    };
    const std::vector<Row> rows = {
        {-1, 0, 0}, {-1, DrawWrap, 9}, {23, DrawWrap, 3}, {23, 0, 9}, {-21, DrawWrap, 9}, {5, 0, 5},
    };
    for (const auto& r : rows)
    {
        int64_t x = r.x, y = 1;
        image.FixReadCoordinates(x, y, r.flags);
        EXPECT_EQ(x, r.expect) << r.x << " flags " << r.flags;
        EXPECT_EQ(y, 1);
    }
    // Writes outside are dropped unless they wrap.
    image.Fill(0);
    image.PutPixelArgb32(-1, 0, 0xFFFFFFFF);
    image.BlendPixelArgb32(10, 0, 0xFFFFFFFF, DrawTransparency(128));
    EXPECT_EQ(CountPixels(image, 0), 40);
    image.BlendPixelArgb32(12, 1, 0xFFFFFFFF, DrawWrap | DrawTransparency(128));
    EXPECT_EQ(image.GetPixelArgb32(2, 1), 0x7F7F7F7Fu);
    image.PutPixelRaw(-1, 3, 0x11223344, DrawWrap);
    EXPECT_EQ(image.GetPixelRaw(9, 3), 0x11223344u);
}

// Pixels below 8 bits sit from the low bit up and a write leaves its neighbours alone.
TEST(ImageDraw, PackedPixelsAddressTheirOwnBits)
{
    struct Row
    {
        int type;
        int x;
        uint32_t value;
        int byteIndex;
        uint8_t mask;
    };
    const std::vector<Row> rows = {
        {7, 5, 1, 0, 0x20},   {7, 9, 1, 1, 0x02},   {8, 5, 3, 1, 0x0C},
        {9, 3, 0xA, 1, 0xF0}, {9, 2, 0x5, 1, 0x0F},
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE("type " + std::to_string(r.type) + " x " + std::to_string(r.x));
        ZelImage image(16, 2, PixelFormat(r.type));
        int shift = __builtin_ctz(r.mask);
        std::fill(image.data, image.data + image.stride * 2, 0);
        image.PutPixelRaw(r.x, 1, r.value);
        EXPECT_EQ(image.Row(1)[r.byteIndex], static_cast<uint8_t>(r.value << shift));
        EXPECT_EQ(image.GetPixelRaw(r.x, 1), r.value);
        std::fill(image.data, image.data + image.stride * 2, 0xFF);
        image.PutPixelRaw(r.x, 1, 0);
        EXPECT_EQ(image.Row(1)[r.byteIndex], static_cast<uint8_t>(~r.mask));
        EXPECT_EQ(image.Row(0)[r.byteIndex], 0xFF);
    }
}

TEST(ImageDraw, DeepPixelsStoreTheirOwnBytes)
{
    ZelImage rgb48(3, 1, PixelFormat(25));
    std::fill(rgb48.data, rgb48.data + 18, 0xEE);
    rgb48.PutPixelRaw64(1, 0, 0x9999112233445566ull);
    EXPECT_EQ(rgb48.GetPixelRaw64(1, 0), 0x112233445566ull);
    EXPECT_EQ(rgb48.data[5], 0xEE);
    EXPECT_EQ(rgb48.data[12], 0xEE);
    EXPECT_EQ(rgb48.GetPixelArgb32(1, 0), 0xFF113355u);
    EXPECT_EQ(rgb48.GetPixelArgb64(1, 0), 0xFFFF112233445566ull);
    // A raw value for a 16-bit gray pixel keeps its low byte.
    ZelImage gray16(2, 1, PixelFormat(11));
    gray16.PutPixelRaw64(0, 0, 0x1234);
    EXPECT_EQ(gray16.GetPixelRaw(0, 0), 0x1234u);
    gray16.PutPixelArgb64(1, 0, 0xFFFF800080008000ull);
    EXPECT_EQ(gray16.GetPixelRaw(1, 0), 0x8000u);
}

TEST(ImageDraw, FilterKernelWeights)
{
    struct Row
    {
        uint32_t flags;
        int32_t d;
        int32_t w;
    };
    const std::vector<Row> rows = {
        {0x00, 0, 16384},      {0x00, 32768, 16384},  {0x00, -32767, 16384}, {0x00, -32768, 0},
        {0x00, 32769, 0},      {0x00, 65536, 0},      {0x20, 0, 16384},      {0x20, 32768, 8192},
        {0x20, -16384, 12288}, {0x20, 65536, 0},      {0x40, 0, 16384},      {0x40, 32768, 9216},
        {0x40, 65536, 0},      {0x40, -98304, -1024}, {0x40, 131072, 0},     {0x60, 0, 10922},
        {0x60, 65536, 2730},   {0x60, 32768, 7850},   {0x60, -98304, 341},   {0x60, 131072, 0},
        {0xe0, 0, 10922},
    };
    for (const auto& r : rows)
        EXPECT_EQ(FilterKernelWeight(r.d, r.flags), r.w) << "flags " << r.flags << " d " << r.d;
}

TEST(ImageDraw, Sampling)
{
    auto ramp =
        MakeImage(4, 4, 22, [](int x, int y) { return 0xFF000000u | (x * 60) << 16 | (y * 60) << 8; });
    // Nearest: a tie goes to the right-hand neighbour.
    EXPECT_EQ(ramp->SampleArgb32(1 * 65536 + 32768, 2 * 65536, 0), ramp->GetPixelArgb32(2, 2));
    EXPECT_EQ(ramp->SampleArgb32(1 * 65536 + 32767, 2 * 65536, 0), ramp->GetPixelArgb32(1, 2));
    // Linear half way between columns 1 and 2: red (60 + 120) / 2.
    EXPECT_EQ(ramp->SampleArgb32(1 * 65536 + 32768, 2 * 65536, DrawInterpolateLinear), 0xFF5A7800u);
    // The B-spline weights of a tap sum to a little less than one: a flat 200 reads 199.
    auto flat = Solid(5, 5, 22, 0xC8C8C8C8);
    EXPECT_EQ(flat->SampleArgb32(2 * 65536, 2 * 65536, DrawInterpolateBSpline), 0xC7C7C7C7u);
    EXPECT_EQ(flat->SampleArgb32(2 * 65536, 2 * 65536, DrawInterpolateCubic), 0xC8C8C8C8u);
    // Deep formats interpolate their 16-bit lanes in their own layout.
    auto deep = MakeImage(2, 1, 27, [](int x, int) { return x ? 0xFFFFFFFFu : 0xFF000000u; });
    EXPECT_EQ(deep->SamplePixel(32768, 0, DrawInterpolateLinear), 0xFFFF7FFF7FFF7FFFull);
}

// The twelve blend modes, source alpha and transparency on one destination pixel.
TEST(ImageDraw, BlendPixelModes)
{
    const Argb32 d = 0x80C04121, s = 0x60A08171;
    struct Row
    {
        uint32_t flags;
        Argb32 expect;
    };
    const std::vector<Row> rows = {
        {0, 0x60A08171},
        {1, 0x00FFC292},
        {2, 0x00200000},
        {3, 0x00B06049}, // green halves each side first, red and blue average whole
        {4, 0x0060C292},
        {5, 0x0020C0B0},
        {6, 0xE0E0C171},
        {7, 0x00800121},
        {8, 0xE060C050},
        {9, 0x0078200E},
        {10, 0x60A04121},
        {11, 0x80C08171},
        {12, 0},
        {15, 0},
        {DrawTransparency(128), 0x70B06149},
        {DrawTransparency(256), d},
        {DrawUseSourceAlpha, 0x73B3593F},
        {DrawUseSourceAlpha | DrawTransparency(128), 0x79B94D30},
        {DrawWrap, s}, // no blending bit: a plain store
    };
    for (const auto& r : rows)
    {
        ZelImage image(1, 1, PixelFormat(22));
        image.PutPixelArgb32(0, 0, d);
        image.BlendPixelArgb32(0, 0, s, r.flags);
        EXPECT_EQ(image.GetPixelArgb32(0, 0), r.expect) << "flags 0x" << std::hex << r.flags;
    }
    ZelImage image(1, 1, PixelFormat(22));
    image.PutPixelArgb32(0, 0, d);
    image.BlendPixelArgb32(0, 0, 0x00FFFFFF, DrawUseSourceAlpha);
    EXPECT_EQ(image.GetPixelArgb32(0, 0), d);
    image.BlendPixelArgb32(0, 0, 0xFFFFFFFF, 1);
    EXPECT_EQ(image.GetPixelArgb32(0, 0), 0x00FFFFFFu);

    // Deep images blend 16-bit lanes in mode 0 and honour transparency.
    ZelImage deep(1, 1, PixelFormat(27));
    deep.PutPixelArgb64(0, 0, 0xFFFF000000000000ull);
    deep.BlendPixelArgb64(0, 0, 0xFFFFFFFFFFFFFFFFull, DrawTransparency(128));
    EXPECT_EQ(deep.GetPixelArgb64(0, 0), 0xFFFF7FFF7FFF7FFFull);
    deep.PutPixelArgb64(0, 0, 0xFFFF000000000000ull);
    deep.BlendPixelArgb64(0, 0, 0x7FFFFFFFFFFFFFFFull, DrawUseSourceAlpha);
    EXPECT_EQ(deep.GetPixelArgb64(0, 0), 0xBFFF7FFF7FFF7FFFull);
}

// The 32-bit blit of modes 0 and 1 keeps the destination's alpha when blending by source alpha.
TEST(ImageDraw, BlitBlendsMatchingLayouts)
{
    const Argb32 d = 0x80C04121, s = 0x60A08171;
    struct Row
    {
        uint32_t flags;
        Argb32 expect;
    };
    const std::vector<Row> rows = {
        {0, s},          {DrawTransparency(128), 0x70B06149},  {DrawUseSourceAlpha, 0x80B3593F},
        {1, 0x00FFC292}, {1 | DrawUseSourceAlpha, 0x00FC714B}, {2, 0x00200000},
    };
    for (const auto& r : rows)
    {
        auto src = Solid(1, 1, 22, s);
        auto dst = Solid(1, 1, 22, d);
        src->BlitTo(*dst, 0, 0, r.flags);
        EXPECT_EQ(dst->GetPixelArgb32(0, 0), r.expect) << "flags 0x" << std::hex << r.flags;
    }
}

TEST(ImageDraw, FillAndOutline)
{
    struct Row
    {
        int x, y, w, h;
        uint32_t flags;
        int painted;
    };
    const std::vector<Row> rows = {
        {2, 2, 1, 1, 0, 1},        {2, 2, 3, 3, 0, 8},          {1, 1, 4, 2, 0, 8},
        {1, 1, 1, 5, 0, 5},        {-5, 0, 10, 1, DrawFill, 5}, {0, 0, 0, 5, 0, 0},
        {8, 8, 5, 5, DrawFill, 4}, {10, 0, 2, 2, DrawFill, 0},  {-2, -2, 4, 4, 0, 3},
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.w) + "x" +
                     std::to_string(r.h));
        auto image = Solid(10, 10, 22, 0xFF000000);
        image->FillRect(r.x, r.y, r.w, r.h, 0xFFFFFFFF, r.flags);
        EXPECT_EQ(CountPixels(*image, 0xFFFFFFFF), r.painted);
    }
    auto outline = Solid(10, 10, 22, 0xFF000000);
    outline->FillRect(2, 2, 3, 3, 0xFFFFFFFF, 0);
    EXPECT_EQ(outline->GetPixelArgb32(3, 3), 0xFF000000u);
    EXPECT_EQ(outline->GetPixelArgb32(4, 4), 0xFFFFFFFFu);
    auto filled = Solid(10, 10, 22, 0xFF000000);
    filled->FillRect(-5, 0, 10, 1, 0xFFFFFFFF, DrawFill);
    EXPECT_EQ(filled->GetPixelArgb32(4, 0), 0xFFFFFFFFu);
    EXPECT_EQ(filled->GetPixelArgb32(5, 0), 0xFF000000u);

    // Packed pixels are filled where the rectangle lies, not at the corner.
    ZelImage bits(16, 4, PixelFormat(7));
    bits.Fill(0xFF000000);
    bits.FillRect(8, 1, 3, 2, 0xFFFFFFFF, DrawFill);
    int set = 0;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 16; ++x)
        {
            bool inside = x >= 8 && x < 11 && y >= 1 && y < 3;
            EXPECT_EQ(bits.GetPixelRaw(x, y), inside ? 1u : 0u) << x << "," << y;
            set += bits.GetPixelRaw(x, y);
        }
    EXPECT_EQ(set, 6);

    // Every depth gets the converted colour.
    for (int type : {10, 11, 16, 20, 22, 25, 27})
    {
        ZelImage image(5, 3, PixelFormat(type));
        image.Fill(0xFFFFFFFF);
        EXPECT_EQ(CountPixels(image, 0xFFFFFFFF), 15) << "type " << type;
    }

    // A blended fill larger than one band goes row by row and still reaches every pixel.
    auto big = Solid(300, 300, 22, 0xFF102030);
    big->FillRect(0, 0, 300, 300, 0xFF010101, 1 | DrawFill);
    EXPECT_EQ(CountPixels(*big, 0x00112131), 300 * 300);
    auto lines = Solid(6, 6, 22, 0);
    lines->DrawHLine(4, 1, 2, 0xFFFFFFFF, 0);
    lines->DrawVLine(0, 5, 3, 0xFFFFFFFF, 0);
    EXPECT_EQ(CountPixels(*lines, 0xFFFFFFFF), 7);
}

TEST(ImageDraw, BlitClipsAndConverts)
{
    auto src = MakeImage(6, 2, 22, [](int x, int y) { return 0xFF000000u | (x * 10 + y) << 16 | 0x3344; });
    auto dst = Solid(4, 4, 22, 0);
    ZelImage::Blit(*src, IntRect(1, 0, 5, 2), *dst, -3, 1, 0);
    // Reading starts 3 columns further: source columns 4 and 5 land at 0 and 1.
    EXPECT_EQ(dst->GetPixelArgb32(0, 1), src->GetPixelArgb32(4, 0));
    EXPECT_EQ(dst->GetPixelArgb32(1, 2), src->GetPixelArgb32(5, 1));
    EXPECT_EQ(dst->GetPixelArgb32(2, 1), 0u);
    EXPECT_EQ(dst->GetPixelArgb32(0, 0), 0u);

    struct Row
    {
        int from, to;
    };
    const std::vector<Row> pairs = {{22, 19}, {21, 19}, {22, 20}, {27, 22}, {22, 27}, {25, 24}, {20, 25},
                                    {22, 21}, {12, 22}, {22, 13}, {27, 11}, {24, 28}, {23, 22}, {22, 12}};
    for (const auto& p : pairs)
    {
        SCOPED_TRACE(std::to_string(p.from) + " -> " + std::to_string(p.to));
        auto a =
            MakeImage(3, 2, p.from,
                      [](int x, int y) { return 0xFF000000u | (x * 0x40) << 16 | (y * 0x80) << 8 | 0x20; });
        ZelImage b(3, 2, PixelFormat(p.to));
        a->BlitTo(b, 0, 0, 0);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
            {
                Argb32 want = a->GetPixelArgb32(x, y), got = b.GetPixelArgb32(x, y);
                bool grayDest = PixelFormat(p.to).GetColourModel(true) == ColourModelGray ||
                                PixelFormat(p.to).GetColourModel(true) == ColourModelGrayAlpha;
                bool graySrc = PixelFormat(p.from).GetColourModel(true) == ColourModelGrayAlpha;
                if (grayDest || graySrc)
                {
                    // Gray keeps the brightness of the colour.
                    int lum = (21 * ((want >> 16) & 255) + 27 * ((want >> 8) & 255) + 16 * (want & 255)) / 64;
                    EXPECT_NEAR(static_cast<int>(got & 255), lum, 2) << x << "," << y;
                }
                else
                {
                    EXPECT_EQ(got & 0xFFFFFF, want & 0xFFFFFF) << x << "," << y;
                }
            }
    }

    // A 1-bit blit to an odd column leaves the neighbours sharing its bytes alone.
    ZelImage one(3, 1, PixelFormat(7));
    one.Fill(0xFFFFFFFF);
    ZelImage target(16, 1, PixelFormat(7));
    target.Fill(0xFF000000);
    one.BlitTo(target, 5, 0, 0);
    EXPECT_EQ(target.data[0], 0xE0);
    EXPECT_EQ(target.data[1], 0x00);
}

TEST(ImageDraw, StretchStepsWithoutCentring)
{
    auto src = MakeImage(4, 4, 22, [](int x, int y) { return 0xFF000000u | x << 16 | y << 8; });
    // Halving by nearest picks columns 0 and 2: the step is a plain 2.0 from the left edge.
    ZelImage half(2, 2, PixelFormat(22));
    src->StretchTo(half, 0, 0, 2, 2, 0);
    EXPECT_EQ(half.GetPixelArgb32(1, 1), 0xFF020200u);
    EXPECT_EQ(half.GetPixelArgb32(0, 1), 0xFF000200u);
    // Doubling repeats each pixel twice, for the byte copier and for the 32 to 24-bit path.
    for (int type : {22, 19, 25})
    {
        ZelImage twice(8, 8, PixelFormat(type));
        src->StretchTo(twice, 0, 0, 8, 8, 0);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                EXPECT_EQ(twice.GetPixelArgb32(x, y) & 0xFFFFFF, src->GetPixelArgb32(x / 2, y / 2) & 0xFFFFFF)
                    << "type " << type << " " << x << "," << y;
    }
    // Clipped on the left: the source start moves by the clipped columns.
    ZelImage clipped(4, 4, PixelFormat(22));
    clipped.Fill(0);
    src->StretchTo(clipped, -2, 0, 8, 8, 0);
    EXPECT_EQ(clipped.GetPixelArgb32(0, 0), src->GetPixelArgb32(1, 0));
    // Linear interpolation between two columns.
    auto pair = MakeImage(2, 1, 22, [](int x, int) { return x ? 0xFFC8C8C8u : 0xFF000000u; });
    ZelImage wide(4, 1, PixelFormat(22));
    pair->StretchTo(wide, 0, 0, 4, 1, DrawInterpolateLinear);
    EXPECT_EQ(wide.GetPixelArgb32(1, 0), 0xFF646464u);
    EXPECT_EQ(wide.GetPixelArgb32(3, 0), 0xFFC8C8C8u);
    // Deep sources stay deep.
    auto deep = MakeImage(2, 1, 27, [](int x, int) { return x ? 0xFFFFFFFFu : 0xFF000000u; });
    ZelImage deepWide(4, 1, PixelFormat(27));
    deep->StretchTo(deepWide, 0, 0, 4, 1, DrawInterpolateLinear);
    EXPECT_EQ(deepWide.GetPixelArgb64(1, 0), 0xFFFF7FFF7FFF7FFFull);
}

TEST(ImageDraw, StretchAreaAverages)
{
    auto pattern = MakeImage(
        4, 4, 22, [](int x, int y) { return static_cast<Argb32>((x * 17 + y * 33) * 0x01010101u); });
    // Same size and integral: every source pixel is drawn exactly once, also when blended.
    for (uint32_t flags : {0u, static_cast<uint32_t>(DrawUseSourceAlpha)})
    {
        ZelImage same(4, 4, PixelFormat(22)), once(4, 4, PixelFormat(22));
        same.Fill(0x40404040);
        once.Fill(0x40404040);
        pattern->ScaleTo(same, 0, 0, 4, 4, flags);
        pattern->BlitTo(once, 0, 0, flags);
        EXPECT_EQ(std::memcmp(same.data, once.data, 64), 0);
        if (flags == 0)
        {
            EXPECT_EQ(std::memcmp(same.data, pattern->data, 64), 0);
        }
    }
    // Halving averages 2 x 2 blocks per channel, truncated.
    ZelImage half(2, 2, PixelFormat(22));
    pattern->ScaleTo(half, 0, 0, 2, 2, 0);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
        {
            uint32_t sum = 0;
            for (int v = 0; v < 2; ++v)
                for (int u = 0; u < 2; ++u)
                    sum += pattern->GetPixelArgb32(2 * x + u, 2 * y + v) & 255;
            EXPECT_EQ(half.GetPixelArgb32(x, y), (sum / 4) * 0x01010101u) << x << "," << y;
        }
    // With source alpha the block average is blended and the destination keeps its alpha;
    // a fully transparent block leaves the destination alone.
    auto translucent = MakeImage(4, 4, 22, [](int x, int) { return x < 2 ? 0x80FF0000u : 0x00FFFFFFu; });
    auto under = Solid(2, 2, 22, 0xFF0000FF);
    translucent->ScaleTo(*under, 0, 0, 2, 2, DrawUseSourceAlpha);
    EXPECT_EQ(under->GetPixelArgb32(0, 1), 0xFF80007Eu);
    EXPECT_EQ(under->GetPixelArgb32(1, 1), 0xFF0000FFu);
    // A quarter averages 4 x 4 blocks; 3 x 3 to 1 x 1 weighs all nine the same.
    ZelImage quarter(1, 1, PixelFormat(22));
    pattern->ScaleTo(quarter, 0, 0, 1, 1, 0);
    EXPECT_EQ(quarter.GetPixelArgb32(0, 0), ((16 * 3 * 17 / 2 + 16 * 3 * 33 / 2) / 16) * 0x01010101u);
    auto nine = MakeImage(3, 3, 20, [](int x, int y) { return 0xFF000000u | (x + 3 * y) * 10; });
    ZelImage one(1, 1, PixelFormat(20));
    nine->ScaleTo(one, 0, 0, 1, 1, 0);
    EXPECT_EQ(one.GetPixelArgb32(0, 0), 0xFF000028u);
    EXPECT_EQ(ZelImage::AreaAverageArgb32(*pattern, 2048, 1024, 1024, 1024), pattern->GetPixelArgb32(2, 1));
    EXPECT_EQ(ZelImage::AreaAverageArgb32(*pattern, 0, 0, 0, 1024), 0u);
    // A half-pixel area weighs its two pixels by overlap.
    auto pair = MakeImage(2, 1, 22, [](int x, int) { return x ? 0xFF000000u | 200 : 0xFF000000u; });
    EXPECT_EQ(ZelImage::AreaAverageArgb32(*pair, 512, 0, 1024, 1024), 0xFF000064u);

    // A strong reduction sums far more than 32 bits can hold.
    auto large = Solid(300, 300, 20, 0xFFC8C8C8);
    ZelImage dot(1, 1, PixelFormat(20));
    large->ScaleTo(dot, 0, 0, 1, 1, 0);
    EXPECT_EQ(dot.GetPixelArgb32(0, 0), 0xFFC8C8C8u);
    // Deep sources average their 16-bit lanes.
    auto deep = MakeImage(2, 2, 27, [](int x, int) { return x ? 0xFFFFFFFFu : 0xFF000000u; });
    ZelImage deepOne(1, 1, PixelFormat(27));
    deep->ScaleTo(deepOne, 0, 0, 1, 1, 0);
    EXPECT_EQ(deepOne.GetPixelArgb64(0, 0), 0xFFFF7FFF7FFF7FFFull);
    // An 8-bit source reduced into a 16-bit destination keeps its channels apart.
    auto narrow = Solid(4, 4, 22, 0xFF204080);
    ZelImage wide(2, 2, PixelFormat(27));
    narrow->ScaleTo(wide, 0, 0, 2, 2, 0);
    EXPECT_EQ(wide.GetPixelArgb32(1, 1), 0xFF204080u);
}

// The reduction pixel by pixel: every destination pixel averages its own source area and is
// drawn on its own. Only for rectangles that reach the area average.
void AreaReferenceDraw(const ZelImage& S, const FloatRect& rect, ZelImage& D, int x, int y, int w, int h,
                       uint32_t flags)
{
    if (!S.format.HasAlpha()) flags &= ~static_cast<uint32_t>(DrawUseSourceAlpha);
    if (((flags >> DrawTransparencyShift) & 0x1ff) >= 256) return;
    bool narrow = S.format.GetBitsPerChannel() <= 8;
    double fh = rect.height, fw = rect.width;
    int64_t baseY = static_cast<int64_t>(1024.0 * rect.y), baseX = static_cast<int64_t>(rect.x * 1024.0);
    for (int64_t i = 0; i < h; ++i)
    {
        if (y + i < 0 || y + i >= static_cast<int64_t>(D.height)) continue;
        int64_t t0 = static_cast<int64_t>(static_cast<double>(i * 1024) * fh / h);
        int64_t t1 = static_cast<int64_t>(static_cast<double>(i * 1024 + 1024) * fh / h);
        for (int64_t j = 0; j < w; ++j)
        {
            if (x + j < 0 || x + j >= static_cast<int64_t>(D.width)) continue;
            int64_t l0 = static_cast<int64_t>(static_cast<double>(j * 1024) * fw / w);
            int64_t l1 = static_cast<int64_t>(static_cast<double>(j * 1024 + 1024) * fw / w);
            if (narrow)
                D.BlendPixelArgb32(x + j, y + i,
                                   ZelImage::AreaAverageArgb32(S, baseX + l0, baseY + t0, l1 - l0, t1 - t0),
                                   flags);
            else
                D.BlendPixelArgb64(
                    x + j, y + i,
                    ConvertPixel(ZelImage::AreaAverageArgb64(S, baseX + l0, baseY + t0, l1 - l0, t1 - t0),
                                 S.format, PixelFormat(27)),
                    flags);
        }
    }
}

// Reductions of random images of odd sizes, over many factors, clipped destinations, source
// rectangles off the pixel grid or partly outside, and blending flags, are byte for byte the
// pixel-by-pixel average.
TEST(ImageDraw, StretchAreaEqualsPixelByPixelAverage)
{
    struct Pair
    {
        int from, to;
    };
    const std::vector<Pair> pairs = {
        {20, 20}, {19, 19}, {20, 19}, {19, 22}, {22, 20}, {22, 22}, {21, 21}, {10, 10},          {10, 20},
        {12, 22}, {2, 10},  {4, 4},   {18, 18}, {23, 23}, {11, 11}, {24, 24}, {25, 25},          {27, 27},
        {25, 27}, {26, 26}, {13, 13}, {11, 10}, {20, 27}, {27, 22}, {5, 5},   {0x40019, 0x40419}};
    struct Geometry
    {
        int sw, sh;
        FloatRect rect;
        int dw, dh, x, y, w, h;
        bool powerOfTwo = false; // both directions reduce by 1, 2, 4 or 8 from grid positions
    };
    const std::vector<Geometry> geometries = {
        {37, 29, {0, 0, 36, 28}, 18, 14, 0, 0, 18, 14, true},      // exact halving of an odd image
        {40, 30, {0, 0, 40, 30}, 20, 15, 0, 0, 20, 15, true},      // halving
        {40, 30, {3, 1, 32, 26}, 20, 20, -3, 2, 16, 13, true},     // halving clipped left and bottom
        {40, 30, {2, 2, 36, 24}, 20, 10, 5, -4, 18, 12, true},     // halving clipped right and top
        {41, 31, {0, 0, 41, 31}, 16, 12, 0, 0, 16, 12},            // factor 2.56
        {37, 29, {0, 0, 37, 29}, 12, 9, 0, 0, 12, 9},              // about 3
        {37, 29, {0, 0, 37, 29}, 29, 23, 0, 0, 29, 23},            // about 1.27
        {37, 29, {0, 0, 37, 29}, 1, 1, 0, 0, 1, 1},                // everything into one pixel
        {37, 29, {0, 0, 37, 29}, 50, 10, 0, 0, 50, 10},            // wider and shorter
        {37, 29, {0, 0, 37, 29}, 8, 60, 0, 0, 8, 60},              // narrower and taller
        {37, 29, {1.3f, 2.7f, 30.5f, 20.25f}, 11, 7, 0, 0, 11, 7}, // off the pixel grid
        {37, 29, {0.5f, 0, 36, 28}, 18, 14, 0, 0, 18, 14},         // halving off the grid
        {37, 29, {-2, -1, 20, 12}, 10, 6, 0, 0, 10, 6, true},      // partly outside: edges repeat
        {30, 20, {0, 0, 30, 20}, 7, 5, 0, 0, 7, 5},                // power-of-two free
        {32, 16, {0, 0, 32, 16}, 8, 4, 0, 0, 8, 4, true},          // a quarter
        {257, 65, {0, 0, 257, 65}, 5, 3, 0, 0, 5, 3},              // strong reduction
        {300, 3, {0, 0, 300, 3}, 2, 1, 0, 0, 2, 1},                // spans past 32-bit sums of 16-bit lanes
        {20000, 2, {0, 0, 20000, 2}, 1, 1, 0, 0, 1, 1},            // past 32-bit sums of 8-bit channels
        {5, 29, {2, 0, 1, 29}, 1500, 10, 0, 0, 1500, 10},          // spans of 0 and 1/1024: averages clamp
        {5, 29, {2, 0, 1, 29}, 1500, 27, 0, 0, 1500, 27},          // and areas of no whole weight
    };
    const std::vector<uint32_t> flagSets = {0, DrawWrap, DrawUseSourceAlpha, DrawTransparency(100) | 1,
                                            DrawTransparency(256)};
    std::mt19937 rng(1234);
    auto randomise = [&rng](ZelImage& image)
    {
        for (uint32_t y = 0; y < image.height; ++y)
            for (int32_t i = 0; i < image.stride; ++i)
                image.Row(y)[i] = static_cast<uint8_t>(rng());
    };
    int compared = 0;
    for (const auto& pr : pairs)
        for (const auto& g : geometries)
        {
            ZelImage src(g.sw, g.sh, PixelFormat(pr.from));
            randomise(src);
            for (uint32_t flags : flagSets)
            {
                // 32-bit images drawn plainly into their own format by powers of two have their own
                // block averages.
                if (PixelFormat(pr.from).GetBytesPerPixel() == 4 &&
                    PixelFormat(pr.from).GetBitsPerChannel() == 8 && pr.from == pr.to &&
                    (flags & 0x1ff00f) == 0 && g.powerOfTwo)
                    continue;
                ZelImage fast(g.dw, g.dh, PixelFormat(pr.to)), slow(g.dw, g.dh, PixelFormat(pr.to));
                randomise(fast);
                std::memcpy(slow.data, fast.data, static_cast<size_t>(fast.stride) * fast.height);
                ZelImage::StretchArea(src, g.rect, fast, g.x, g.y, g.w, g.h, flags);
                AreaReferenceDraw(src, g.rect, slow, g.x, g.y, g.w, g.h, flags);
                ASSERT_EQ(std::memcmp(fast.data, slow.data, static_cast<size_t>(fast.stride) * fast.height),
                          0)
                    << "types " << pr.from << " to " << pr.to << ", geometry " << (&g - geometries.data())
                    << ", flags " << std::hex << flags;
                ++compared;
            }
        }
    EXPECT_GT(compared, 2100);
}

// Positions and sums of very wide images exceed 32 bits.
TEST(ImageDraw, WideImagesStretchAndAverageExactly)
{
    ZelImage wide(70000, 1, PixelFormat(10));
    ZelMemset(wide.data, 0, 70000);
    wide.data[35000] = 0xFF;
    ZelImage two(2, 1, PixelFormat(10));
    wide.StretchTo(two, 0, 0, 2, 1, 0);
    EXPECT_EQ(two.data[0], 0);
    EXPECT_EQ(two.data[1], 0xFF);

    ZelMemset(wide.data, 200, 70000);
    ZelImage dot(1, 1, PixelFormat(10));
    wide.ScaleTo(dot, 0, 0, 1, 1, 0);
    EXPECT_EQ(dot.data[0], 200);
}

TEST(ImageDraw, ConvertFormatOfAViewCopies)
{
    uint8_t pixels[2 * 2 * 4] = {0x10, 0x20, 0x30, 0xFF, 0x40, 0x50, 0x60, 0xFF,
                                 0x70, 0x80, 0x90, 0xFF, 0xA0, 0xB0, 0xC0, 0xFF};
    uint8_t before[sizeof(pixels)];
    std::memcpy(before, pixels, sizeof(pixels));
    ZelImage view(pixels, 2, 2, PixelFormat(22));
    view.ConvertFormat(PixelFormat(25));
    ASSERT_NE(view.ownedBuffer, nullptr);
    EXPECT_TRUE(view.format == 25);
    EXPECT_EQ(view.stride, 12);
    EXPECT_EQ(std::memcmp(pixels, before, sizeof(pixels)), 0);
    EXPECT_EQ(view.GetPixelRaw64(1, 1), 0xC0C0B0B0A0A0ull);
    view.Resample(4, 4, 0);
    EXPECT_EQ(view.width, 4u);
    EXPECT_EQ(view.GetPixelRaw64(3, 3), 0xC0C0B0B0A0A0ull);
    // Same size and format only makes a view own its pixels.
    ZelImage other(pixels, 2, 2, PixelFormat(22));
    other.ConvertTo(2, 2, PixelFormat(22));
    ASSERT_NE(other.ownedBuffer, nullptr);
    EXPECT_EQ(std::memcmp(other.data, before, sizeof(before)), 0);
}

} // namespace
