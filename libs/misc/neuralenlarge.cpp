/*
 * Enlarges 16-bit images line by line, using a small neural network for the luminance and cubic
 * interpolation for the rest. Prepare derives the scale, the network factors and the cache
 * layouts; ProcessLine depends on them and on the caches made in Init. For a destination line,
 * ProcessLine works backwards from the doubled grid to the source lines it needs, then fills
 * forwards: source lines, an intermediate grid when an axis is quadrupled, and the final grid. The
 * four line caches carry rows over to later lines, so the network runs just for grid lines that
 * are not yet cached. The last step resamples grid luminance and source chroma and converts back
 * to the destination's channels.
 */
#include "libs/misc/neuralenlarge.h"

#include <cmath>
#include <cstring>

#include "libs/gfxlib/filterhost.h"
#include "libs/gfxlib/filterparams.h"
#include "libs/gfxlib/imageaccessor.h"
#include "libs/gfxlib/neuralstages.h"
#include "libs/misc/neuralwindow.h"
#include "libs/misc/sigmoidlut.h"

namespace nw = neuralwindow;

// The parameter names here must match the ones Prepare reads, such as sourceX and destWidth. The
// space after \x02 matters in front of 0xA007 and Adaptive: a hex escape swallows as many hex
// digits as follow it, so the 0 or the A would become part of the escape.
const char* const NeuralEnlarge::kDescription =
    "\x01id\x02 0xA007\x01name\x02 Adaptive Scaling\x01params\x02"
    "opt Type; items=CPU Only|CPU+GPU; def=0;"
    "int OptimalParallelism; def=1024; min=0; max=1073741824;"
    "int MinimalParallelism; def=16; min=0; max=1073741824;"
    "int ChunkSize; def=512; min=0; max=1073741824;"
    "double sourceX; min=0; max=-1; double sourceY; min=0; max=-1; "
    "double sourceWidth; min=0; max=-1; double sourceHeight; min=0; max=-1; "
    "int destX; min=0; max=-1; int destY; min=0; max=-1; "
    "int destWidth; min=0; max=-1; int destHeight; min=0; max=-1;";

namespace
{
// Eight lanes are four mirrored windows times two for their transposes. LaneLayers and laneOut use
// a literal 8, so they must change together with this.
constexpr int kLanes = 8;

// A plain cast would truncate towards zero: -0.25 must give -1, not 0, or the taps left of the
// image origin would be off by one. The value has to fit an int32_t.
int32_t FloorInt(double v)
{
    return static_cast<int32_t>(std::floor(v));
}

// Lagrange cubic kernel.
double Kernel(double t)
{
    const double a = std::fabs(t);
    if (a < 1) return 0.5 * a * a * a - t * t - 0.5 * a + 1;
    if (a < 2) return -a * a * a / 6 + t * t - 11 * a / 6 + 1;
    return 0;
}

// Weights of the taps floor(p) - 1 .. floor(p) + 2 for f = floor(p) - p: the float weights
// carry the 0..65535 scale of one axis (255.999), the integer ones sum to exactly 16384.
void FloatWeights(double f, float* w)
{
    // The last weight is the remainder, so rounding cannot change the total and flat areas keep
    // their level. Both axes together scale by 255.999 * 255.999 = 65535.49, which takes a
    // luminance of 1.0 to 65535 once ClampSample truncates it.
    double sum = 0;
    for (int i = 0; i < 3; i++)
    {
        w[i] = static_cast<float>(Kernel(f - 1 + i) * 255.999);
        sum += w[i];
    }
    w[3] = static_cast<float>(255.999 - sum);
}

// Fixed-point weights with 14 fractional bits. Halfway between two pixels (f = -0.5) they are
// -1024, 9216, 9216 and -1024, which sum to 16384; the outer taps are negative, so results can
// overshoot the range of the samples.
void IntWeights(double f, int32_t* w)
{
    int32_t sum = 0;
    for (int i = 0; i < 3; i++)
    {
        w[i] = static_cast<int32_t>(Kernel(f - 1 + i) * 16384);
        sum += w[i];
    }
    w[3] = 16384 - sum;
}

// Drops the fraction instead of rounding, then limits the value to 0..65535; the float weights are
// scaled with this truncation in mind.
uint16_t ClampSample(double v)
{
    const double t = std::trunc(v);
    return static_cast<uint16_t>(t < 0 ? 0 : t > 65535 ? 65535 : t);
}

uint16_t ClampSample(int32_t v)
{
    return static_cast<uint16_t>(v < 0 ? 0 : v > 65535 ? 65535 : v);
}

// Widens a rectangle so that all four edges are even: whole 2 x 2 blocks are produced.
void EvenEdges(IntRect& r)
{
    // The low bit is 1 for odd negative coordinates too, so this also works left of and above the
    // origin. For x = 5 and width 4 the edges 5 and 9 become 4 and 10.
    const int32_t right = r.x + r.width, bottom = r.y + r.height;
    r.Inflate(r.x & 1, r.y & 1, right & 1, bottom & 1);
}

// Models whose first three channels are split into luminance and two colour differences. For the
// others, Lab included, channel 0 serves as the luminance and the rest are resampled as they are.
bool IsColour(ColourModel m)
{
    return m == ColourModelRgb || m == ColourModelBgr || m == ColourModelRgbAlpha || m == ColourModelCmyk;
}

bool IsFiniteArea(double v)
{
    return std::isfinite(v);
}
} // namespace

// The caches are owned here and are still null if Init did not run.
NeuralEnlarge::~NeuralEnlarge()
{
    for (CustomScanLineCache* c : {lumCache, chromaCache, interCache, gridCache})
        if (c)
        {
            c->Clear();
            delete c;
        }
}

// Must run before Prepare, which uses the four caches without a null check. They start without a
// size; Prepare sets the pixel sizes and line counts.
void NeuralEnlarge::Init()
{
    lumCache = new CustomScanLineCache(0, 0);
    chromaCache = new CustomScanLineCache(0, 0);
    interCache = new CustomScanLineCache(0, 0);
    gridCache = new CustomScanLineCache(0, 0);
    sourceMargin = IntRect(-1, -1, 4, 4);
    gridMargin = IntRect(-1, -1, 4, 4);
}

// Once an abort has been seen it is remembered in aborted, and the host is not asked again.
// ProcessLine relies on that when it tests the flag directly after filling the source lines.
bool NeuralEnlarge::IsAborted()
{
    if (!aborted && host && host->IsAborted()) aborted = true;
    return aborted;
}

// Maps a destination rectangle to the source pixels needed for it. The limit of 1e9 keeps the
// casts in range, and even the difference of two such edges plus 21 fits an int32_t.
void NeuralEnlarge::GetSourceArea(IntRect& rect, int)
{
    sourceMargin = IntRect(-1, -1, 4, 4);
    gridMargin = IntRect(-1, -1, 4, 4);
    DoubleRect r;
    SourceRectForDest(r, this, rect);
    // An area without a usable side maps to nothing (and no integer arithmetic on it).
    for (double v : {r.x, r.y, r.x + r.width, r.y + r.height})
        if (!std::isfinite(v) || std::fabs(v) > 1e9)
        {
            rect = IntRect(0, 0, 0, 0);
            return;
        }
    const int32_t fx = FloorInt(r.x), fy = FloorInt(r.y);
    // The margin, 9 pixels before and 12 after, covers the 3-pixel reach of both network passes,
    // the cubic taps and the widening to even edges. A source span from 10.4 to 15.4 becomes x = 1
    // and width 16 - 10 + 21 = 27, ending at 28.
    rect = IntRect(fx - 9, fy - 9, static_cast<int32_t>(std::ceil(r.x + r.width)) - fx + 21,
                   static_cast<int32_t>(std::ceil(r.y + r.height)) - fy + 21);
}

void NeuralEnlarge::Prepare()
{
    GfxScalerFilter::Prepare();
    network.reset(DeserializeNetwork(reinterpret_cast<const int32_t*>(kBuiltinNetworkBlob), nullptr));

    FilterParams* p = host ? host->params : nullptr;
    const double sx = p ? p->GetDouble("sourceX") : 0, sy = p ? p->GetDouble("sourceY") : 0;
    const double sw = p ? p->GetDouble("sourceWidth") : 0, sh = p ? p->GetDouble("sourceHeight") : 0;
    const double dx = p ? p->GetInt("destX") : 0, dy = p ? p->GetInt("destY") : 0;
    const double dw = p ? p->GetInt("destWidth") : 0, dh = p ? p->GetInt("destHeight") : 0;
    // A side that is zero, negative or not a number has no scale: nothing is written.
    valid = network && sw > 0 && sh > 0 && dw > 0 && dh > 0 && IsFiniteArea(sx) && IsFiniteArea(sy) &&
            IsFiniteArea(sw) && IsFiniteArea(sh);
    if (valid)
    {
        // Steps are source pixels per destination pixel, and the origins line up pixel centres,
        // not corners. Enlarging 100 columns to 200 from 0 gives step 0.5 and origin -0.25, so
        // destination columns 0 and 1 fall at -0.25 and 0.25, evenly around source column 0.
        stepX = sw / dw;
        stepY = sh / dh;
        originX = sx + (stepX - 1) / 2 - dx * stepX;
        originY = sy + (stepY - 1) / 2 - dy * stepY;
        // Compared as doubles: a huge ratio is still "more than 3".
        const double ux = std::floor(dw / sw + 0.5);
        const double uy = std::floor(dh / sh + 0.5);
        // The ratio is rounded first: from 1.5 up to just below 3.5 the axis is doubled once, from
        // 3.5 on twice. The cubic resampling covers what remains, such as a further factor of 2 at
        // a ratio of 8, or the reduction from 4 to 3.5.
        factorX = !networkEnabled ? 1 : ux > 3 ? 4 : ux >= 2 ? 2 : 1;
        factorY = !networkEnabled ? 1 : uy > 3 ? 4 : uy >= 2 ? 2 : 1;
        const int ex = factorX == 4 ? 2 : factorX == 2 ? 1 : 0;
        const int ey = factorY == 4 ? 2 : factorY == 2 ? 1 : 0;
        // The number of passes follows the axis with the larger factor. Each pass that runs
        // therefore doubles at least one axis, which the last branch of RunPass depends on.
        levels = ex > ey ? ex : ey;
        // The same mapping as above, measured in pixels of the enlarged grid. At three times the
        // size the factor is 2, so a destination pixel advances 2/3 of a grid pixel.
        gridStepX = stepX * factorX;
        gridStepY = stepY * factorY;
        gridOriginX = sx * factorX + (gridStepX - 1) / 2 - dx * gridStepX;
        gridOriginY = sy * factorY + (gridStepY - 1) / 2 - dy * gridStepY;
        firstColumn = FloorInt(sx);
        // Inclusive bounds that take in partly covered pixels: sourceX 2.5 with width 4 gives
        // columns 2 to 6.
        lastColumn = static_cast<int32_t>(std::ceil(sx + sw)) - 1;
        firstRow = FloorInt(sy);
        lastRow = static_cast<int32_t>(std::ceil(sy + sh)) - 1;
    }
    // The column table and the cached lines depend on the geometry and the picture of the previous
    // run, so neither may survive into this one.
    tableBuilt = false;
    for (CustomScanLineCache* c : {lumCache, chromaCache, interCache, gridCache})
        c->Clear();
    ImageAccessor* src = Source(0);
    channels = src ? src->GetPixelFormat().GetChannelCount() : 0;
    colourModel = format.GetColourModel();
    // Luminance is kept as double in these three caches, while chromaCache holds the remaining
    // channels interleaved as 16-bit samples.
    lumCache->SetPixelSize(8);
    interCache->SetPixelSize(8);
    gridCache->SetPixelSize(8);
    if (channels != 1) chromaCache->SetPixelSize(2 * (channels - 1));
    lumCache->SetLineCount(24);
    chromaCache->SetLineCount(24);
    interCache->SetLineCount(12);
    gridCache->SetLineCount(4);
    // The line code reads and writes samples as uint16_t, so other depths are turned off here and
    // ProcessLine returns without writing.
    if (src && src->GetPixelFormat().GetBitsPerChannel() != 16) valid = false;
    if (channels < 1) valid = false;
    laneIn.assign(static_cast<size_t>(nw::kCount) * kLanes, 0.0);
    laneA.assign(static_cast<size_t>(64) * kLanes, 0.0);
    laneB.assign(static_cast<size_t>(64) * kLanes, 0.0);
    if (network)
        for (int32_t s : network->layerSizes)
            if (s > 64)
            {
                laneA.assign(static_cast<size_t>(s) * kLanes, 0.0);
                laneB.assign(static_cast<size_t>(s) * kLanes, 0.0);
            }
}

// Empties the caches but keeps the objects, since Prepare can set them up again without another
// Init.
void NeuralEnlarge::Finish()
{
    for (CustomScanLineCache* c : {lumCache, chromaCache, interCache, gridCache})
        c->Clear();
}

// Fills the queued luminance lines and, in the same sweep, the chroma lines at the same position.
// The chroma cache's own job list is not used; the two caches stay in step because ProcessLine
// asks both for the same rectangle.
void NeuralEnlarge::FillSourceLines(CustomScanLineCache::FillJob** jobs, int32_t count, ImageAccessor* src)
{
    const int32_t extras = channels - 1;
    const int colourCount = format.GetColourChannelCount();
    // A pixel may be wider than its channels (padded RGB): step by the pixel's bytes.
    const int pixelWords = src->GetPixelFormat().GetBytesPerPixel() / 2;
    for (int32_t i = 0; i < count; i++)
    {
        if (IsAborted()) return;
        const CustomScanLineCache::FillJob& job = *jobs[i];
        // Samples beyond the area's source rectangle repeat its edge: in a graph the buffer
        // around that rectangle is margin, not image, and holds whatever was there before.
        const int32_t y = job.y < firstRow ? firstRow : job.y > lastRow ? lastRow : job.y;
        int32_t left = job.x < firstColumn ? firstColumn : job.x;
        int32_t right = job.x + job.width - 1 > lastColumn ? lastColumn : job.x + job.width - 1;
        // A job wholly outside the rectangle is reduced to the nearest edge column. With columns 0
        // to 99, a job starting at 102 has left = 102 and right = 99, and both become 99; a job
        // ending at -3 gets column 0 for both.
        if (left > lastColumn) left = right = lastColumn;
        if (right < firstColumn) left = right = firstColumn;
        IntRect row(left, y, right - left + 1, 1);
        uint8_t** rows = src->GetRows(&row, this);
        if (!rows) continue;
        const uint16_t* segment = reinterpret_cast<const uint16_t*>(rows[0]);
        double* lum = reinterpret_cast<double*>(job.buffer);
        uint16_t* chroma =
            channels > 1 ? reinterpret_cast<uint16_t*>(chromaCache->GetLine(job.x, job.y, job.width)) : nullptr;
        for (int32_t c = 0; c < job.width; c++)
        {
            // Columns left or right of the fetched segment take its end pixel, which repeats the
            // image edge into the windows and the cubic taps.
            int32_t column = job.x + c;
            column = column < left ? left : column > right ? right : column;
            const uint16_t* in = segment + static_cast<int64_t>(column - left) * pixelWords;
            if (channels == 1)
            {
                lum[c] = in[0] / 65535.0;
                continue;
            }
            int first = colourCount;
            uint16_t* out = chroma ? chroma + static_cast<int64_t>(c) * extras : nullptr;
            if (IsColour(colourModel))
            {
                // For these two models channel 0 is taken as red, for the other colour models
                // channel 2. ProcessLine makes the same choice when it writes, and the two must
                // agree or red and blue would be swapped.
                const bool redFirst = colourModel == ColourModelBgr || colourModel == ColourModelCmyk;
                uint32_t s0 = in[0], s1 = in[1], s2 = in[2];
                if (colourModel == ColourModelCmyk)
                {
                    // Inverted ink values serve as red, green and blue. The fourth channel is
                    // copied unchanged as an extra, which is why first is 3.
                    s0 ^= 0xFFFF;
                    s1 ^= 0xFFFF;
                    s2 ^= 0xFFFF;
                    first = 3;
                }
                const double r = redFirst ? s0 : s2, g = s1, b = redFirst ? s2 : s0;
                lum[c] = (0.299 * r + 0.587 * g + 0.114 * b) / 65535;
                if (out)
                {
                    *out++ = ClampSample(-0.16874 * r - 0.33126 * g + 0.5 * b + 32767.5);
                    *out++ = ClampSample(0.5 * r - 0.41896 * g - 0.08131 * b + 32767.5);
                }
            }
            else
            {
                // Only channel 0 goes through the network; the two colour channels of Lab are
                // stored with the extras.
                if (colourModel == ColourModelLab) first = 1;
                lum[c] = in[0] / 65535.0;
            }
            if (out)
                for (int k = first; k < channels; k++)
                    *out++ = in[k];
        }
    }
}

namespace
{
// Four doubles in 32 bytes, and below four 32-bit integers in 16: the lane counts must be equal
// for __builtin_convertvector.
typedef double Lanes4 __attribute__((vector_size(32)));

typedef int32_t Index4 __attribute__((vector_size(16)));

// The sigmoid of four lanes, with exactly the arithmetic of SigmoidLookup, all four at once;
// only the two table reads are made lane by lane.
inline void LaneSigmoid(Lanes4 x, const SigmoidTableView& t, double* out)
{
    const Lanes4 zero = {0, 0, 0, 0};
    const Lanes4 one = {1, 1, 1, 1};
    // The table covers non-negative arguments only; negative ones use sigmoid(-x) = 1 -
    // sigmoid(x). If count were 1000 and range 10, x = -2.5037 would give p = 250.37: entry 250
    // weighs 0.63, entry 251 weighs 0.37, and the result is subtracted from 1.
    const Lanes4 a = x < zero ? -x : x;
    const Lanes4 count = {static_cast<double>(t.count), static_cast<double>(t.count), static_cast<double>(t.count),
                          static_cast<double>(t.count)};
    const Lanes4 range = {t.range, t.range, t.range, t.range};
    const auto beyond = a >= range;
    // Lanes at or beyond the range read entry 0 and are replaced by 1 below.
    const Lanes4 p = beyond ? zero : count * a / range;
    const Index4 i = __builtin_convertvector(p, Index4);
    const Lanes4 f = p - __builtin_convertvector(i, Lanes4);
    const Lanes4 lo = {t.table[i[0]], t.table[i[1]], t.table[i[2]], t.table[i[3]]};
    const Lanes4 hi = {t.table[i[0] + 1], t.table[i[1] + 1], t.table[i[2] + 1], t.table[i[3] + 1]};
    Lanes4 v = f * hi + (one - f) * lo;
    // This has to come before the mirroring below, so that a large negative x ends at 1 - 1 = 0.
    v = beyond ? one : v;
    v = x < zero ? one - v : v;
    std::memcpy(out, &v, sizeof v);
}

// All layers for eight windows side by side (input k of lane l at in[k * 8 + l]). Each lane
// is one window and a unit's sum runs over its inputs in increasing order from the bias, as
// in NeuralNetwork::Run, so every lane gives exactly what Run would; the lanes, and four
// units summed side by side, only keep the processor's adders busy. Built for AVX2 where the
// processor has it (multiply and add stay separate instructions, so the rounding is the same).
__attribute__((target_clones("avx2", "default"))) void LaneLayers(const NeuralNetwork& net, const double* in,
                                                                     double* bufA, double* bufB, double* result)
{
    const SigmoidTableView table = GetSigmoidTable();
    // Layers write alternately to the two buffers, each reading what the one before it wrote. The
    // caller's input must therefore be neither bufA nor bufB.
    double* out = bufA;
    for (int32_t l = 1; l < net.layerCount; l++)
    {
        const int32_t inputs = net.layerSizes[l - 1];
        const int32_t units = net.layerSizes[l];
        const double* w = net.weights[l].data();
        const double* b = net.biases[l].data();
        int32_t j = 0;
        for (; j + 4 <= units; j += 4)
        {
            const double* w0 = w + static_cast<size_t>(j) * inputs;
            const double* w1 = w0 + inputs;
            const double* w2 = w1 + inputs;
            const double* w3 = w2 + inputs;
            // Two vectors per unit: s[2 * u] sums lanes 0 to 3 of unit j + u, s[2 * u + 1] lanes 4
            // to 7.
            Lanes4 s[8];
            for (int u = 0; u < 4; u++)
            {
                const Lanes4 bias = {b[j + u], b[j + u], b[j + u], b[j + u]};
                s[2 * u] = bias;
                s[2 * u + 1] = bias;
            }
            const double* a = in;
            for (int32_t k = 0; k < inputs; k++, a += 8)
            {
                Lanes4 a0, a1;
                // Copied with memcpy because the vector buffers are not guaranteed to have the
                // 32-byte alignment that a direct load of Lanes4 assumes.
                std::memcpy(&a0, a, sizeof a0);
                std::memcpy(&a1, a + 4, sizeof a1);
                const Lanes4 k0 = {w0[k], w0[k], w0[k], w0[k]};
                const Lanes4 k1 = {w1[k], w1[k], w1[k], w1[k]};
                const Lanes4 k2 = {w2[k], w2[k], w2[k], w2[k]};
                const Lanes4 k3 = {w3[k], w3[k], w3[k], w3[k]};
                s[0] += a0 * k0;
                s[1] += a1 * k0;
                s[2] += a0 * k1;
                s[3] += a1 * k1;
                s[4] += a0 * k2;
                s[5] += a1 * k2;
                s[6] += a0 * k3;
                s[7] += a1 * k3;
            }
            for (int u = 0; u < 4; u++)
            {
                double* o = out + static_cast<size_t>(j + u) * 8;
                LaneSigmoid(s[2 * u], table, o);
                LaneSigmoid(s[2 * u + 1], table, o + 4);
            }
        }
        // The units left over from the groups of four: of 10 units, 8 and 9 are done here one at a
        // time.
        for (; j < units; j++)
        {
            const double* wj = w + static_cast<size_t>(j) * inputs;
            Lanes4 s0 = {b[j], b[j], b[j], b[j]};
            Lanes4 s1 = s0;
            const double* a = in;
            for (int32_t k = 0; k < inputs; k++, a += 8)
            {
                Lanes4 a0, a1;
                std::memcpy(&a0, a, sizeof a0);
                std::memcpy(&a1, a + 4, sizeof a1);
                const Lanes4 wk = {wj[k], wj[k], wj[k], wj[k]};
                s0 += a0 * wk;
                s1 += a1 * wk;
            }
            double* o = out + static_cast<size_t>(j) * 8;
            LaneSigmoid(s0, table, o);
            LaneSigmoid(s1, table, o + 4);
        }
        in = out;
        out = out == bufA ? bufB : bufA;
    }
    // Only unit 0 of the last layer is returned, one value for each of the eight lanes.
    std::memcpy(result, in, sizeof(double) * 8);
}
} // namespace

// The argument only feeds the counter; eight lanes are computed whatever its value.
void NeuralEnlarge::RunLanes(int lanes)
{
    // Unused lanes hold the previous windows' values: harmless, their results are not read.
    LaneLayers(*network, laneIn.data(), laneA.data(), laneB.data(), laneOut);
    networkRuns += lanes;
}

// The network predicts a single corner, the top-left one. The other three come from mirroring the
// window so that the wanted corner lands there, which gives the order top-left, top-right,
// bottom-right, bottom-left.
void NeuralEnlarge::EvaluateWindow(int pass, const double* window, double* values)
{
    double w[nw::kCount];
    std::memcpy(w, window, sizeof w);
    nw::Scale s;
    // When Measure returns false the network is skipped, and the four sub-pixels simply repeat the
    // centre pixel.
    if (!nw::Measure(w, s))
    {
        for (int k = 0; k < 4; k++)
            values[k] = w[nw::kCentre];
        return;
    }
    nw::Normalise(w, s);
    // The sigmoid outputs lie in 0..1, so two of them less 1 form a correction between -1 and 1
    // relative to the centre. Outputs 0.5 and 0.5 leave the centre as it is; 0.6 and 0.7 add 0.3.
    const double c = w[nw::kCentre] - 1;
    // Lane 2k: orientation k (0 as is, 1 mirrored left-right, 2 both ways, 3 top-bottom);
    // lane 2k + 1: its transpose (pass 0 only).
    const int perWindow = pass == 0 ? 2 : 1;
    for (int k = 0; k < 4; k++)
    {
        const bool flipX = k == 1 || k == 2, flipY = k == 2 || k == 3;
        for (int r = 0; r < nw::kSide; r++)
            for (int col = 0; col < nw::kSide; col++)
            {
                const int sr = flipY ? nw::kSide - 1 - r : r, sc = flipX ? nw::kSide - 1 - col : col;
                const double v = w[sr * nw::kSide + sc];
                laneIn[static_cast<size_t>(r * nw::kSide + col) * kLanes + k * perWindow] = v;
                // Transposing leaves the top-left corner in place, so this lane predicts the same
                // sub-pixel and its output can be added to that of lane 2k.
                if (perWindow == 2) laneIn[static_cast<size_t>(col * nw::kSide + r) * kLanes + k * 2 + 1] = v;
            }
    }
    RunLanes(4 * perWindow);
    for (int k = 0; k < 4; k++)
    {
        // Pass 1 has one output per corner and counts it twice, which keeps the same correction
        // range with half the evaluations.
        const double d = pass == 0 ? laneOut[2 * k] + laneOut[2 * k + 1] + c : 2 * laneOut[k] + c;
        const double v = s.Undo(d);
        values[k] = v < 0 ? 0 : v > 1 ? 1 : v;
    }
}

bool NeuralEnlarge::RunPass(int pass, CustomScanLineCache::FillJob** jobs, int32_t jobCount, uint8_t** outRows,
                            const IntRect& outRect, uint8_t** inRows, const IntRect& inRect)
{
    // Pass 0 doubles an axis with factor 2 or 4, pass 1 only one with factor 4. Where an axis
    // doubles, the jobs must start on even coordinates and have even sizes, which ProcessLine
    // provides with EvenEdges.
    const int dx = (pass == 0 ? factorX >= 2 : factorX == 4) ? 2 : 1;
    const int dy = (pass == 0 ? factorY >= 2 : factorY == 4) ? 2 : 1;
    double window[nw::kCount];
    double v[4];
    for (int32_t i = 0; i < jobCount; i++)
    {
        if (IsAborted()) return false;
        const CustomScanLineCache::FillJob& job = *jobs[i];
        double* line = nullptr;
        double* below = nullptr;
        if (dy == 2)
        {
            // Rows come in pairs from one evaluation; a pair is done from its first queued job,
            // and both of its lines are written (one that was already valid gets the same
            // values again).
            const int32_t top = job.y & ~1;
            bool done = false;
            for (int32_t k = 0; k < i && !done; k++)
                done = (jobs[k]->y & ~1) == top;
            if (done) continue;
            // The lines come from outRows, not from the job, because the other row of the pair may
            // have no job of its own. The even edges of outRect ensure that both rows are inside
            // it.
            line = reinterpret_cast<double*>(outRows[top - outRect.y]) + (job.x - outRect.x);
            below = reinterpret_cast<double*>(outRows[top + 1 - outRect.y]) + (job.x - outRect.x);
        }
        else
            line = reinterpret_cast<double*>(job.buffer);
        // Clearing the low bit first makes the division exact for negative rows: row -3 belongs to
        // the pair starting at -4 and so to input row -2, while -3 / 2 would give -1.
        const int32_t inY = (dy == 2 ? (job.y & ~1) : job.y) / dy;
        const int32_t inX = job.x / dx;
        const int32_t count = job.width / dx;
        for (int32_t p = 0; p < count; p++)
        {
            const int32_t cx = inX + p;
            for (int r = 0; r < nw::kSide; r++)
            {
                // inRect must reach three pixels beyond the centre on each side; for input row 5
                // the window takes rows 2 to 8.
                const double* row = reinterpret_cast<const double*>(inRows[inY - 3 + r - inRect.y]);
                for (int c = 0; c < nw::kSide; c++)
                    window[r * nw::kSide + c] = row[cx - 3 + c - inRect.x];
            }
            EvaluateWindow(pass, window, v);
            const double tl = v[0], tr = v[1], br = v[2], bl = v[3];
            if (dx == 2 && dy == 2)
            {
                line[2 * p] = tl;
                line[2 * p + 1] = tr;
                below[2 * p] = bl;
                below[2 * p + 1] = br;
            }
            else if (dx == 2)
            {
                // With one axis doubled, the two sub-pixels along the other axis are averaged into
                // one.
                line[2 * p] = (tl + bl) / 2;
                line[2 * p + 1] = (tr + br) / 2;
            }
            else
            {
                line[p] = (tl + tr) / 2;
                below[p] = (bl + br) / 2;
            }
        }
    }
    return true;
}

// Produces one destination line. Rectangles are worked out from the output back to the source,
// then the caches are filled in the opposite order, since each pass reads what the step before it
// wrote.
void NeuralEnlarge::ProcessLine(int32_t x, int32_t y, int32_t width, ImageAccessor* dest)
{
    ImageAccessor* src = Source(0);
    if (!valid || !src || !dest || width <= 0) return;
    const PixelFormat df = dest->GetPixelFormat();
    if (df.GetBitsPerChannel() != 16) return;

    const double sx0 = x * stepX + originX, sy = y * stepY + originY;
    const double gx0 = x * gridStepX + gridOriginX, gy = y * gridStepY + gridOriginY;
    // Every column is placed from its own index, not stepped from the row's first column, so a
    // pixel's value does not depend on where the engine's part around it begins.
    const double sxLast = (x + width - 1) * stepX + originX, gxLast = (x + width - 1) * gridStepX + gridOriginX;
    // The four cubic taps run from floor - 1 to floor + 2, hence 4 rows, and a width of the floor
    // difference plus 4.
    IntRect a(FloorInt(sx0) - 1, FloorInt(sy) - 1, FloorInt(sxLast) - FloorInt(sx0) + 4, 4);
    IntRect b(FloorInt(gx0) - 1, FloorInt(gy) - 1, FloorInt(gxLast) - FloorInt(gx0) + 4, 4);
    EvenEdges(b);

    const int dx0 = factorX >= 2 ? 2 : 1, dy0 = factorY >= 2 ? 2 : 1;
    const int dx1 = factorX == 4 ? 2 : 1, dy1 = factorY == 4 ? 2 : 1;
    uint8_t** gridRows = nullptr;
    uint8_t** interRows = nullptr;
    CustomScanLineCache::FillJob** gridJobs = nullptr;
    CustomScanLineCache::FillJob** interJobs = nullptr;
    int32_t gridJobCount = 0, interJobCount = 0;
    IntRect m;
    if (levels > 0)
    {
        gridCache->ClearFillJobs();
        gridRows = gridCache->GetLines(b.x, b.y, b.height, b.width);
        if (!gridRows) return;
        gridJobs = gridCache->GetFillJobs(&gridJobCount);
        if (gridJobCount > 0)
        {
            // Each pass needs its output area divided by its factor plus 3 pixels on each side.
            // With factor 4, a grid area at x = 8 and 12 wide needs intermediate columns 1 to 12,
            // widened to 0 to 13, and from those source columns -3 to 9.
            IntRect s(0, 0, 0, 0); // empty unless the network needs source lines
            if (levels == 1)
                s = IntRect(b.x / dx0 - 3, b.y / dy0 - 3, b.width / dx0 + 6, b.height / dy0 + 6);
            else
            {
                m = IntRect(b.x / dx1 - 3, b.y / dy1 - 3, b.width / dx1 + 6, b.height / dy1 + 6);
                EvenEdges(m);
                interCache->ClearFillJobs();
                interRows = interCache->GetLines(m.x, m.y, m.height, m.width);
                if (!interRows) return;
                interJobs = interCache->GetFillJobs(&interJobCount);
                if (interJobCount > 0)
                    s = IntRect(m.x / dx0 - 3, m.y / dy0 - 3, m.width / dx0 + 6, m.height / dy0 + 6);
            }
            // Chroma and luminance share the enlarged rectangle, so one set of fill jobs serves
            // both caches. If the grid lines are already cached, just the four source rows remain.
            if (s.width > 0 && s.height > 0) a.Union(s);
        }
    }

    lumCache->ClearFillJobs();
    uint8_t** lumRows = lumCache->GetLines(a.x, a.y, a.height, a.width);
    if (!lumRows) return;
    uint8_t** chromaRows = nullptr;
    if (channels > 1)
    {
        chromaRows = chromaCache->GetLines(a.x, a.y, a.height, a.width);
        if (!chromaRows) return;
        // These jobs are dropped on purpose: FillSourceLines fills the chroma lines from the
        // luminance jobs.
        chromaCache->ClearFillJobs();
    }
    // The row pointers belong to the caches' own list; keep copies, since the line lookups
    // of the fill jobs reuse that list.
    uint8_t* lumRowCopy[64];
    uint8_t* chromaRowCopy[64];
    // Guards the two arrays above. The tallest case has factor 4 across and 1 down: 4 grid rows
    // widened to 6, plus 6 and widened to 14, plus 6 makes 20.
    if (a.height > 64) return;
    for (int32_t i = 0; i < a.height; i++)
    {
        lumRowCopy[i] = lumRows[i];
        chromaRowCopy[i] = chromaRows ? chromaRows[i] : nullptr;
    }
    int32_t lumJobCount = 0;
    CustomScanLineCache::FillJob** lumJobs = lumCache->GetFillJobs(&lumJobCount);
    if (lumJobCount > 0) FillSourceLines(lumJobs, lumJobCount, src);
    lumCache->ClearFillJobs();
    if (channels > 1) chromaCache->ClearFillJobs();
    // Leaves before the network could read lines that were only partly filled.
    if (aborted) return;

    if (levels == 1 && gridJobCount > 0)
    {
        if (!RunPass(0, gridJobs, gridJobCount, gridRows, b, lumRowCopy, a)) return;
    }
    else if (levels == 2)
    {
        // The intermediate lines must be complete before pass 1 reads them.
        if (interJobCount > 0 && !RunPass(0, interJobs, interJobCount, interRows, m, lumRowCopy, a)) return;
        if (gridJobCount > 0 && !RunPass(1, gridJobs, gridJobCount, gridRows, b, interRows, m)) return;
    }
    if (levels > 0) gridCache->ClearFillJobs();
    if (levels == 2) interCache->ClearFillJobs();

    const IntRect& lumRect = levels > 0 ? b : a;
    // Taps and weights depend only on the columns, so lines with the same x and width share one
    // table.
    if (!tableBuilt || x != tableX || width != tableWidth)
    {
        columns.resize(static_cast<size_t>(width));
        for (int32_t c = 0; c < width; c++)
        {
            Column& col = columns[static_cast<size_t>(c)];
            const double g = (x + c) * gridStepX + gridOriginX, s = (x + c) * stepX + originX;
            col.lumTap = FloorInt(g) - 1 - lumRect.x;
            FloatWeights(FloorInt(g) - g, col.lumWeights);
            col.chromaTap = (FloorInt(s) - 1 - a.x) * (channels - 1);
            IntWeights(FloorInt(s) - s, col.chromaWeights);
        }
        tableBuilt = true;
        tableX = x;
        tableWidth = width;
        tableGridX = lumRect.x;
        tableSourceX = a.x;
        tableBuilds++;
        if (IsAborted()) return;
    }
    const int32_t lumShift = lumRect.x - tableGridX;       // taps are relative to the recorded origins
    // The source rectangle can start elsewhere on a later line, because it grows only when the
    // network has work. If the table was built at a.x = -5 and this line starts at -2, three
    // channels give a shift of 3 * 2 = 6 samples, and moving the row pointers back by 6 makes the
    // old taps hit the same columns.
    const int32_t chromaShift = (a.x - tableSourceX) * (channels - 1);

    uint8_t* out = dest->GetWriteBuffer(x, y, width, this);
    if (!out) return;
    const double* lumLines[4];
    const uint16_t* chromaLines[4] = {};
    float vLum[4];
    int32_t vChroma[4];
    const int32_t gyTop = FloorInt(gy) - 1, syTop = FloorInt(sy) - 1;
    FloatWeights(FloorInt(gy) - gy, vLum);
    IntWeights(FloorInt(sy) - sy, vChroma);
    for (int r = 0; r < 4; r++)
    {
        lumLines[r] = levels > 0 ? reinterpret_cast<const double*>(gridRows[gyTop + r - b.y]) - lumShift
                                 : reinterpret_cast<const double*>(lumRowCopy[syTop + r - a.y]) - lumShift;
        if (channels > 1) chromaLines[r] = reinterpret_cast<const uint16_t*>(chromaRowCopy[syTop + r - a.y]) - chromaShift;
    }
    const int32_t extras = channels - 1;
    const bool colour = IsColour(colourModel) && channels > 1;
    const bool cmyk = colourModel == ColourModelCmyk;
    const bool redFirst = colourModel == ColourModelBgr || cmyk;
    const int firstExtra = colour ? 3 : 1;
    const int destChannels = df.GetChannelCount();
    const int bpp = df.GetBytesPerPixel();
    int32_t acc[64];
    if (extras > 64) return;
    for (int32_t c = 0; c < width; c++, out += bpp)
    {
        const Column& col = columns[static_cast<size_t>(c)];
        double lum = 0;
        for (int r = 0; r < 4; r++)
        {
            const double* l = lumLines[r] + col.lumTap;
            const double h = l[0] * col.lumWeights[0] + l[1] * col.lumWeights[1] + l[2] * col.lumWeights[2] +
                             l[3] * col.lumWeights[3];
            lum += vLum[r] * h;
        }
        for (int32_t e = 0; e < extras; e++)
        {
            int32_t v = 0;
            for (int r = 0; r < 4; r++)
            {
                const uint16_t* l = chromaLines[r] + col.chromaTap + e;
                const int32_t h = l[0] * col.chromaWeights[0] + l[extras] * col.chromaWeights[1] +
                                  l[2 * extras] * col.chromaWeights[2] + l[3 * extras] * col.chromaWeights[3];
                // The horizontal sum is shifted down before the vertical weight is applied: a
                // 16-bit sample times two 14-bit weights would overflow int32_t.
                v += vChroma[r] * (h >> 14);
            }
            acc[e] = v >> 14;
        }
        uint16_t* o = reinterpret_cast<uint16_t*>(out);
        int firstAcc = 0;
        if (colour)
        {
            const double cb = acc[0], cr = acc[1];
            // The constants remove the 32767.5 offset that FillSourceLines added to the colour
            // differences: 1.772 * 32767.5 = 58064.01, and likewise for the other two. Luminance
            // already has the 0..65535 scale from the float weights.
            uint16_t bv = ClampSample(lum + 1.772 * cb - 58064.01);
            uint16_t gv = ClampSample(lum - 0.34414 * cb - 0.71414 * cr + 34677.19);
            uint16_t rv = ClampSample(lum + 1.402 * cr - 45940.04);
            if (cmyk)
            {
                bv ^= 0xFFFF;
                gv ^= 0xFFFF;
                rv ^= 0xFFFF;
            }
            o[redFirst ? 2 : 0] = bv;
            o[1] = gv;
            o[redFirst ? 0 : 2] = rv;
            // The first two accumulators held the colour differences, so the extras start at index
            // 2 here and at 0 for the other models.
            firstAcc = 2;
        }
        else
            o[0] = ClampSample(lum);
        // Extra channels are clamped like the colour ones: the kernel overshoots at edges.
        for (int ch = firstExtra, e = firstAcc; e < extras && ch < destChannels; ch++, e++)
            o[ch] = ClampSample(acc[e]);
    }
    dest->FlushWriteBuffer(this);
}

// Hands the description and the factory over together, so that a filter can be created from the
// stage later on.
void RegisterNeuralFilters()
{
    NeuralScalerStage stage;
    stage.description = NeuralEnlarge::kDescription;
    stage.factory = &NeuralEnlarge::Create;
    SetNeuralEnlargeStage(stage);
}
