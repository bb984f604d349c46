/*
 * Resamples 16-bit images with a separable four-tap cubic kernel in fixed point. Prepare turns the
 * job's rectangles into a scale and origin per axis and must run before any line is made.
 * ProcessLine then builds one destination row: it reuses or rebuilds the column tables, fetches up
 * to four source rows at once, accumulates the weighted samples in sums, and rounds them into the
 * destination's write buffer. The tables and sums are members, so one instance can serve only one
 * thread at a time.
 */
#include "libs/gfxlib/neuralenlargestandin.h"

#include <cmath>

#include "libs/gfxlib/filterhost.h"
#include "libs/gfxlib/filterparams.h"
#include "libs/gfxlib/imageaccessor.h"

// A hex escape takes in every hex digit that follows it, so the space after \x02 keeps the 0 of
// the id and the A of the name out of the escape.
const char* const NeuralEnlargeStandIn::kDirectDescription =
    "\x01id\x02 0xA007\x01name\x02 Adaptive Scaling" "\x01params\x02" OV_SCALER_AREA_PARAMS;
const char* const NeuralEnlargeStandIn::kServiceDescription =
    "\x01id\x02 0xA010\x01name\x02 Adaptive Scaling" "\x01params\x02" OV_SCALER_AREA_PARAMS;

namespace
{
// Catmull-Rom weights for the four taps around a position t in [0, 1), in 1/4096; the four
// always sum to 4096, so flat areas stay exactly flat.
void CubicWeights(double t, int32_t* w)
{
    // At t = 0 the weights are 0, 4096, 0, 0, which copies the sample; at t = 0.5 they are -256,
    // 2304, 2304, -256.
    const double t2 = t * t, t3 = t2 * t;
    const double a = (-t3 + 2 * t2 - t) / 2;
    const double b = (3 * t3 - 5 * t2 + 2) / 2;
    const double c = (-3 * t3 + 4 * t2 + t) / 2;
    w[0] = static_cast<int32_t>(std::lround(a * 4096));
    w[1] = static_cast<int32_t>(std::lround(b * 4096));
    w[2] = static_cast<int32_t>(std::lround(c * 4096));
    // Taken as the remainder rather than rounded by itself, so rounding errors in the other three
    // cannot change the sum.
    w[3] = 4096 - w[0] - w[1] - w[2];
}

int32_t Clamp(int32_t v, int32_t lo, int32_t hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}
} // namespace

void NeuralEnlargeStandIn::Prepare()
{
    FilterParams* p = host->params;
    const double sx = p->GetDouble("sourceX"), sy = p->GetDouble("sourceY");
    const double sw = p->GetDouble("sourceWidth"), sh = p->GetDouble("sourceHeight");
    const int32_t dx = p->GetInt("destX"), dy = p->GetInt("destY");
    const int32_t dw = p->GetInt("destWidth"), dh = p->GetInt("destHeight");
    valid = dw > 0 && dh > 0 && sw > 0 && sh > 0;
    scaleX = valid ? sw / dw : 0;
    scaleY = valid ? sh / dh : 0;
    // Chosen so that destination edge destX maps to sourceX. With sourceX 0, destX 10 and a scale
    // of 0.5, originX is -5.
    originX = sx - dx * scaleX;
    originY = sy - dy * scaleY;
    firstColumn = static_cast<int32_t>(std::floor(sx));
    // Inclusive bound: a source from 2.5 with width 4 covers columns 2 to 6.
    lastColumn = static_cast<int32_t>(std::ceil(sx + sw)) - 1;
    firstRow = static_cast<int32_t>(std::floor(sy));
    lastRow = static_cast<int32_t>(std::ceil(sy + sh)) - 1;
    if (lastColumn < firstColumn || lastRow < firstRow) valid = false;
    tableWidth = 0; // the column tables belong to the previous area
}

void NeuralEnlargeStandIn::Finish()
{
    // Without this reset, a later line with the same span would index the emptied tables.
    tableWidth = 0;
    columns.clear();
    weights.clear();
    sums.clear();
    columns.shrink_to_fit();
    weights.shrink_to_fit();
    sums.shrink_to_fit();
}

void NeuralEnlargeStandIn::GetSourceArea(IntRect& rect, int)
{
    DoubleRect r;
    SourceRectForDest(r, this, rect);
    rect = r.GetEnclosingIntRect();
    // Taps run from one before the base sample to two after it, and the half-pixel shift can put
    // the base one before the area, so two extra pixels are needed on either side.
    rect.Inflate(2, 2, 2, 2);
}

void NeuralEnlargeStandIn::ProcessLine(int32_t x, int32_t y, int32_t width, ImageAccessor* dest)
{
    ImageAccessor* src = Source(0);
    if (!valid || !src || !dest || width <= 0) return;
    const PixelFormat sf = src->GetPixelFormat();
    const PixelFormat df = dest->GetPixelFormat();
    // Samples are accessed as uint16_t below; any other depth leaves the row unwritten.
    if (sf.GetBitsPerChannel() != 16 || df.GetBitsPerChannel() != 16) return;
    const int n = sf.GetChannelCount();
    const int dn = df.GetChannelCount() < n ? df.GetChannelCount() : n;
    const int sbpp = sf.GetBytesPerPixel(), dbpp = df.GetBytesPerPixel();

    // Columns and their weights depend on the span alone, which stays the same down a part.
    if (x != tableX || width != tableWidth)
    {
        columns.resize(static_cast<size_t>(width) * 4);
        weights.resize(static_cast<size_t>(width) * 4);
        // The bounds start reversed, so the first clamped tap already pulls both into place.
        tableLeft = lastColumn;
        tableRight = firstColumn;
        for (int32_t j = 0; j < width; j++)
        {
            // Maps pixel centres. With scale 0.5 and originX -5, column 10 gives u = -0.25, so
            // base is -1 and t is 0.75; the taps -2, -1, 0, 1 clamp to 0, 0, 0, 1 when firstColumn
            // is 0.
            const double u = originX + (x + j + 0.5) * scaleX - 0.5;
            const double base = std::floor(u);
            CubicWeights(u - base, &weights[static_cast<size_t>(j) * 4]);
            for (int k = 0; k < 4; k++)
            {
                const int32_t c = Clamp(static_cast<int32_t>(base) - 1 + k, firstColumn, lastColumn);
                columns[static_cast<size_t>(j) * 4 + static_cast<size_t>(k)] = c;
                tableLeft = c < tableLeft ? c : tableLeft;
                tableRight = c > tableRight ? c : tableRight;
            }
        }
        tableX = x;
        tableWidth = width;
    }
    const int32_t left = tableLeft, right = tableRight;
    const double v = originY + (y + 0.5) * scaleY - 0.5;
    const double vBase = std::floor(v);
    int32_t rowWeights[4];
    CubicWeights(v - vBase, rowWeights);

    // Needs 64 bits: a full-scale sample times both 4096 weights reaches about 2^40. Cleared for
    // each line because the rows are added up.
    sums.assign(static_cast<size_t>(width) * static_cast<size_t>(n), 0);
    // The four rows in one request: the reader's window then slides down the source, and a
    // row shared by consecutive destination rows is produced upstream once, not once a tap.
    const int32_t top = Clamp(static_cast<int32_t>(vBase) - 1, firstRow, lastRow);
    const int32_t bottom = Clamp(static_cast<int32_t>(vBase) + 2, firstRow, lastRow);
    IntRect window(left, top, right - left + 1, bottom - top + 1);
    uint8_t** rows = src->GetRows(&window, this);
    if (!rows) return;
    for (int k = 0; k < 4; k++)
    {
        // Clamped like top and bottom, so r - top stays inside the fetched rows; at an edge one
        // row serves several taps.
        const int32_t r = Clamp(static_cast<int32_t>(vBase) - 1 + k, firstRow, lastRow);
        const uint8_t* row = rows[r - top];
        for (int32_t j = 0; j < width; j++)
        {
            int64_t* acc = &sums[static_cast<size_t>(j) * static_cast<size_t>(n)];
            const int32_t* w = &weights[static_cast<size_t>(j) * 4];
            const int32_t* c = &columns[static_cast<size_t>(j) * 4];
            for (int ch = 0; ch < n; ch++)
            {
                int64_t h = 0;
                for (int t = 0; t < 4; t++)
                    h += static_cast<int64_t>(w[t]) *
                         reinterpret_cast<const uint16_t*>(row + static_cast<int64_t>(c[t] - left) * sbpp)[ch];
                acc[ch] += h * rowWeights[k];
            }
        }
    }
    // Tested before a write buffer is requested, so an aborted line leaves no pending write to
    // flush.
    if (aborted || (host && (aborted = host->IsAborted()))) return;

    uint8_t* out = dest->GetWriteBuffer(x, y, width, this);
    if (!out) return;
    for (int32_t j = 0; j < width; j++)
    {
        uint16_t* o = reinterpret_cast<uint16_t*>(out + static_cast<int64_t>(j) * dbpp);
        const int64_t* acc = &sums[static_cast<size_t>(j) * static_cast<size_t>(n)];
        for (int ch = 0; ch < dn; ch++)
        {
            // Two 12-bit weights leave 24 fraction bits, and adding 2^23 rounds to nearest. The
            // negative outer weights can overshoot: samples 0, 65535, 65535, 0 at t = 0.5 give
            // about 73727, hence the limits.
            const int64_t value = (acc[ch] + (int64_t{1} << 23)) >> 24;
            o[ch] = static_cast<uint16_t>(value < 0 ? 0 : value > 65535 ? 65535 : value);
        }
    }
    dest->FlushWriteBuffer(this);
}
