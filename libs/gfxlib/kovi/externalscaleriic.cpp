/*
 * Builds rows of an enlarged picture from overlapping square tiles that a shared generator
 * computes on a worker thread. Prepare takes hold of the generator and makes the blending ramps,
 * ProcessLine works row by row after that, and Finish lets both go. For a row, ProcessLine first
 * queues blocks of tiles ahead of need, then polls for the tiles the row touches, and last copies
 * and blends them into the destination. ComputeGeometry and FirstTile define the tile grid, in
 * output pixels, that preloading, waiting and composing share.
 */
#include "libs/gfxlib/kovi/externalscaleriic.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "libs/gfxlib/blend.h"
#include "libs/gfxlib/filterhost.h"
#include "libs/gfxlib/imageaccessor.h"
#include "libs/gfxlib/kovi/externaltilegenerator.h"
#include "zel/zelimage.h"

const char* const ExternalScalerIIC::kDescription =
    "\x01id\x02 0xD027"
    "\x01overpartition"
    "\x01name\x02 Scaling with external esrgan command"
    "\x01params\x02"
    "int scale; def=2; min=1; max=4;int tilesize; min=32;max=4000;def=100;int overlap; min=0; max=200; "
    "def=20;int model; min=0; max=10; def=0;pos areaStart;pos areaSize;";

namespace
{
struct Settings
{
    int32_t scale = 0, tileSize = 0, overlap = 0, model = 0;
};

// Without parameters all four values stay 0, and the scale of 0 makes ProcessLine return before it
// divides by the step.
Settings ReadSettings(const FilterParams* p)
{
    Settings s;
    if (!p) return s;
    s.scale = p->GetInt("scale");
    s.tileSize = p->GetInt("tilesize");
    s.overlap = p->GetInt("overlap");
    s.model = p->GetInt("model");
    return s;
}
} // namespace

// T and O are rounded down to multiples of 4 and O is held to half of T, so B is at least half a
// tile and no position lies in more than two tiles per axis. Scale 2 with tile size 100 and
// overlap 20 gives quarter 50, T 200, O 40 and B 160.
ExternalScalerIIC::Geometry ExternalScalerIIC::ComputeGeometry(int32_t s, int32_t tileSize, int32_t overlap)
{
    Geometry g;
    const int32_t quarter = s * tileSize / 4;
    g.T = 4 * quarter;
    g.O = 4 * (std::min(2 * quarter, overlap * s) / 4);
    g.B = g.T - g.O;
    return g;
}

// With B 160 and O 40, position 170 is 10 pixels into tile 1 and so still in the overlap, which
// gives tile 0; position 210 is past it and gives tile 1. Positions before B, negative ones
// included, belong to tile 0, which has no left neighbour.
int32_t ExternalScalerIIC::FirstTile(int32_t p, const Geometry& g)
{
    if (g.B <= 0 || p < g.B) return 0;
    return p / g.B - (p % g.B < g.O ? 1 : 0);
}

ExternalScalerIIC::~ExternalScalerIIC()
{
    FreeRamps();
    LetGoOfGenerator();
}

void ExternalScalerIIC::FreeRamps()
{
    delete[] ramp8;
    delete[] ramp16;
    ramp8 = nullptr;
    ramp16 = nullptr;
    rampLength = 0;
}

void ExternalScalerIIC::LetGoOfGenerator()
{
    if (!generator) return;
    ExternalTileGenerator::Release(generator);
    generator = nullptr;
}

void ExternalScalerIIC::Prepare()
{
    // A value far below any tile row makes the next ProcessLine preload again, whatever an earlier
    // run had queued.
    lastPreloadedRow = -10;
    LetGoOfGenerator();
    generator = ExternalTileGenerator::Acquire(1);

    const Settings s = ReadSettings(host ? host->params : nullptr);
    FreeRamps();
    // O never exceeds this product, so an index into the overlap stays inside the ramps even where
    // ComputeGeometry has shortened it: overlap 21 at scale 2 gives 42 entries for an O of 40.
    const int32_t n = s.overlap * s.scale;
    if (n > 0)
    {
        rampLength = n;
        ramp8 = new uint8_t[size_t(n)];
        ramp16 = new uint16_t[size_t(n)];
        for (int32_t i = 0; i < n; i++)
        {
            // One entry has no span to ramp over: its weight is 0, the tile's own pixel.
            ramp8[i] = n > 1 ? uint8_t(255 * i / (n - 1)) : 0;
            ramp16[i] = n > 1 ? uint16_t(int64_t(65535) * i / (n - 1)) : 0;
        }
    }
    // The tile budget for preloading comes from ten million output pixels: a side of 200 allows
    // 250 tiles, a side of 1600 allows 3, and larger sides still get 1.
    const uint64_t side = uint64_t(std::max(0, s.scale * s.tileSize));
    batchTiles = side > 0 ? int32_t(std::max<uint64_t>(1, 10000000u / (side * side))) : 1;
}

void ExternalScalerIIC::Finish()
{
    FreeRamps();
    LetGoOfGenerator();
}

void ExternalScalerIIC::GetSourceArea(IntRect& rect, int)
{
    const Settings s = ReadSettings(host ? host->params : nullptr);
    const Geometry g = ComputeGeometry(s.scale, s.tileSize, s.overlap);
    ImageAccessor* source = host ? host->GetSource(0, instance) : nullptr;
    const int32_t W = source ? source->GetWidth() : 0, H = source ? source->GetHeight() : 0;
    rect = IntRect(-g.T, -g.T, W + 2 * g.T, H + 2 * g.T);
}

namespace
{
// One tile row into a target: the tile's own pixels up to the next tile's start, then across
// the overlap the tile blended with the next one through the ramp.
void Compose(const ZelImage* tile, int32_t tileRow, const ZelImage* next, int32_t srcStart, int32_t count,
             const ExternalScalerIIC::Geometry& g, int32_t channels, bool wide, const uint8_t* ramp8,
             const uint16_t* ramp16, uint8_t* target)
{
    const int32_t bpp = tile->format.GetBytesPerPixel();
    const int32_t edge = next ? g.B : g.T;
    // With B 160, a start at 40 and 160 pixels to write, 120 are copied and the other 40 blend
    // tile columns 160 to 199 with columns 0 to 39 of the next tile. A start beyond the edge gives
    // 0 here and enters the ramp part way.
    const int32_t L = std::min(count, std::max(0, edge - srcStart));
    const uint8_t* row = tile->Row(tileRow);
    if (L > 0) std::memcpy(target, row + size_t(srcStart) * bpp, size_t(L) * bpp);
    if (!next || L >= count) return;
    const int32_t k0 = srcStart + L;
    const int32_t rest = count - L;
    const uint8_t* base = row + size_t(k0) * bpp;
    const uint8_t* overlay = next->Row(tileRow) + size_t(k0 - edge) * bpp;
    uint8_t* out = target + size_t(L) * bpp;
    if (wide)
        BlendPixels16Weighted(channels, channels, false, reinterpret_cast<const uint16_t*>(base),
                              reinterpret_cast<const uint16_t*>(overlay), reinterpret_cast<uint16_t*>(out), rest,
                              kBlendNormal, ramp16 + (k0 - edge));
    else
        BlendPixels8Weighted(channels, channels, false, base, overlay, out, rest, kBlendNormal, ramp8 + (k0 - edge));
}
} // namespace

void ExternalScalerIIC::ProcessLine(int32_t x, int32_t y, int32_t width, ImageAccessor* dest)
{
    if (!host || !dest || width <= 0) return;
    FilterParams* p = host->params;
    // 1. Settings and geometry.
    const IntPoint start = p ? p->GetPos(p->FindParam("areaStart")) : IntPoint(0, 0);
    const IntPoint size = p ? p->GetPos(p->FindParam("areaSize")) : IntPoint(0, 0);
    const int32_t x0 = start.x, y0 = start.y, w0 = size.x, h0 = size.y;
    const bool saving = host->IsSaving();
    const Settings s = ReadSettings(p);
    const Geometry g = ComputeGeometry(s.scale, s.tileSize, s.overlap);
    ImageAccessor* source = host->GetSource(0, instance);
    if (!generator || !source || s.scale <= 0 || g.B <= 0) return;
    const int32_t T = g.T, O = g.O, B = g.B;

    // 2. The tile row, and whether the row lies in the overlap of two tile rows.
    const int32_t f = FirstTile(y, g);
    const bool twoRow = y >= B && y % B < O;

    // 3. Preload the blocks of tiles the coming rows need, once per new tile row.
    if (f + (twoRow ? 1 : 0) > lastPreloadedRow && w0 > 0)
    {
        // v counts the area's tile columns from one before t to past its right end, and C the tile
        // rows from f on; the surplus is clipped below. An area of 1000 by 1000 at the origin with
        // B 160 and O 40 gives v 9 and C 7.
        const int32_t t = FirstTile(x0, g);
        int32_t v = (x0 + w0) / B - t + 1;
        int32_t G = (x0 + w0) / B * B + O - T;
        do
        {
            G += B;
            v += 1;
        } while (G < x0 + w0 + O);
        int32_t C = (y0 + h0) / B - f - 1;
        G = (y0 + h0) / B * B + O - T;
        do
        {
            G += B;
            C += 1;
        } while (G < y0 + h0 + O);
        int32_t A = std::min(std::max(batchTiles / v, 1), C);
        // A line inside an overlap needs tile rows f and f + 1. With A at 1, lastPreloadedRow
        // would stay at f and the check above would pass again on each line of the overlap.
        if (twoRow && A == 1) A = 2;
        int32_t w = A * v > batchTiles ? batchTiles / A : std::max(3, 6500 * s.scale / T) - 2;
        w = std::max(w, 1);
        // The columns are split into n blocks of E columns. Tiles that no block covers are not
        // lost, as step 5 requests them one by one.
        const int32_t n = v / w + 1;
        const int32_t E = v / n;
        // Tiles that no row of the area asks for (left of column 0, or starting past the area's
        // end) are left out of the blocks: each costs the network its own tile and margins, and
        // none would ever be cut out.
        const int32_t lastColumn = (x0 + w0) / B, lastRow = (y0 + h0) / B;
        const int32_t rows = std::min(A, lastRow - f + 1);
        for (int32_t k = 0; k < n && rows > 0; k++)
        {
            const int32_t columns = std::min(E, v - k * E);
            if (columns <= 0) break;
            const int32_t first = std::max(0, t - 1 + k * E);
            const int32_t last = std::min(lastColumn, t - 1 + k * E + columns - 1);
            if (last < first) continue;
            generator->PreloadTiles(s.scale, first, f, last - first + 1, rows, B, O, s.model, saving, source, this);
        }
        lastPreloadedRow = f + A - 1;
    }

    // 4. The tile columns the span touches.
    const int32_t o = FirstTile(x, g);
    int32_t u = (x + width) / B + 1;
    while (u * B < x + width - O)
        u++;
    if ((u - 1) * B - (x + width) >= O) u--;
    const int32_t n1 = u - o;
    if (n1 <= 0) return;
    // The first n1 slots hold the upper tile row and the next n1 the lower one, so slot i is
    // column i % n1 of row i / n1.
    std::vector<ImageCacheHandle> slots(size_t(twoRow ? 2 * n1 : n1));

    // 5. Wait until every tile is there.
    for (;;)
    {
        size_t filled = 0;
        for (size_t i = 0; i < slots.size(); i++)
        {
            // A filled slot is not asked for again. An empty one is requested on each round, so a
            // tile whose queued job was dropped for other settings is queued anew.
            if (slots[i].IsEmpty() || !slots[i].GetImage())
                slots[i] = generator->RequestTile(s.scale, o + int32_t(i) % n1, f + int32_t(i) / n1, B, O, s.model,
                                                  saving, source, this);
            if (!slots[i].IsEmpty() && slots[i].GetImage()) filled++;
        }
        host->ReportProgress(instance, 0, generator->GetProgress());
        if (filled == slots.size()) break;
        if (aborted) return;
        if (host->IsAborted())
        {
            aborted = true;
            return;
        }
        ZelThread::Sleep(100);
    }

    // 6. Write the row.
    const PixelFormat format = source->GetPixelFormat();
    dest->SetPixelFormat(format);
    uint8_t* buffer = dest->GetWriteBuffer(x, y, width, this);
    if (!buffer) return;
    const int32_t bpp = format.GetBytesPerPixel();
    const bool wide = format.GetBitsPerChannel() > 8;
    const int32_t channels = bpp / (wide ? 2 : 1);
    std::vector<uint8_t> bufA(size_t(bpp) * size_t(T)), bufB(size_t(bpp) * size_t(T));
    const int32_t upperRow = y - f * B;
    for (int32_t c = o; c < u; c++)
    {
        const int32_t j = c - o;
        int32_t srcStart = std::max(0, x - c * B);
        int32_t dstPos = std::max(0, c * B - x);
        // Tile 1 of a row starting at 0 would begin at pixel 160; with O 40 it begins at 200
        // instead, from its own column 40, since tile 0 has written up to 199.
        if (c > 0 && srcStart < O)
        {
            // The left overlap of this tile was blended in by the tile before it.
            dstPos += O - srcStart;
            srcStart = O;
        }
        const int32_t count = std::min(T - srcStart, width - dstPos);
        if (count <= 0) continue;
        const ZelImage* tile = slots[size_t(j)].GetImage();
        const ZelImage* next = c < u - 1 ? slots[size_t(j + 1)].GetImage() : nullptr;
        uint8_t* out = buffer + size_t(dstPos) * bpp;
        if (!twoRow)
        {
            Compose(tile, upperRow, next, srcStart, count, g, channels, wide, ramp8, ramp16, out);
            continue;
        }
        const ZelImage* lower = slots[size_t(n1 + j)].GetImage();
        const ZelImage* lowerNext = c < u - 1 ? slots[size_t(n1 + j + 1)].GetImage() : nullptr;
        Compose(tile, upperRow, next, srcStart, count, g, channels, wide, ramp8, ramp16, bufA.data());
        Compose(lower, upperRow - B, lowerNext, srcStart, count, g, channels, wide, ramp8, ramp16, bufB.data());
        // k is the line inside the overlap, from 0 to O - 1. The upper tile row's opacity falls
        // with it: for O 40 the 8-bit value is 255 at k 0, 191 at k 10 and 6 at k 39.
        const int32_t k = upperRow - B;
        if (wide)
        {
            const int32_t d = int32_t(int64_t(O - k) * 65535 / O);
            BlendPixels16Opacity(channels, channels, false, reinterpret_cast<const uint16_t*>(bufB.data()),
                                 reinterpret_cast<const uint16_t*>(bufA.data()), reinterpret_cast<uint16_t*>(out),
                                 count, kBlendNormal, d);
        }
        else
        {
            const int32_t d = (O - k) * 255 / O;
            BlendPixels8Opacity(channels, channels, false, bufB.data(), bufA.data(), out, count, kBlendNormal, d);
        }
    }
    dest->FlushWriteBuffer(this);
}
