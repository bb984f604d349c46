#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "libs/gfxlib/dru_fixexposurecurve.h"
#include "libs/gfxlib/stretchcontrast.h"
#include "libs/gfxlib/tests/filtertesthost.h"

namespace
{
// Every channel of pixel i holds level i: 256 pixels for 8 bits, 65536 for 16 bits, so one
// run reads the whole table, alpha included.
std::unique_ptr<ZelImage> Levels(int type)
{
    const bool wide = PixelFormat(type).GetBitsPerChannel() > 8;
    std::unique_ptr<ZelImage> image(new ZelImage(256, wide ? 256 : 1, PixelFormat(type), 0));
    const int C = image->format.GetChannelCount();
    for (int y = 0; y < static_cast<int>(image->height); y++)
        for (int x = 0; x < 256; x++)
            for (int c = 0; c < C; c++)
            {
                if (wide)
                    PixelAt<uint16_t>(*image, x, y)[c] = static_cast<uint16_t>(y * 256 + x);
                else
                    PixelAt<uint8_t>(*image, x, y)[c] = static_cast<uint8_t>(x);
            }
    return image;
}

// The output for input level v, checked to be the same in every channel.
int32_t Mapped(ZelImage& out, int v)
{
    const bool wide = out.format.GetBitsPerChannel() > 8;
    const int x = v % 256, y = v / 256;
    int32_t first = -1;
    for (int c = 0; c < out.format.GetChannelCount(); c++)
    {
        const int32_t got = wide ? PixelAt<uint16_t>(out, x, y)[c] : PixelAt<uint8_t>(out, x, y)[c];
        if (c == 0)
            first = got;
        else
            EXPECT_EQ(got, first) << "level " << v << " channel " << c;
    }
    return first;
}

struct CurveRun
{
    TestHost host;
    std::unique_ptr<ZelImage> src;
    std::unique_ptr<ZelImageAccessor> source;

    explicit CurveRun(const char* description) : host(description) {}
    void SetD(const char* name, double v) { host.params->SetDouble(host.params->FindParam(name), v); }
    void UseSource(int type)
    {
        src = Levels(type);
        source.reset(new ZelImageAccessor(src.get(), kAccessRead));
        host.sources = {source.get()};
    }
    // One run of the given instance over the whole level image.
    std::unique_ptr<ZelImage> Run(GfxFilter* f)
    {
        std::unique_ptr<ZelImage> out(new ZelImage(256, static_cast<int>(src->height), src->format, 0));
        ZelImageAccessor dest(out.get(), kAccessWrite);
        IntRect area(0, 0, 256, static_cast<int32_t>(src->height));
        f->Start(&area, area.width, area.height, &out->format);
        f->ProcessLines(&dest);
        f->Stop();
        return out;
    }
    std::unique_ptr<ZelImage> Run(GfxFilterFactory factory, int type)
    {
        UseSource(type);
        std::unique_ptr<GfxFilter> f(factory(&host, -1));
        return Run(f.get());
    }
};

class CountingCurve : public Dru_FixExposureCurve
{
public:
    int made = 0;
    bool refuse = false;
    bool MakeCurve() override
    {
        made++;
        return !refuse && Dru_FixExposureCurve::MakeCurve();
    }
};
} // namespace

TEST(Dru_FixExposureCurve, EightBitLevelsByBrightenAndDarken)
{
    const struct
    {
        double brighten, darken;
        int level, expect;
    } cases[] = {
        // The defaults: 0.75 x 255 + 0.5 truncated, mid-grey on both sides of the middle.
        {50, 50, 0, 191},
        {50, 50, 127, 128},
        {50, 50, 128, 128},
        {50, 50, 255, 64},
        {50, 50, 64, 143},
        {50, 50, 200, 107},
        {100, 100, 0, 255},
        {100, 100, 255, 0},
        // Each setting acts on its own half only.
        {100, 0, 255, 128},
        {0, 100, 0, 128},
    };
    for (const auto& c : cases)
    {
        CurveRun run(Dru_FixExposureCurve::kDescription);
        run.SetD("Brighten", c.brighten);
        run.SetD("Darken", c.darken);
        auto out = run.Run(Dru_FixExposureCurve::Create, kPixelArgb32);
        EXPECT_EQ(Mapped(*out, c.level), c.expect) << c.brighten << "/" << c.darken << " level " << c.level;
    }
    // Nothing to brighten or darken: a flat curve at mid-grey.
    CurveRun flat(Dru_FixExposureCurve::kDescription);
    flat.SetD("Brighten", 0);
    flat.SetD("Darken", 0);
    auto out = flat.Run(Dru_FixExposureCurve::Create, kPixelArgb32);
    for (int v = 0; v < 256; v++)
        EXPECT_EQ(Mapped(*out, v), 128) << v;
}

TEST(StretchContrast, EightBitLevelsBetweenBlackAndWhitePoints)
{
    // The defaults, 0 and 1: the identity within one step, the 255 points ending at 254.
    CurveRun identity(StretchContrast::kDescription);
    auto same = identity.Run(StretchContrast::Create, kPixelGray8);
    for (int v = 0; v < 256; v++)
        EXPECT_LE(std::abs(Mapped(*same, v) - v), 1) << v;
    EXPECT_EQ(Mapped(*same, 255), 254);
    EXPECT_EQ(Mapped(*same, 0), 0);

    const struct
    {
        double black, white;
        int level, expect;
    } cases[] = {
        // Both at 0.5: a hard step just above level 127.
        {0.5, 0.5, 0, 0},
        {0.5, 0.5, 127, 0},
        {0.5, 0.5, 128, 127},
        {0.5, 0.5, 129, 255},
        {0.5, 0.5, 255, 255},
        // Black above white: the range between them runs backwards.
        {0.8, 0.2, 0, 255},
        {0.8, 0.2, 51, 255},
        {0.8, 0.2, 52, 254},
        {0.8, 0.2, 128, 128},
        {0.8, 0.2, 204, 1},
        {0.8, 0.2, 205, 0},
        {0.8, 0.2, 255, 0},
    };
    for (const auto& c : cases)
    {
        CurveRun run(StretchContrast::kDescription);
        run.SetD("Black Point", c.black);
        run.SetD("White Point", c.white);
        auto out = run.Run(StretchContrast::Create, kPixelArgb32);
        EXPECT_EQ(Mapped(*out, c.level), c.expect) << c.black << "/" << c.white << " level " << c.level;
    }
    CurveRun inverted(StretchContrast::kDescription);
    inverted.SetD("Black Point", 0.8);
    inverted.SetD("White Point", 0.2);
    auto out = inverted.Run(StretchContrast::Create, kPixelGray8);
    for (int v = 1; v < 256; v++)
        EXPECT_LE(Mapped(*out, v), Mapped(*out, v - 1)) << v;
}

TEST(Dru_CurveFilter, SixteenBitTableInterpolatesBetweenCurvePoints)
{
    const struct
    {
        const char* name;
        const char* description;
        GfxFilterFactory factory;
        double black, white; // for the stretch only
        int level, expect;
    } cases[] = {
        // Level 257 k is curve point k exactly; levels between blend their neighbours.
        {"exposure", Dru_FixExposureCurve::kDescription, Dru_FixExposureCurve::Create, 0, 0, 0, 49151},
        {"exposure", Dru_FixExposureCurve::kDescription, Dru_FixExposureCurve::Create, 0, 0, 128, 49023},
        {"exposure", Dru_FixExposureCurve::kDescription, Dru_FixExposureCurve::Create, 0, 0, 257, 48894},
        {"exposure", Dru_FixExposureCurve::kDescription, Dru_FixExposureCurve::Create, 0, 0, 32767, 32768},
        {"exposure", Dru_FixExposureCurve::kDescription, Dru_FixExposureCurve::Create, 0, 0, 32768, 32768},
        {"exposure", Dru_FixExposureCurve::kDescription, Dru_FixExposureCurve::Create, 0, 0, 65535, 16384},
        // 255 points over 65536 levels: the identity stretch scales by 254 / 255.
        {"stretch", StretchContrast::kDescription, StretchContrast::Create, 0, 1, 65535, 65278},
        {"stretch", StretchContrast::kDescription, StretchContrast::Create, 0, 1, 32768, 32639},
        {"stretch", StretchContrast::kDescription, StretchContrast::Create, 0, 1, 1000, 996},
        // The hard step becomes a ramp one point spacing wide.
        {"stretch", StretchContrast::kDescription, StretchContrast::Create, 0.5, 0.5, 32767, 0},
        {"stretch", StretchContrast::kDescription, StretchContrast::Create, 0.5, 0.5, 32768, 127},
        {"stretch", StretchContrast::kDescription, StretchContrast::Create, 0.5, 0.5, 32896, 32639},
        {"stretch", StretchContrast::kDescription, StretchContrast::Create, 0.5, 0.5, 33000, 59055},
    };
    for (const auto& c : cases)
    {
        CurveRun run(c.description);
        if (c.factory == StretchContrast::Create)
        {
            run.SetD("Black Point", c.black);
            run.SetD("White Point", c.white);
        }
        run.UseSource(kPixelArgb64);
        std::unique_ptr<GfxFilter> f(c.factory(&run.host, -1));
        auto out = run.Run(f.get());
        EXPECT_EQ(Mapped(*out, c.level), c.expect) << c.name << " level " << c.level;
        const Dru_CurveFilter* curve = static_cast<Dru_CurveFilter*>(f.get());
        EXPECT_EQ(curve->tableBits, 16);
        EXPECT_EQ(curve->table.size, 131072u);
    }
    // Between points the exposure table falls steadily, never stepping back up.
    CurveRun run(Dru_FixExposureCurve::kDescription);
    auto out = run.Run(Dru_FixExposureCurve::Create, kPixelGray16);
    int rises = 0;
    for (int v = 1; v < 65536; v++)
        rises += Mapped(*out, v) > Mapped(*out, v - 1);
    EXPECT_EQ(rises, 0);
}

TEST(Dru_CurveFilter, CurveIsMadeOnlyWhenTheParametersChange)
{
    CurveRun run(Dru_FixExposureCurve::kDescription);
    std::unique_ptr<CountingCurve> f(
        static_cast<CountingCurve*>(CreateGfxFilter<CountingCurve>(&run.host, -1)));
    run.UseSource(kPixelArgb32);
    EXPECT_EQ(Mapped(*run.Run(f.get()), 0), 191);
    EXPECT_EQ(Mapped(*run.Run(f.get()), 0), 191);
    EXPECT_EQ(f->made, 1);
    EXPECT_EQ(f->tableBits, 8);
    // Another depth: a new table from the same curve.
    run.UseSource(kPixelArgb64);
    EXPECT_EQ(Mapped(*run.Run(f.get()), 0), 49151);
    EXPECT_EQ(f->made, 1);
    EXPECT_EQ(f->tableBits, 16);
    // New values: a new curve, and its table at the current depth.
    run.SetD("Brighten", 0);
    EXPECT_EQ(Mapped(*run.Run(f.get()), 0), 32768);
    EXPECT_EQ(f->made, 2);
    run.UseSource(kPixelGray8);
    EXPECT_EQ(Mapped(*run.Run(f.get()), 0), 128);
    EXPECT_EQ(Mapped(*run.Run(f.get()), 255), 64);
    EXPECT_EQ(f->made, 2);
}

TEST(Dru_CurveFilter, WithoutACurveValuesPassUnchanged)
{
    for (int type : {kPixelArgb32, kPixelGray16})
    {
        CurveRun run(Dru_FixExposureCurve::kDescription);
        std::unique_ptr<CountingCurve> f(
            static_cast<CountingCurve*>(CreateGfxFilter<CountingCurve>(&run.host, -1)));
        f->refuse = true;
        run.UseSource(type);
        auto out = run.Run(f.get());
        int changed = 0;
        for (int v = 0; v < (type == kPixelGray16 ? 65536 : 256); v++)
            changed += Mapped(*out, v) != v;
        EXPECT_EQ(changed, 0) << "type " << type;
        // A curve that could not be made is tried again at the next run.
        run.Run(f.get());
        EXPECT_EQ(f->made, 2);
    }
}
