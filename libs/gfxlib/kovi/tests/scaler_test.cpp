#include "libs/gfxlib/kovi/externalscaleriic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "libs/gfxlib/kovi/externaltilegenerator.h"
#include "libs/gfxlib/kovi/tests/kovitest.h"
#include "libs/gfxlib/renv/realesrgan.h"
#include "libs/gfxlib/renv/realesrganargs.h"
#include "libs/gfxlib/zelimageaccessor.h"
#include "zel/zelimage.h"
#include "zel/zelthread.h"

using namespace kovitest;

namespace
{

struct ScalerSetup
{
    int scale, tileSize, overlap, model;
};

// One scaler instance on its own host, over the test's source; Prepare on construction,
// Finish on destruction, as a run does.
class ScalerRun
{
public:
    FilterTestHost host{ExternalScalerIIC::kDescription};
    std::unique_ptr<GfxFilter> filter;

    ScalerRun(ImageAccessor* source, const ScalerSetup& s, IntPoint areaStart = {0, 0}, IntPoint areaSize = {0, 0},
              bool prepare = true)
    {
        host.source = source;
        FilterParams* p = host.params;
        p->SetInt(p->FindParam("scale"), s.scale);
        p->SetInt(p->FindParam("tilesize"), s.tileSize);
        p->SetInt(p->FindParam("overlap"), s.overlap);
        p->SetInt(p->FindParam("model"), s.model);
        p->SetPos(p->FindParam("areaStart"), areaStart.x, areaStart.y);
        p->SetPos(p->FindParam("areaSize"), areaSize.x, areaSize.y);
        filter.reset(ExternalScalerIIC::Create(&host, 0));
        if (prepare) filter->Prepare();
    }
    ~ScalerRun() { filter->Finish(); }

    ExternalScalerIIC* Scaler() { return static_cast<ExternalScalerIIC*>(filter.get()); }

    void Rows(ZelImage& dest, int y0, int y1, int x = 0, int width = -1)
    {
        ZelImageAccessor out(&dest, kAccessReadWrite);
        out.SetPixelFormat(dest.format);
        for (int y = y0; y < y1; y++)
            filter->ProcessLine(x, y, width < 0 ? int(dest.width) - x : width, &out);
    }
};

// Every test leaves no generator behind for the next one.
struct GeneratorReset
{
    ~GeneratorReset()
    {
        ExternalTileGenerator::ReleaseExternalScalerCache();
        ExternalTileGenerator::SetDefaultRunner(nullptr);
    }
};

int CountDifferentPixels(const ZelImage& a, const ZelImage& b, int margin)
{
    int wrong = 0;
    const int bpp = a.format.GetBytesPerPixel();
    for (int y = margin; y < int(a.height) - margin; y++)
        for (int x = margin; x < int(a.width) - margin; x++)
            wrong += std::memcmp(Pixel(a, x, y), Pixel(b, x, y), size_t(bpp)) != 0;
    return wrong;
}

} // namespace

TEST(ExternalScaler, DescriptionGeometryAndSourceArea)
{
    struct Case
    {
        int s, tile, overlap, T, O, B;
    } cases[] = {
        {4, 100, 20, 400, 80, 320}, {2, 100, 20, 200, 40, 160}, {4, 32, 16, 128, 64, 64},
        {4, 200, 25, 800, 100, 700}, {2, 100, 0, 200, 0, 200},   {3, 32, 7, 96, 20, 76}, // O rounded down
        {1, 33, 200, 32, 16, 16},                                                         // O at most half of T
    };
    for (const Case& c : cases)
    {
        const ExternalScalerIIC::Geometry g = ExternalScalerIIC::ComputeGeometry(c.s, c.tile, c.overlap);
        EXPECT_EQ(g.T, c.T) << c.s << " " << c.tile << " " << c.overlap;
        EXPECT_EQ(g.O, c.O) << c.s << " " << c.tile << " " << c.overlap;
        EXPECT_EQ(g.B, c.B) << c.s << " " << c.tile << " " << c.overlap;
    }
    // First tiles: below B tile 0; inside an overlap the upper (left) one.
    const ExternalScalerIIC::Geometry g = ExternalScalerIIC::ComputeGeometry(4, 100, 20);
    const int p[][2] = {{0, 0}, {319, 0}, {320, 0}, {399, 0}, {400, 1}, {639, 1}, {640, 1}, {720, 2}};
    for (const auto& q : p)
        EXPECT_EQ(ExternalScalerIIC::FirstTile(q[0], g), q[1]) << q[0];

    FilterTestHost host(ExternalScalerIIC::kDescription);
    EXPECT_EQ(host.info->id, 0xD027u);
    EXPECT_TRUE(host.info->flags & kFilterOverPartition);
    auto src = RandomImage(30, 20, PixelFormat(kPixelBgr24), 1);
    ZelImageAccessor source(src.get(), kAccessRead);
    ScalerRun run(&source, {4, 100, 20, 0}, {0, 0}, {0, 0}, false);
    IntRect r(5, 5, 10, 10);
    run.filter->GetSourceArea(r, 0);
    EXPECT_EQ(r.x, -400);
    EXPECT_EQ(r.y, -400);
    EXPECT_EQ(r.width, 30 + 800);
    EXPECT_EQ(r.height, 20 + 800);
}

// Rows assembled from tiles the test puts in the cache: single rows copy their tile; in a
// column overlap the left tile's pixels are blended with the right one's 0..O-1 through the
// ramp and the right one supplies alone from its pixel O; rows in the overlap of two tile
// rows blend the two with one opacity falling from M towards M/O; overlap 0 blends nothing.
TEST(ExternalScaler, RowsAreAssembledAndBlendedAsTheTilesOverlap)
{
    GeneratorReset reset;
    struct Case
    {
        int format;
        ScalerSetup setup;
    } cases[] = {
        {kPixelBgr24, {2, 32, 8, 0}},   // T 64, O 16, B 48: the whole ramp
        {kPixelArgb32, {3, 32, 7, 0}},  // T 96, O 20 of a 21-entry ramp, B 76
        {kPixelRgb48, {2, 32, 8, 0}},   // 16-bit channels
        {kPixelBgr24, {2, 32, 0, 0}},   // no overlap
    };
    for (const Case& c : cases)
    {
        const PixelFormat format(c.format);
        const int s = c.setup.scale;
        const ExternalScalerIIC::Geometry g = ExternalScalerIIC::ComputeGeometry(s, c.setup.tileSize, c.setup.overlap);
        const int W = 3 * g.B + g.O + 11, H = 2 * g.B + g.O + 9; // into tile column 3 and tile row 2
        auto src = RandomImage((W + s - 1) / s, (H + s - 1) / s, format, 2);
        ZelImageAccessor source(src.get(), kAccessRead);
        ScalerRun run(&source, c.setup);
        ExternalTileGenerator* gen = ExternalTileGenerator::Current();
        ASSERT_NE(gen, nullptr);
        // Random tiles for columns and rows 0..3.
        std::unique_ptr<ZelImage> tiles[4][4];
        for (int r = 0; r < 4; r++)
            for (int col = 0; col < 4; col++)
            {
                tiles[r][col] = RandomImage(g.T, g.T, format, unsigned(100 + 4 * r + col));
                ZelImage* copy = ZelImage::New(g.T, g.T, format);
                for (int y = 0; y < g.T; y++)
                    std::memcpy(copy->Row(y), tiles[r][col]->Row(y), size_t(g.T) * format.GetBytesPerPixel());
                gen->GetCache().Store(MakeTileKey(s, col, r, g.B, g.O, 0, false), copy, true);
            }

        // The expected picture, worked out pixel by pixel.
        const bool wide = format.GetBitsPerChannel() > 8;
        const int bpp = format.GetBytesPerPixel(), channels = bpp / (wide ? 2 : 1);
        const int n = c.setup.overlap * s;
        auto sample = [&](int r, int col, int X, int Y, int ch) -> int64_t {
            const uint8_t* px = Pixel(*tiles[r][col], X, Y);
            return wide ? reinterpret_cast<const uint16_t*>(px)[ch] : px[ch];
        };
        auto rowValue = [&](int r, int X, int Y, int ch) -> int64_t {
            const int col = ExternalScalerIIC::FirstTile(X, g);
            if (X >= g.B && X % g.B < g.O)
            {
                const int k = X - (col + 1) * g.B;
                const int64_t w = wide ? int64_t(65535) * k / (n - 1) : int64_t(255) * k / (n - 1);
                const int64_t one = wide ? 65536 : 256, shift = wide ? 16 : 8;
                return ((one - w) * sample(r, col, X - col * g.B, Y, ch) + w * sample(r, col + 1, k, Y, ch)) >> shift;
            }
            return sample(r, col, X - col * g.B, Y, ch);
        };
        auto expected = [&](int X, int Y, int ch) -> int64_t {
            const int f = ExternalScalerIIC::FirstTile(Y, g);
            if (Y >= g.B && Y % g.B < g.O)
            {
                const int k = Y - (f + 1) * g.B;
                const int64_t M = wide ? 65535 : 255, one = wide ? 65536 : 256, shift = wide ? 16 : 8;
                const int64_t d = (g.O - k) * M / g.O;
                return (d * rowValue(f, X, Y - f * g.B, ch) + (one - d) * rowValue(f + 1, X, k, ch)) >> shift;
            }
            return rowValue(f, X, Y - f * g.B, ch);
        };

        // Whole rows, then spans that start inside a column overlap and inside a tile.
        struct Span
        {
            int x, width;
        } spans[] = {{0, W}, {g.B + 3, g.B + 5}, {5, g.B - 2}, {2 * g.B + g.O, g.B}};
        for (const Span& span : spans)
        {
            std::unique_ptr<ZelImage> dest = FilledImage(W, H, format, 0xEE);
            run.Rows(*dest, 0, H, span.x, span.width);
            int wrong = 0, outside = 0;
            for (int Y = 0; Y < H; Y++)
                for (int X = 0; X < W; X++)
                {
                    const uint8_t* px = Pixel(*dest, X, Y);
                    if (X < span.x || X >= span.x + span.width)
                    {
                        outside += px[0] != 0xEE;
                        continue;
                    }
                    for (int ch = 0; ch < channels; ch++)
                    {
                        const int64_t got = wide ? reinterpret_cast<const uint16_t*>(px)[ch] : px[ch];
                        wrong += got != expected(X, Y, ch);
                    }
                }
            EXPECT_EQ(wrong, 0) << "format " << c.format << " overlap " << c.setup.overlap << " span " << span.x;
            EXPECT_EQ(outside, 0) << "written outside the span";
        }
        // The second row of a tile row is never blended: it is tile row 0's row 1 exactly.
        std::unique_ptr<ZelImage> dest = FilledImage(W, H, format, 0);
        run.Rows(*dest, 1, 2, 0, g.B);
        EXPECT_EQ(std::memcmp(dest->Row(1), tiles[0][0]->Row(1), size_t(g.B) * bpp), 0);
        ExternalTileGenerator::ReleaseExternalScalerCache();
    }
}

namespace
{
// Holds the network run until the generator goes.
bool HoldingRunner(const Strings&, ZelImage*, ZelImage*, void* target, RealEsrganProgressCallback progress)
{
    while (!progress(target, 0.1f))
        ZelThread::Sleep(5);
    return false;
}
} // namespace

// A row whose tiles do not come keeps polling until the run is aborted, and is then left
// unwritten; later calls with the flag set return without writing too.
TEST(ExternalScaler, AnAbortedRunLeavesItsRowUnwritten)
{
    GeneratorReset reset;
    ExternalTileGenerator::SetDefaultRunner(&HoldingRunner);
    auto src = RandomImage(40, 30, PixelFormat(kPixelBgr24), 3);
    ZelImageAccessor source(src.get(), kAccessRead);
    std::unique_ptr<ZelImage> dest = FilledImage(160, 120, PixelFormat(kPixelBgr24), 0xEE);
    {
        ScalerRun run(&source, {4, 32, 16, 0}, {0, 0}, {160, 120});
        class RowThread : public ZelThread
        {
        public:
            RowThread(ScalerRun& r, ZelImage& d) : ZelThread("row"), run(r), dest(d) {}
            void Run() override { run.Rows(dest, 0, 1); }
            ScalerRun& run;
            ZelImage& dest;
        } row(run, *dest);
        row.Start(3);
        ExternalTileGenerator* gen = ExternalTileGenerator::Current();
        for (int i = 0; i < 2000 && gen->GetQueueState().queued == 0; i++)
            ZelThread::Sleep(2);
        EXPECT_GT(gen->GetQueueState().queued, 0) << "the missing tiles were asked for";
        ZelThread::Sleep(150); // at least one more round of the wait
        run.host.abort = true;
        EXPECT_TRUE(row.Wait(0));
        EXPECT_TRUE(run.filter->aborted);
        EXPECT_GT(run.host.progressReports.load(), 1) << "the generator's progress was reported while waiting";
        ExternalTileGenerator::ReleaseExternalScalerCache(); // detached: this instance still holds it
        EXPECT_EQ(ExternalTileGenerator::Current(), nullptr);
        run.Rows(*dest, 1, 4);
    } // Finish lets go of the last hold: the generator goes and its held runner stops
    int written = 0;
    for (uint32_t y = 0; y < dest->height; y++)
        for (uint32_t i = 0; i < dest->width * 3; i++)
            written += dest->Row(y)[i] != 0xEE;
    EXPECT_EQ(written, 0);
}

// With overlap 0 the rows equal one runner call on the whole image with the same tile grid,
// byte for byte off the border; with an overlap, the test's own ramp blend of that call's
// tiles. The models are small real networks (a 3x3 convolution, then the enlargement).
TEST(ExternalScaler, AssemblyEqualsOneRunnerCallOnTheWholeImage)
{
    OV_SKIP_NETWORK_UNDER_SANITIZERS();
    GeneratorReset reset;
    struct Case
    {
        ScalerSetup setup;
        int w, h;
    } cases[] = {
        {{4, 100, 0, kModelConv4}, 150, 90},  // T = B = 400: two tile columns, one row
        {{2, 100, 20, kModelConv2}, 150, 80}, // T 200, O 40, B 160: one column overlap
    };
    for (const Case& c : cases)
    {
        const int s = c.setup.scale;
        const ExternalScalerIIC::Geometry g = ExternalScalerIIC::ComputeGeometry(s, c.setup.tileSize, c.setup.overlap);
        auto src = RandomImage(c.w, c.h, PixelFormat(kPixelBgr24), 4);
        ZelImageAccessor source(src.get(), kAccessRead);
        const int W = c.w * s, H = c.h * s;
        std::unique_ptr<ZelImage> dest = FilledImage(W, H, PixelFormat(kPixelBgr24), 0);
        {
            // The whole area is preloaded: one block run gives every tile.
            ScalerRun run(&source, c.setup, {0, 0}, {W, H});
            run.Rows(*dest, 0, H);
        }
        // The reference: the runner over the whole source at step B/s, overlap O/s.
        const int step = g.B / s, o = g.O / s;
        const int tx = (c.w + step - 1) / step, ty = (c.h + step - 1) / step;
        std::unique_ptr<ZelImage> whole = FilledImage(s * (c.w + o * (tx - 1)), s * (c.h + o * (ty - 1)),
                                                      PixelFormat(kPixelBgr24), 0);
        ASSERT_TRUE(RunRealEsrganOnImages(BuildRealEsrganArguments(s, c.setup.model, step, o), src.get(), whole.get(),
                                          nullptr, nullptr));
        ASSERT_EQ(ty, 1) << "the cases keep to one tile row";
        std::unique_ptr<ZelImage> expected = FilledImage(W, H, PixelFormat(kPixelBgr24), 0);
        const int n = c.setup.overlap * s;
        for (int Y = 0; Y < H; Y++)
            for (int X = 0; X < W; X++)
            {
                const int col = ExternalScalerIIC::FirstTile(X, g);
                uint8_t* out = expected->Row(Y) + size_t(X) * 3;
                const uint8_t* a = Pixel(*whole, col * g.T + X - col * g.B, Y);
                if (X >= g.B && X % g.B < g.O)
                {
                    const int k = X - (col + 1) * g.B, w = 255 * k / (n - 1);
                    const uint8_t* b = Pixel(*whole, (col + 1) * g.T + k, Y);
                    for (int ch = 0; ch < 3; ch++)
                        out[ch] = uint8_t(((256 - w) * a[ch] + w * b[ch]) >> 8);
                }
                else
                {
                    std::memcpy(out, a, 3);
                }
            }
        EXPECT_EQ(CountDifferentPixels(*dest, *expected, s), 0) << "scale " << s << " overlap " << c.setup.overlap;
        ExternalTileGenerator::ReleaseExternalScalerCache();
    }
}

// Several instances on their own threads, each with its rows, give the one-instance picture;
// the generator's worker runs beside them (a stand-in runner, so this runs under TSan too).
TEST(ExternalScaler, ThreadsEqualOneInstance)
{
    GeneratorReset reset;
    ExternalTileGenerator::SetDefaultRunner(&NearestRunner);
    const ScalerSetup setup{4, 32, 16, 0}; // T 128, O 64, B 64
    auto src = RandomImage(60, 44, PixelFormat(kPixelBgr24), 5);
    ZelImageAccessor source(src.get(), kAccessRead);
    const int W = 240, H = 176;
    std::unique_ptr<ZelImage> one = FilledImage(W, H, PixelFormat(kPixelBgr24), 0);
    {
        ScalerRun run(&source, setup, {0, 0}, {W, H});
        run.Rows(*one, 0, H);
        // The preloaded blocks hold exactly the tiles the rows use: columns 0..3 (the fourth
        // starts at 192 < 240) and rows 0..2, none left of the image or past its end.
        ExternalTileGenerator* gen = ExternalTileGenerator::Current();
        EXPECT_EQ(gen->GetCache().GetCount(), 12);
        EXPECT_FALSE(gen->GetCache().Contains(MakeTileKey(4, -1, 0, 64, 64, 0, false)));
        EXPECT_FALSE(gen->GetCache().Contains(MakeTileKey(4, 4, 0, 64, 64, 0, false)));
        EXPECT_TRUE(gen->GetCache().Contains(MakeTileKey(4, 3, 2, 64, 64, 0, false)));
    }
    ExternalTileGenerator::ReleaseExternalScalerCache();
    std::unique_ptr<ZelImage> many = FilledImage(W, H, PixelFormat(kPixelBgr24), 0);

    class Band : public ZelThread
    {
    public:
        Band(ImageAccessor* s, const ScalerSetup& setup, ZelImage* d, int y0, int y1, int W, int H)
            : ZelThread("band"), run(s, setup, {0, y0}, {W, y1 - y0}), dest(d), from(y0), to(y1)
        {
            (void)H;
        }
        void Run() override { run.Rows(*dest, from, to); }
        ScalerRun run;
        ZelImage* dest;
        int from, to;
    };
    std::vector<std::unique_ptr<Band>> bands;
    const int cuts[] = {0, 50, 100, 130, H};
    for (int i = 0; i < 4; i++)
        bands.push_back(std::make_unique<Band>(&source, setup, many.get(), cuts[i], cuts[i + 1], W, H));
    for (auto& b : bands)
        b->Start(3);
    for (auto& b : bands)
        b->Wait(0);
    bands.clear();
    EXPECT_EQ(CountDifferentPixels(*one, *many, 0), 0);
    // The stand-in enlarges by nearest pixels and blends equal pixels: the picture is the
    // nearest 4x enlargement.
    int wrong = 0;
    for (int Y = 0; Y < H; Y++)
        for (int X = 0; X < W; X++)
            wrong += std::memcmp(Pixel(*one, X, Y), Pixel(*src, X / 4, Y / 4), 3) != 0;
    EXPECT_EQ(wrong, 0);
}
