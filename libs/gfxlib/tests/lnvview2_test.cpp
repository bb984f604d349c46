#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "libs/gfxlib/gfxscalerfilter.h"
#include "libs/gfxlib/lnvview2.h"
#include "libs/gfxlib/multithreadgfxfilterhost.h"
#include "libs/gfxlib/multithreadgfxfiltermanager.h"
#include "libs/gfxlib/tests/filtertesthost.h"

namespace
{
struct Settings
{
    double sharpness = 1.0;
    double edgeBoost = 0.5;
    double detailBoost = 0.5;
    bool skin = true;
};

void SetParams(FilterParams* p, const Settings& s, int dw, int dh, double sx, double sy, double sw, double sh)
{
    GfxScalerFilter::SetAreaParams(p, 0, 0, dw, dh, sx, sy, sw, sh);
    p->SetDouble(p->FindParam("sharpness"), s.sharpness);
    p->SetDouble(p->FindParam("edgeBoost"), s.edgeBoost);
    p->SetDouble(p->FindParam("detailBoost"), s.detailBoost);
    p->SetInt(p->FindParam("skinFilter"), s.skin ? 1 : 0);
}

// An image of the format whose value k of pixel (x, y) is value(x, y, k).
template <class F> std::unique_ptr<ZelImage> MakeImage(int w, int h, int type, F value)
{
    std::unique_ptr<ZelImage> image(new ZelImage(w, h, PixelFormat(type), 0));
    const PixelFormat f(type);
    const int n = f.GetBytesPerPixel() / (f.GetBitsPerChannel() / 8);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            for (int k = 0; k < n; k++)
            {
                if (f.GetBitsPerChannel() == 16)
                    PixelAt<uint16_t>(*image, x, y)[k] = static_cast<uint16_t>(value(x, y, k));
                else
                    PixelAt<uint8_t>(*image, x, y)[k] = static_cast<uint8_t>(value(x, y, k));
            }
    return image;
}

// A picture with something of everything: smooth shading, hard edges at several angles,
// fine texture and a little noise.
int Scene(int x, int y, int k)
{
    uint32_t h = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u ^
                 static_cast<uint32_t>(k) * 83492791u;
    h = (h ^ (h >> 13)) * 0x5bd1e995u;
    const int noise = static_cast<int>((h >> 8) % 1500);
    int v = 8000 + 300 * x + 170 * y + 2000 * k;
    if ((x - 20) * (x - 20) + (y - 14) * (y - 14) < 90) v = 60000 - 5000 * k; // a disc
    if (x + 2 * y > 70 && x + 2 * y < 76) v = 1000;                           // a slanted bar
    if (x > 40 && ((x / 2 + y / 2) & 1)) v += 9000;                           // a checker
    v += noise;
    return v < 0 ? 0 : (v > 65535 ? 65535 : v);
}

struct Scaled
{
    ZelImage dest;
    Scaled(const ZelImage& src, int dw, int dh, const Settings& s, int destType = 0, double sx = 0, double sy = 0,
        double sw = -1, double sh = -1)
        : dest(dw, dh, PixelFormat(destType ? destType : src.format.type), 0)
    {
        std::memset(dest.data, 0xAB, static_cast<size_t>(dest.stride) * dh);
        TestHost host(LnvView2::kDescription);
        ZelImageAccessor source(const_cast<ZelImage*>(&src), kAccessRead);
        host.sources = {&source};
        SetParams(host.params, s, dw, dh, sx, sy, sw < 0 ? src.width : sw, sh < 0 ? src.height : sh);
        RunFilter(LnvView2::Create, host, dest);
    }
    uint16_t At(int x, int y, int k) { return PixelAt<uint16_t>(dest, x, y)[k]; }
};

bool SameBytes(const ZelImage& a, const ZelImage& b)
{
    return a.height == b.height && a.stride == b.stride &&
           std::memcmp(a.data, b.data, static_cast<size_t>(a.stride) * a.height) == 0;
}
} // namespace

TEST(LnvView2, ConstantImagesComeOutExactlyConstant)
{
    // Every weight set sums to 128, so a constant survives any factor on either axis.
    const struct
    {
        int sw, sh, dw, dh;
    } factors[] = {{10, 8, 20, 16}, {10, 8, 37, 29}, {9, 9, 13, 22}, {40, 30, 17, 13},
                   {20, 20, 20, 20}, {16, 12, 40, 6}, {7, 5, 61, 3}, {30, 30, 29, 31},
                   {1, 1, 50, 50},   {2, 1, 300, 7},  {300, 4, 3, 2}};
    const Settings strongest{1.5, 1.0, 1.0, true};
    for (int type : {kPixelArgb64, kPixelRgb48, kPixelGray16, kPixelGrayAlpha16, kPixelCmyk64})
        for (int c : {0, 1, 30000, 44000, 65535})
            for (const auto& f : factors)
            {
                auto src = MakeImage(f.sw, f.sh, type, [&](int, int, int) { return c; });
                Scaled run(*src, f.dw, f.dh, strongest);
                const int n = PixelFormat(type).GetChannelCount();
                for (int y = 0; y < f.dh; y++)
                    for (int x = 0; x < f.dw; x++)
                        for (int k = 0; k < n; k++)
                            ASSERT_EQ(run.At(x, y, k), c) << "type " << type << ", " << f.sw << "x" << f.sh << " -> "
                                                          << f.dw << "x" << f.dh << " at " << x << "," << y;
            }
    // An 8-bit source is read at 16 bits and the 8-bit destination gets it back exactly.
    auto src8 = MakeImage(11, 7, kPixelArgb32, [](int, int, int k) { return 40 + 50 * k; });
    Scaled run8(*src8, 26, 15, strongest);
    for (int y = 0; y < 15; y++)
        for (int x = 0; x < 26; x++)
            for (int k = 0; k < 4; k++)
                ASSERT_EQ(PixelAt<uint8_t>(run8.dest, x, y)[k], 40 + 50 * k) << x << "," << y;
}

TEST(LnvView2, FlatAreasGiveTheSharpCubicExactly)
{
    // A faint impulse stays below the flat threshold, so the boosts do nothing and the
    // result is the bicubic sum in 1/16384 units, truncated. At factor 1 every sample is on a
    // source pixel: the B-spline (sharpness 0) spreads the impulse with the weights 21, 85,
    // 21 and the remainder 1 on the n + 2 side; Catmull-Rom (sharpness 1.5) copies it.
    auto src = MakeImage(9, 9, kPixelGray16, [](int x, int y, int) { return x == 4 && y == 4 ? 21000 : 20000; });
    for (const Settings& s : {Settings{0, 0, 0, false}, Settings{0, 1, 1, true}})
    {
        Scaled run(*src, 9, 9, s);
        EXPECT_EQ(run.At(4, 4, 0), 20000 + 85 * 85 * 1000 / 16384); // 20440
        EXPECT_EQ(run.At(3, 4, 0), 20000 + 21 * 85 * 1000 / 16384); // 20108
        EXPECT_EQ(run.At(5, 4, 0), 20000 + 21 * 85 * 1000 / 16384);
        EXPECT_EQ(run.At(2, 4, 0), 20000 + 1 * 85 * 1000 / 16384); // 20005
        EXPECT_EQ(run.At(6, 4, 0), 20000);
        EXPECT_EQ(run.At(3, 3, 0), 20000 + 21 * 21 * 1000 / 16384); // 20026
        EXPECT_EQ(run.At(2, 2, 0), 20000);                          // 1 x 1 / 16384 truncates
    }
    for (const Settings& s : {Settings{1.5, 0, 0, false}, Settings{1.5, 1, 1, true}})
    {
        Scaled run(*src, 9, 9, s);
        for (int y = 0; y < 9; y++)
            for (int x = 0; x < 9; x++)
                ASSERT_EQ(run.At(x, y, 0), x == 4 && y == 4 ? 21000 : 20000) << x << "," << y;
    }
}

TEST(LnvView2, CatmullRomAtFactorOneCopiesTexturedImages)
{
    // Texture above the flat threshold takes the Lanczos path; on source pixels the Lanczos
    // weights are 128 at the centre and 0 elsewhere, so a misplaced row or column would show.
    // Gradients stay below the edge-direction threshold.
    auto src = MakeImage(23, 17, kPixelRgb48,
                         [](int x, int y, int k) { return 30000 + ((x * 7 + y * 13 + k * 5) % 11) * 350; });
    Scaled run(*src, 23, 17, Settings{1.5, 0, 0, false});
    for (int y = 0; y < 17; y++)
        for (int x = 0; x < 23; x++)
            for (int k = 0; k < 3; k++)
                ASSERT_EQ(run.At(x, y, k), PixelAt<uint16_t>(*src, x, y)[k]) << x << "," << y << "," << k;
}

TEST(LnvView2, SixthLanczosTapOnThePlusSideOnASourcePixel)
{
    auto src = MakeImage(12, 10, kPixelRgb48, Scene);
    TestHost host(LnvView2::kDescription);
    ZelImageAccessor source(src.get(), kAccessRead);
    host.sources = {&source};
    // Factor 1: every sample lies on a source pixel. Factor 1/2: between two of them, with
    // the sample on the left of the nearest column: the sixth column is on the - side.
    for (int dw : {12, 6})
    {
        SetParams(host.params, Settings(), dw, 10, 0, 0, 12, 10);
        std::unique_ptr<LnvView2> f(static_cast<LnvView2*>(LnvView2::Create(&host, -1)));
        IntRect area(0, 0, dw, 10);
        PixelFormat fmt(kPixelRgb48);
        f->Start(&area, dw, 10, &fmt);
        ASSERT_NE(f->columnTables, nullptr);
        for (int i = 0; i < dw; i++)
        {
            const int m = dw == 12 ? i : 2 * i + 1;
            const int expected = dw == 12 ? m + 3 : m - 3;
            EXPECT_EQ(f->columnTables[LnvView2::kSixthPos * dw + i], (expected + f->columnShift) * 3) << dw << " " << i;
            // Three columns away on a pixel, 2.5 half-way: the Lanczos weights 0 and 3/128.
            EXPECT_EQ(f->columnTables[LnvView2::kSixthWeight * dw + i], dw == 12 ? 0 : 3);
        }
        f->Stop();
    }
    // The Lanczos-3 weights by distance x 256: 1 at 0, 0 at whole distances, and the lobes at
    // the half distances 0.608, -0.135 and 0.024, which sum to 128 over the six taps.
    const int32_t* L = LnvView2::Lanczos3Table;
    EXPECT_EQ(L[0], 128);
    EXPECT_EQ(L[256], 0);
    EXPECT_EQ(L[512], 0);
    EXPECT_EQ(L[128], 78);
    EXPECT_EQ(L[384], -17);
    EXPECT_EQ(L[640], 3);
    EXPECT_EQ(2 * (L[128] + L[384] + L[640]), 128);
    // The rows follow the same rule: a row on a source pixel reads the +3 row. Reading it must
    // stay inside what the run fetched, also at the last row and column of the image.
    Scaled run(*src, 12, 10, Settings{1.5, 1, 1, true});
    EXPECT_NE(run.At(11, 9, 0), 0xABAB);
}

TEST(LnvView2, DampingBelowFactorOnePointZeroOne)
{
    const struct
    {
        int sw, sh, dw, dh;
        float d;
    } cases[] = {{20, 20, 20, 20, 0.857f}, {40, 20, 40, 10, 0.857f}, {2000, 20, 1901, 19, 0.15f},
                 {20, 20, 10, 10, 0.15f},  {200, 200, 201, 201, 0.9286f}, {20, 20, 40, 40, 1.0f},
                 {20, 20, 21, 20, 1.0f}};
    for (const auto& c : cases)
    {
        auto src = MakeImage(c.sw, c.sh, kPixelRgb48, [](int, int, int) { return 1; });
        TestHost host(LnvView2::kDescription);
        ZelImageAccessor source(src.get(), kAccessRead);
        host.sources = {&source};
        SetParams(host.params, Settings{1.0, 1.0, 0.5, true}, c.dw, c.dh, 0, 0, c.sw, c.sh);
        std::unique_ptr<LnvView2> f(static_cast<LnvView2*>(LnvView2::Create(&host, -1)));
        IntRect area(0, 0, c.dw, c.dh);
        PixelFormat fmt(kPixelRgb48);
        f->Start(&area, c.dw, c.dh, &fmt);
        EXPECT_NEAR(f->edgeBoost, c.d, 5e-4) << c.sw << " -> " << c.dw;
        EXPECT_NEAR(f->detailBoost, 0.5f * c.d, 5e-4) << c.sw << " -> " << c.dw;
        f->Stop();
    }
    EXPECT_NEAR(LnvView2::Damping(0.9505f), 0.15f, 1e-6);
    EXPECT_FLOAT_EQ(LnvView2::Damping(0.5f), 0.15f);
    EXPECT_NEAR(LnvView2::Damping(1.0f), 0.857f, 5e-4);
}

TEST(LnvView2, SharpnessOutsideItsRangeActsAsTheNearestEnd)
{
    auto src = MakeImage(30, 24, kPixelRgb48, Scene);
    for (const auto& pair : {std::pair<double, double>{-1.0, 0.0}, {-0.001, 0.0}, {1.7, 1.5}, {40.0, 1.5}})
    {
        Scaled outside(*src, 71, 50, Settings{pair.first, 0.7, 0.7, true});
        Scaled edge(*src, 71, 50, Settings{pair.second, 0.7, 0.7, true});
        EXPECT_TRUE(SameBytes(outside.dest, edge.dest)) << pair.first;
    }
    Scaled soft(*src, 71, 50, Settings{0.0, 0.7, 0.7, true});
    Scaled sharp(*src, 71, 50, Settings{1.5, 0.7, 0.7, true});
    EXPECT_FALSE(SameBytes(soft.dest, sharp.dest));
}

TEST(LnvView2, HardEdgesStayInRangeAndOvershootIsCompressed)
{
    // Black and white cells: whatever the kernels overshoot is clamped, never wrapped: a
    // sample close to a source pixel keeps that pixel's side of the middle.
    const struct
    {
        int cell, sw, dw;
    } checkers[] = {{1, 12, 97}, {2, 12, 60}, {3, 15, 113}, {1, 16, 11}, {4, 16, 16}};
    for (const auto& c : checkers)
    {
        auto src = MakeImage(c.sw, c.sw, kPixelRgb48, [&](int x, int y, int)
                             { return ((x / c.cell + y / c.cell) & 1) ? 65535 : 0; });
        Scaled run(*src, c.dw, c.dw, Settings{1.5, 1, 1, false});
        const double scale = static_cast<double>(c.sw) / c.dw;
        for (int y = 0; y < c.dw; y++)
            for (int x = 0; x < c.dw; x++)
            {
                const double X = (x + 0.5) * scale - 0.5, Y = (y + 0.5) * scale - 0.5;
                const int mx = static_cast<int>(std::floor(X + 0.5)), my = static_cast<int>(std::floor(Y + 0.5));
                if (std::fabs(X - mx) > 0.2 || std::fabs(Y - my) > 0.2 || (c.cell == 1 && scale > 1)) continue;
                const bool white = ((mx / c.cell + my / c.cell) & 1) != 0;
                for (int k = 0; k < 3; k++)
                {
                    if (white)
                        ASSERT_GT(run.At(x, y, k), 32767) << c.cell << " " << x << "," << y;
                    else
                        ASSERT_LT(run.At(x, y, k), 32768) << c.cell << " " << x << "," << y;
                }
            }
    }
    // Between two grey levels the boosted result leaves 20000 .. 40000 by at most a tenth of
    // what it would: undershoot and overshoot shrink to 6425/65536.
    auto step = MakeImage(24, 8, kPixelRgb48, [](int x, int, int) { return x < 12 ? 20000 : 40000; });
    for (int dw : {24, 77, 150})
    {
        Scaled run(*step, dw, 8, Settings{1.5, 1, 1, false});
        int lo = 65535, hi = 0;
        for (int x = 0; x < dw; x++)
            for (int k = 0; k < 3; k++)
            {
                lo = std::min<int>(lo, run.At(x, 4, k));
                hi = std::max<int>(hi, run.At(x, 4, k));
            }
        EXPECT_GE(lo, 20000 - 2000) << dw;
        EXPECT_LE(hi, 40000 + 2000) << dw;
        EXPECT_LT(lo, 20000) << dw; // the boost does sharpen
        EXPECT_GT(hi, 40000) << dw;
    }
}

TEST(LnvView2, SkinColouredTextureCountsAsFlat)
{
    // Channels at the chromaticity red 0.42, green 0.32, blue 0.26 triple the flat threshold:
    // texture of ranges 3300 .. 5300 is then left to the sharp cubic, whatever the boosts. The
    // same texture on a dark base (sum below 33410) or with the skin filter off is boosted.
    const int base[3] = {23400, 28800, 37800}; // blue, green, red in memory
    auto texture = [&](int brightness)
    {
        return MakeImage(20, 20, kPixelRgb48, [=](int x, int y, int k)
                         {
                             const int delta = base[k] * 7 / 100;
                             const int b = base[k] * brightness / 100;
                             return ((x + y) & 1) ? b + delta : b - delta;
                         });
    };
    auto skin = texture(100), dark = texture(20);
    const Settings plain{0, 0, 0, true}, boosted{0, 1, 1, true};
    EXPECT_TRUE(SameBytes(Scaled(*skin, 45, 45, plain).dest, Scaled(*skin, 45, 45, boosted).dest));
    Settings noSkin = boosted;
    noSkin.skin = false;
    Settings plainNoSkin = plain;
    plainNoSkin.skin = false;
    EXPECT_FALSE(SameBytes(Scaled(*skin, 45, 45, plainNoSkin).dest, Scaled(*skin, 45, 45, noSkin).dest));
    EXPECT_FALSE(SameBytes(Scaled(*dark, 45, 45, plain).dest, Scaled(*dark, 45, 45, boosted).dest));
    // In BGR memory red comes first: the same chromaticity written in that order is skin,
    // while its bytes read as RGB (blue 0.42, red 0.26) are not.
    const int bgrBase[3] = {37800, 28800, 23400};
    auto texture48 = [&](int type)
    {
        return MakeImage(20, 20, type, [=](int x, int y, int k)
                         {
                             const int delta = bgrBase[k] * 7 / 100;
                             return ((x + y) & 1) ? bgrBase[k] + delta : bgrBase[k] - delta;
                         });
    };
    auto bgr = texture48(kPixelBgr48), swapped = texture48(kPixelRgb48);
    EXPECT_TRUE(SameBytes(Scaled(*bgr, 45, 45, plain).dest, Scaled(*bgr, 45, 45, boosted).dest));
    EXPECT_FALSE(SameBytes(Scaled(*swapped, 45, 45, plain).dest, Scaled(*swapped, 45, 45, boosted).dest));
    // Gray images are never skin.
    auto gray = MakeImage(20, 20, kPixelGray16, [](int x, int y, int) { return ((x + y) & 1) ? 34000 : 29000; });
    EXPECT_FALSE(SameBytes(Scaled(*gray, 45, 45, plain).dest, Scaled(*gray, 45, 45, boosted).dest));
}

TEST(LnvView2, AlphaKeepsTheSharpValue)
{
    // Only the colour channels go through the edge-adaptive steps: a hard alpha edge comes out
    // the same whatever the boosts, while the colours beside it change.
    auto src = MakeImage(24, 18, kPixelArgb64, [](int x, int y, int k)
                         { return k == 3 ? (x < 11 ? 0 : 65535) : Scene(x, y, k); });
    Scaled plain(*src, 61, 40, Settings{1.0, 0, 0, false});
    Scaled boosted(*src, 61, 40, Settings{1.0, 1, 1, false});
    bool colourChanged = false;
    for (int y = 0; y < 40; y++)
        for (int x = 0; x < 61; x++)
        {
            ASSERT_EQ(plain.At(x, y, 3), boosted.At(x, y, 3)) << x << "," << y;
            for (int k = 0; k < 3; k++)
                colourChanged = colourChanged || plain.At(x, y, k) != boosted.At(x, y, k);
        }
    EXPECT_TRUE(colourChanged);
    // The edge itself is resampled, not copied.
    EXPECT_GT(plain.At(28, 20, 3), 0);
    EXPECT_LT(plain.At(28, 20, 3), 65535);
}

TEST(LnvView2, NothingPreparedWritesNothing)
{
    auto src = MakeImage(10, 10, kPixelRgb48, Scene);
    const struct
    {
        int dw, dh;
        double sw, sh;
    } cases[] = {{20, 20, 0, 10}, {20, 20, 10, 1e-13}, {0, 20, 10, 10}, {20, -3, 10, 10}};
    for (const auto& c : cases)
    {
        TestHost host(LnvView2::kDescription);
        ZelImageAccessor source(src.get(), kAccessRead);
        host.sources = {&source};
        SetParams(host.params, Settings(), c.dw, c.dh, 0, 0, c.sw, c.sh);
        ZelImage dest(20, 20, PixelFormat(kPixelRgb48), 0);
        std::memset(dest.data, 0xAB, static_cast<size_t>(dest.stride) * 20);
        RunFilter(LnvView2::Create, host, dest);
        for (int y = 0; y < 20; y++)
            for (int x = 0; x < 20; x++)
                ASSERT_EQ(PixelAt<uint16_t>(dest, x, y)[0], 0xABAB) << c.dw << "x" << c.dh;
    }
    // An instance started on an empty area is asked for a row all the same.
    TestHost host(LnvView2::kDescription);
    ZelImageAccessor source(src.get(), kAccessRead);
    host.sources = {&source};
    SetParams(host.params, Settings(), 20, 20, 0, 0, 10, 10);
    ZelImage dest(20, 20, PixelFormat(kPixelRgb48), 0);
    std::memset(dest.data, 0xAB, static_cast<size_t>(dest.stride) * 20);
    ZelImageAccessor destAccessor(&dest, kAccessWrite);
    std::unique_ptr<GfxFilter> f(LnvView2::Create(&host, -1));
    IntRect empty(0, 0, 0, 20);
    PixelFormat fmt(kPixelRgb48);
    f->Start(&empty, 20, 20, &fmt);
    f->ProcessLine(0, 3, 20, &destAccessor);
    f->Stop();
    EXPECT_EQ(PixelAt<uint16_t>(dest, 5, 3)[1], 0xABAB);
}

namespace
{
class LnvHost : public MultiThreadGfxFilterHost
{
public:
    ImageAccessor* source = nullptr;
    LnvHost(MultiThreadGfxFilterManager* m) : MultiThreadGfxFilterHost(m, LnvView2::kDescription) {}
    ImageAccessor* GetSourceAccessor(int input, int) override { return input == 0 ? source : nullptr; }
};

class LnvManager : public MultiThreadGfxFilterManager
{
public:
    LnvHost host{this};
    std::vector<int> instances;
    MultiThreadGfxFilterHost* GetHost() override { return &host; }
    GfxFilter* CreateFilter(MultiThreadGfxFilterHost* h, int, int instance) override
    {
        instances.push_back(instance);
        return LnvView2::Create(h, instance);
    }
    FilterInfo* GetFilterInfo(int) override { return host.info; }
    void DestroyFilter(int, GfxFilter* f) override { delete f; }
    bool IsCancelled() override { return false; }
    void SetProgress(int, double) override {}
};

std::unique_ptr<ZelImage> RunManaged(ZelImage& src, int dw, int dh, int destType, const IntRect& area, int threads,
                                     uint32_t collectBytes, size_t* workers)
{
    LnvManager m;
    ZelImageAccessor source(&src, kAccessRead);
    m.host.source = &source;
    SetParams(m.host.params, Settings{1.2, 1, 1, true}, dw, dh, 0.3, 0, src.width - 0.7, src.height);
    std::unique_ptr<ZelImage> out(new ZelImage(dw, dh, PixelFormat(destType), 0));
    std::memset(out->data, 0xAB, static_cast<size_t>(out->stride) * dh);
    ZelImageAccessor dest(out.get(), kAccessWrite);
    m.SetThreadCount(threads);
    m.collectBytes = collectBytes;
    EXPECT_TRUE(m.Run(0, &dest, &area, true));
    *workers = m.instances.size();
    return out;
}
} // namespace

TEST(LnvView2, ThreadedRunsMatchTheCallingThreadBitForBit)
{
    // Strips of a threaded run start at columns of their own; every column and row must be
    // placed and weighted as in the run over the whole destination.
    auto scene = MakeImage(157, 83, kPixelRgb48, [](int x, int y, int k) { return Scene(x % 60, y % 40, k); });
    const struct
    {
        const char* name;
        int dw, dh, destType;
        IntRect area;
        uint32_t windowRows;
    } cases[] = {
        {"2x", 314, 166, kPixelRgb48, {0, 0, 314, 166}, 0},
        {"x 2.61", 410, 217, kPixelRgb48, {0, 0, 410, 217}, 0},
        {"x 0.77", 121, 64, kPixelRgb48, {0, 0, 121, 64}, 0},
        {"inner area, 3-row window", 377, 190, kPixelRgb48, {13, 9, 300, 150}, 3},
        {"8-bit destination", 301, 171, kPixelArgb32, {0, 0, 301, 171}, 0},
    };
    for (const auto& c : cases)
    {
        const uint32_t rowBytes = static_cast<uint32_t>(c.area.width * PixelFormat(c.destType).GetBytesPerPixel());
        const uint32_t collect = c.windowRows ? c.windowRows * rowBytes : 0x2000000;
        size_t workers = 0;
        auto reference = RunManaged(*scene, c.dw, c.dh, c.destType, c.area, 1, collect, &workers);
        ASSERT_EQ(workers, 1u);
        for (int n : {2, 3, 8})
        {
            auto run = RunManaged(*scene, c.dw, c.dh, c.destType, c.area, n, collect, &workers);
            EXPECT_GE(workers, 2u) << c.name;
            EXPECT_TRUE(SameBytes(*run, *reference)) << c.name << " on " << n;
        }
        // Inside the area every pixel was written.
        EXPECT_NE(PixelAt<uint16_t>(*reference, c.area.x + 1, c.area.y + 1)[0], 0xABAB) << c.name;
    }
}
