/*
 * Shrinks an image by area averaging: each destination pixel is the weighted mean of the source
 * pixels its footprint covers. Prepare turns the source and destination rectangles into a scale
 * and an origin, which ProcessLine uses to place the footprints. ProcessLine adds one source row
 * at a time into per-pixel sums, using weights where 16384 is a full pixel, and divides by the
 * summed weight at the end. The accumulator is kept between lines and freed in Finish.
 */
#include "libs/gfxlib/downsampler.h"

#include <cassert>
#include <cmath>
#include <cstring>
#include <new>

#include "libs/gfxlib/filterhost.h"
#include "libs/gfxlib/imageaccessor.h"

const char* const DownSampler::kDescription = "\x01id\x02 0xA001"
                                              "\x01name\x02 DownSampler"
                                              "\x01params\x02"
                                              OV_SCALER_AREA_PARAMS;

DownSampler::~DownSampler()
{
    delete[] accumulator;
}

void DownSampler::Init()
{
    accumulator = nullptr;
    accumulatorCapacity = 0;
}

void DownSampler::Finish()
{
    if (accumulatorCapacity != 0)
    {
        delete[] accumulator;
        accumulator = nullptr;
        accumulatorCapacity = 0;
    }
}

void DownSampler::Prepare()
{
    FilterParams* p = host->params;
    double sx = p->GetDouble("sourceX"), sy = p->GetDouble("sourceY");
    double sw = p->GetDouble("sourceWidth"), sh = p->GetDouble("sourceHeight");
    int32_t dx = p->GetInt("destX"), dy = p->GetInt("destY");
    int32_t dw = p->GetInt("destWidth"), dh = p->GetInt("destHeight");
    // A zero destination side has no scale; such a run produces nothing meaningful but
    // must not divide by zero.
    scaleX = dw != 0 ? sw / dw : 0;
    scaleY = dh != 0 ? sh / dh : 0;
    // The origin is the source position of destination column 0, so that dx lands on sx. With
    // sourceX 100, sourceWidth 400, destX 10 and destWidth 200, the scale is 2 and the origin 80,
    // and column 10 maps to 100.
    originX = sx - dx * scaleX;
    originY = sy - dy * scaleY;
}

void DownSampler::GetSourceArea(IntRect& rect, int)
{
    DoubleRect r;
    SourceRectForDest(r, this, rect);
    // Rounding outwards includes source pixels that are only partly covered at the edges.
    rect = r.GetEnclosingIntRect();
}

void DownSampler::ProcessLine(int32_t x, int32_t y, int32_t width, ImageAccessor* dest)
{
    ImageAccessor* src = Source(0);
    if (!src || !dest || width <= 0) return;
    const PixelFormat sf = src->GetPixelFormat();
    const PixelFormat df = dest->GetPixelFormat();
    // The caller hands both sides in 16-bit channels.
    assert(sf.GetBitsPerChannel() == 16 && df.GetBitsPerChannel() == 16);
    // Builds without asserts still stop here, because the loops below read and write uint16_t
    // channels.
    if (sf.GetBitsPerChannel() != 16 || df.GetBitsPerChannel() != 16) return;
    const int n = sf.GetChannelCount();
    const int sbpp = sf.GetBytesPerPixel(), dbpp = df.GetBytesPerPixel();
    const int dn = df.GetChannelCount() < n ? df.GetChannelCount() : n;

    // The accumulator, then the fixed-point left edge of every footprint and the right edge
    // of the last.
    const uint64_t sums = static_cast<uint64_t>(width) * static_cast<uint64_t>(n + 1);
    // Each pixel has n channel sums and one weight sum: width 100 with 3 channels needs 400 slots,
    // plus 101 edges, 501 in all.
    const uint64_t need = sums + static_cast<uint64_t>(width) + 1;
    // The buffer only grows within a run. If allocation fails, the capacity is 0, the row stays
    // unwritten and the next call tries again.
    if (accumulatorCapacity < need)
    {
        delete[] accumulator;
        accumulator = need <= 0xFFFFFFFFu ? new (std::nothrow) uint64_t[need] : nullptr;
        accumulatorCapacity = accumulator ? static_cast<uint32_t>(need) : 0;
        if (!accumulator) return;
    }
    // Only the sums need clearing; every edge is assigned below.
    std::memset(accumulator, 0, sums * sizeof(uint64_t));

    const double x0 = x * scaleX + originX, y0 = y * scaleY + originY;
    const double w = width * scaleX, h = scaleY;
    const double c0d = std::floor(x0), r0d = std::floor(y0);
    const int32_t c0 = static_cast<int32_t>(c0d), r0 = static_cast<int32_t>(r0d);
    // Counts every source column touched: x0 2.5 and w 4 end at 6.5, so columns 2 to 6 give 5.
    const int32_t encWidth = static_cast<int32_t>(std::ceil(x0 + w) - c0d);
    const int32_t k = static_cast<int32_t>(std::ceil(y0 + h) - r0d);
    const double fx = x0 - c0d, fy = y0 - r0d;
    // Footprint edges come from the absolute destination column, never from a running sum,
    // so a pixel's value does not depend on where the part it lies in begins.
    int64_t* edges = reinterpret_cast<int64_t*>(accumulator + sums);
    // Edges are relative to c0 in units of 1/16384 pixel. With scale 1.5, origin 0 and x 1, the
    // first footprint runs from 1.5 to 3, c0 is 1, and the edges are 8192 and 32768.
    const int64_t c0Fixed = static_cast<int64_t>(c0) * 16384;
    for (int32_t j = 0; j <= width; j++)
        edges[j] = static_cast<int64_t>(std::floor(((x + j) * scaleX + originX) * 16384)) - c0Fixed;
    const int64_t start = edges[0];
    // A fractional start would make each pixel straddle two source columns, so the short path also
    // requires fx to be 0.
    const bool oneToOne = scaleX == 1.0 && fx == 0;

    for (int32_t i = 0; i < k && encWidth > 0; i++)
    {
        // The row's share of the footprint height. For y0 2.25 and h 2.5 there are three rows
        // weighing 12288, 16384 and 12288. If a single row covers the footprint, the first case
        // applies, and the final division cancels any excess because all pixels of the row share
        // that weight.
        int64_t e = 16384;
        if (i == 0)
            e = static_cast<int64_t>((1 - fy) * 16384);
        else if (i == k - 1)
            e = static_cast<int64_t>(((y0 + h) - (r0 + k - 1)) * 16384);
        // A row without weight is not requested, which spares producing it upstream.
        if (e != 0)
        {
            IntRect rowRect(c0, r0 + i, encWidth, 1);
            uint8_t** rows = src->GetRows(&rowRect, this);
            if (!rows) return;
            const uint8_t* row = rows[0];
            auto add = [&](uint64_t* acc, int64_t pixel, int64_t weight)
            {
                // Rounded edges can name a column outside the fetched row, and such a column must
                // not be read.
                if (pixel < 0 || pixel >= encWidth || weight == 0) return;
                const uint16_t* v = reinterpret_cast<const uint16_t*>(row + pixel * sbpp);
                for (int ch = 0; ch < n; ch++)
                    acc[ch] += static_cast<uint64_t>((weight * v[ch]) >> 14);
                acc[n] += static_cast<uint64_t>(weight);
            };
            if (oneToOne)
            {
                // One source pixel per destination pixel.
                for (int32_t j = 0; j < width; j++)
                    add(accumulator + static_cast<uint64_t>(j) * (n + 1), (start >> 14) + j, e);
            }
            else
            {
                for (int32_t j = 0; j < width; j++)
                {
                    uint64_t* acc = accumulator + static_cast<uint64_t>(j) * (n + 1);
                    const int64_t p = edges[j], q = edges[j + 1];
                    int64_t first = p >> 14, last = q >> 14;
                    // Partial first pixel, whole pixels between, partial last one. Edges 8192 and
                    // 32768 with e 16384 give column 0 weight 8192 and column 1 weight 16384;
                    // column 2 is skipped since the footprint ends exactly on its border.
                    if (last > first)
                    {
                        add(acc, first, ((16384 - (p & 16383)) * e) >> 14);
                        for (int64_t s = first + 1; s < last; s++)
                            add(acc, s, e);
                        if (q & 16383) add(acc, last, ((q & 16383) * e) >> 14);
                    }
                    else
                    {
                        // A footprint inside one source pixel weighs by its own width.
                        add(acc, first, ((q - p) * e) >> 14);
                    }
                }
            }
        }
        // Checked after each source row, and leaving here means the destination row is not
        // written.
        if (aborted || (host && (aborted = host->IsAborted()))) return;
    }

    uint8_t* out = dest->GetWriteBuffer(x, y, width, this);
    if (!out) return;
    for (int32_t j = 0; j < width; j++)
    {
        const uint64_t* acc = accumulator + static_cast<uint64_t>(j) * (n + 1);
        uint16_t* o = reinterpret_cast<uint16_t*>(out + static_cast<int64_t>(j) * dbpp);
        // Multiplying by about 16384 undoes the shift made while summing. The small excess lifts
        // values that truncation left just under a whole number: two halves of 40000 sum to 40000
        // with weight 16384, giving about 40000.6, stored as 40000.
        for (int ch = 0; ch < dn; ch++)
        {
            // A pixel whose every covering row was skipped has no weight: it is written 0.
            double v = acc[n] ? 16384.24 / static_cast<double>(acc[n]) * static_cast<double>(acc[ch]) : 0;
            o[ch] = static_cast<uint16_t>(v >= 65535 ? 65535 : static_cast<int32_t>(v));
        }
    }
    dest->FlushWriteBuffer(this);
}
