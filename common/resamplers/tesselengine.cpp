/*
 * Resamples a rectangle of a source image to the destination size, row by row, in 2^14 fixed
 * point. RunTesselEngine checks the request, then calls Init, which sizes the buffers and builds
 * the weight tables, and then Run, which needs both. Run slides a band of source rows downwards
 * with LoadBand, which derives edge, minimum, maximum, smoothed and detail maps from it. Enlarged
 * rows blend a B-spline with a Lanczos sample and are shaped inside the local minimum and maximum;
 * when the source is wider than the destination, one cubic sample is used instead. Helper threads
 * share the band and tables while rows are sampled, so the band changes only after they have been
 * joined.
 */
#include "common/resamplers/tesselengine.h"
#include "common/resamplers/tesselworkers.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "zel/cpufeatures.h"
#include "zel/zelhash.h"
#include "zel/zelthread.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace
{
constexpr double kPi = 3.14159265358979323846;
// The value 1.0 in the 14-bit fixed point shared by filter weights, the S-curve, the envelope cone
// and the noise lattice. The shifts by 14 throughout assume it, so it can't be changed alone.
constexpr int32_t kOne = 16384;
// The margin of source pixels kept on every side of what the samplers read.
constexpr int32_t kMargin = 32;
// Both switches are process-wide and read once near the start of Run, so a change made during a
// run only affects later runs.
std::atomic<bool> s_vectorPath{true};
std::atomic<int> s_maxThreads{0};
// Below this many destination pixels a run stays on the calling thread.
constexpr int64_t kThreadedMinPixels = 1 << 17;
// Columns a thread takes at a time from a row.
constexpr int32_t kColumnChunk = 128;
// Rows that share a band are computed together, as many as fit in about 4 MB, so that the
// helpers are started once for them and keep computing while this thread writes rows.
constexpr size_t kBlockBytes = size_t(4) << 20;
constexpr int32_t kMaxBlockRows = 64;
// Any fixed seed does: what matters is that every run draws the same gradients.
constexpr int kGradientSeed = 0x7e55e1;

// Real weight to 2^14 fixed point, halves away from zero.
int32_t Fixed(double w)
{
    // Example: 0.5 becomes 8192 and -0.0625 becomes -1024.
    return int32_t(std::llround(double(kOne) * w));
}

inline int32_t Channel(uint32_t word, int j)
{
    // Channel j is byte j counted from the lowest, so j must stay within 0 to 3.
    return int32_t((word >> (8 * j)) & 0xFF);
}

double Sinc(double v)
{
    // Near zero the quotient would be 0/0. Callers pass absolute values, because a negative
    // argument would also end here and give 1.
    if (v < 1e-4) return 1.0;
    return std::sin(kPi * v) / (kPi * v);
}

// An arithmetic shift right that also accepts a negative amount (a left shift then), for the
// phase arithmetic whose shifts depend on the phase bits.
inline int64_t ShiftRight(int64_t v, int32_t s)
{
    // The left shift goes through an unsigned type so that shifting a negative position stays
    // defined. With 7 phase bits, S - 14 is -7 and a phase position is multiplied by 128 to reach
    // 14 bits.
    return s >= 0 ? v >> s : int64_t(uint64_t(v) << -s);
}
} // namespace

// Flips the template left to right, moving the anchor with its cell: in a template 5 wide, anchor
// column 1 becomes 3. The copy supplies the size and the anchor row, which stay as they were.
PatternTemplate PatternTemplate::Mirror() const
{
    PatternTemplate m = *this;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            m.weights[size_t(y) * width + x] = At(width - 1 - x, y);
    m.anchorX = width - 1 - anchorX;
    return m;
}

// Turns the template a quarter counterclockwise: the cell at (x, y) goes to column y, row width -
// 1 - x, so the right column becomes the top row. A 5 by 3 template with its anchor at (1, 1)
// becomes 3 by 5 with the anchor at (1, 3), by the same mapping.
PatternTemplate PatternTemplate::Rotate() const
{
    PatternTemplate r;
    r.width = height;
    r.height = width;
    r.weights.assign(weights.size(), 0);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            r.weights[size_t(width - 1 - x) * r.width + y] = At(x, y);
    r.anchorX = anchorY;
    r.anchorY = width - 1 - anchorX;
    return r;
}

// Builds n detectors and n matching smoothers for each level, then their mirror images, then three
// quarter turns of that group, which gives the 8 * n entries in count. A detector and its smoother
// share an index, so the two lists must grow in step.
void BuildAntiAliasPatterns(AntiAliasPatternSet& set)
{
    for (int k = 0; k < AntiAliasPatternSet::kLevels; ++k)
    {
        AntiAliasPatternSet::Level& level = set.levels[k];
        // Gives 1, 2, 2 and 3 base shapes for k = 0, 1, 2 and 3.
        const int32_t n = (k & 1) + (k + 2) / 2;
        const int32_t m = k + 2;
        level.count = 8 * n;
        // This is 255 times the sum of the positive weights, k + 2 ones in the middle row and k +
        // 3 in the bottom row, or 255 * (2k + 5). The negative weights sum to the same amount, so
        // it is the largest score a window can reach in either direction: 1275 for k = 0.
        level.threshold = 510 * k + 1275;
        level.detectors.clear();
        level.smoothers.clear();
        for (int32_t b = 0; b < n; ++b)
        {
            PatternTemplate d;
            d.width = k + 3;
            d.height = 3;
            d.weights.assign(size_t(d.width) * 3, 0);
            // For k = 0 the rows become -2 -2 0, then 1 1 -1, then 1 1 1. The weights add up to 0,
            // so a flat window scores 0. The last cell of the top row keeps its 0 and has no say
            // in the score.
            for (int32_t x = 0; x <= k + 1; ++x)
            {
                d.weights[size_t(x)] = -2;
                d.weights[size_t(d.width + x)] = 1;
            }
            d.weights[size_t(d.width + k + 2)] = -1;
            for (int32_t x = 0; x < d.width; ++x)
                d.weights[size_t(2 * d.width + x)] = 1;
            // The n shapes of a level have the same weights and differ in which column is the
            // centre pixel. At least one column is left on either side of the anchor, so the 3 x 3
            // smoother fits wherever the detector does.
            d.anchorX = k - b + 1;
            d.anchorY = 1;

            const double q1 = 0.5 - double(b + 1) / m;
            const double q0 = 0.5 - double(b) / m;
            // The share v of the centre and lower pixel depends on the anchor's place along the
            // step. For k = 0, b = 0: q1 = 0, q0 = 0.5, so v = 0.75 * 0.9 * 256 = 172.8.
            double v = (1 - (q1 < 0 ? q0 * 0.5 : q0 + q1) * 0.5) * 0.9 * 256;
            if (v > 256) v = 256;
            PatternTemplate s;
            s.width = s.height = 3;
            s.anchorX = s.anchorY = 1;
            s.weights.assign(9, 0);
            // Mixes the pixel above, the centre and the pixel below. The three weights add up to
            // 512 less what truncation drops: v = 172.8 gives 166, 172 and 172, in sum 510.
            // AntiAliasRow divides by 512 to match.
            s.weights[1] = int32_t(2 * (256 - v));
            s.weights[4] = int32_t(v);
            s.weights[7] = int32_t(v);

            level.detectors.push_back(d);
            level.smoothers.push_back(s);
        }
        for (int32_t b = 0; b < n; ++b)
        {
            // Mirror returns a new template before the list grows, so a reallocation by push_back
            // can't disturb what is being read.
            level.detectors.push_back(level.detectors[size_t(b)].Mirror());
            level.smoothers.push_back(level.smoothers[size_t(b)].Mirror());
        }
        for (int turn = 0; turn < 3; ++turn)
        {
            // Start of the latest group of 2 * n entries, taken before this turn appends its own.
            // Each turn therefore rotates the result of the one before; with n = 2 it starts at 0,
            // 4 and 8 and leaves 16 entries.
            const size_t from = level.detectors.size() - size_t(2 * n);
            for (int32_t i = 0; i < 2 * n; ++i)
            {
                level.detectors.push_back(level.detectors[from + size_t(i)].Rotate());
                level.smoothers.push_back(level.smoothers[from + size_t(i)].Rotate());
            }
        }
    }
}

// Fills the table with vectors of length 16384, drawn evenly from the unit disc and then scaled.
// Points outside the disc are drawn again, since keeping the corners of the square would favour
// diagonal directions.
void BuildGradientTable(GradientTable& table)
{
    Random random(kGradientSeed);
    for (int32_t i = 0; i < GradientTable::kSize;)
    {
        // Non-negative draws, as the usual 31-bit generators give them.
        const uint32_t r1 = random.Next() & 0x7fffffffu;
        // The x draw must stay before the y draw, and a rejected pair uses up both; any change in
        // that order yields other gradients and so other noise.
        const uint32_t r2 = random.Next() & 0x7fffffffu;
        const double gx = double(r1 % 10000) / 5000 - 1;
        const double gy = double(r2 % 10000) / 5000 - 1;
        const double d = gx * gx + gy * gy;
        // A zero vector has no direction and would divide by zero below. The index i advances only
        // for an accepted pair.
        if (d > 1 || d == 0) continue;
        const double len = std::sqrt(d);
        table.entries[i].x = std::llround(double(kOne) * gx / len);
        table.entries[i].y = std::llround(double(kOne) * gy / len);
        ++i;
    }
}

// The caller owns the result and returns it through FreeTesselTables. The engine only reads the
// tables, for the noise gradients and the anti-aliasing patterns.
TesselTables* CreateTesselTables()
{
    auto* tables = new TesselTables;
    BuildGradientTable(tables->gradients);
    BuildAntiAliasPatterns(tables->patterns);
    return tables;
}

// Null is accepted, as delete ignores it.
void FreeTesselTables(TesselTables* tables)
{
    delete tables;
}

TesselEngine::TesselEngine(TesselParams* params) : p(params) {}
TesselEngine::~TesselEngine() = default;

void TesselEngine::SetVectorPathEnabled(bool on)
{
    s_vectorPath = on;
}

void TesselEngine::SetMaxThreads(int n)
{
    s_maxThreads = n;
}

// An explicit limit is used as given, even for small images; only the automatic choice drops to
// one thread below 131072 pixels. A 400 x 300 image (120000 pixels) thus runs on one thread by
// default but on four if the limit is 4. The result stays within 1 to 64.
int TesselEngine::ThreadCount(int64_t pixels)
{
    const int maxThreads = s_maxThreads.load();
    int threads = maxThreads > 0 ? maxThreads : ZelThread::GetCPUCount();
    if (maxThreads <= 0 && pixels < kThreadedMinPixels) threads = 1;
    return threads > 64 ? 64 : (threads < 1 ? 1 : threads);
}

// Calls fn once for each row from first up to but not including last. With helpers the calls
// overlap and come in no fixed order, so fn must write only to its own row and read nothing that
// another row of the same pass writes.
void TesselEngine::ForRows(int32_t first, int32_t last, const std::function<void(int32_t)>& fn)
{
    if (last <= first) return;
    if (!workers)
    {
        for (int32_t r = first; r < last; ++r)
            fn(r);
        return;
    }
    const TesselWorkers::Task task = [&](int32_t b, int32_t e, int)
    {
        for (int32_t r = b; r < e; ++r)
            fn(first + r);
    };
    workers->Start(last - first, 1, task);
    // The task refers to locals of this call, so it has to be finished before the function
    // returns.
    workers->HelpAndJoin();
}

// Derives the sizes, buffers and tables from the parameters. The order matters: the detector
// offsets need the band width, the kernel tables need the phase count, and Run relies on all of
// it.
void TesselEngine::Init()
{
    // 1. and 2. The band: the source width with the margins, and about 256 KiB of rows.
    const int64_t sourceColumns = int64_t(std::trunc(double(p->sourceWidth)));
    int64_t w = sourceColumns + 2 * kMargin;
    // Rounds the width up to a multiple of 8: 645 source columns plus 64 of margin are 709, stored
    // as 712.
    w = (w + 7) & ~int64_t(7);
    bandWidth = int32_t(w);
    int64_t h = int64_t(std::floor(double(p->sourceHeight))) + 2 * kMargin;
    const uint64_t byBytes = 262144u / (4u * uint64_t(w));
    if (uint64_t(h) > byBytes) h = int64_t(byBytes);
    // LoadBand needs 32 rows on either side of the sample row, 65 in all, so the height never
    // falls below 80 however wide the source is. For a band 704 wide, 256 KiB hold 93 rows, which
    // round up to 96.
    if (h <= 75)
        h = 80;
    else if (h > 240)
        h = 240;
    else
        h = (h + 7) & ~int64_t(7);
    bandHeight = int32_t(h);

    // 3. The maps.
    const size_t cells = size_t(bandWidth) * size_t(bandHeight);
    // The zeros matter at the sides: the edge pass skips the outermost column and the envelope
    // pass the two outermost, so those cells stay 0 for the whole run.
    minimum.assign(cells, 0);
    maximum.assign(cells, 0);
    edges.assign(cells, 0);
    pixels.assign(cells, 0);
    // Smoothed pixels need a map of their own because the pattern tests of neighbouring pixels
    // must still see the unsmoothed values. sampleSource is what the envelope, the pyramid and the
    // samplers read afterwards.
    if (p->antiAliasing)
    {
        antiAliased.assign(cells, 0);
        sampleSource = &antiAliased;
    }
    else
        sampleSource = &pixels;
    for (int i = 0; i < 3; ++i)
    {
        levelWidth[i] = bandWidth >> (i + 1);
        levelHeight[i] = bandHeight >> (i + 1);
        if (p->detail != 0) level[i].assign(size_t(levelWidth[i]) * size_t(levelHeight[i]), 0);
    }
    bandStart = -2 * kMargin - bandHeight;
    bandLoaded = false;

    // 4. Phases: enough for the enlargement's steps, as a power of two.
    const float sw = p->sourceWidth, sh = p->sourceHeight;
    // Caps the ratio before the conversion, as a float too large for the integer type has no
    // defined result.
    auto truncated = [](float v) -> int64_t { return v >= 1048576.0f ? 1048576 : int64_t(v); };
    int64_t p0 = 64;
    if (float(p->destWidth) > sw) p0 = truncated(float(int64_t(p->destWidth) * 64) / sw);
    if (p0 < truncated(float(int64_t(p->destHeight) * 16) / sh))
        p0 = truncated(float(int64_t(p->destHeight) * 64) / sh);
    int32_t r = 1, s = 0;
    // Takes the smallest power of two above p0, at most 16384. Going from 640 to 1920 columns
    // gives p0 = 192 and 256 phases with 8 bits. As p0 is at least 64, there are never fewer than
    // 128 phases, and phaseBits stays within 7 to 14.
    while (r <= p0 && r < 16384)
    {
        r <<= 1;
        ++s;
    }
    phaseCount = r;
    phaseBits = s;
    phaseMask = r - 1;

    // 5. Kernel tables.
    const int32_t R = phaseCount;
    // One group of weights per phase. Tap j of the four-tap kernels lies at pixel j - 1 relative
    // to the sample's whole position, tap j of the six-tap kernel at j - 2, and the samplers
    // choose their origins to match.
    bspline.assign(size_t(R) * 4, 0);
    lagrange.assign(size_t(R) * 4, 0);
    lanczos.assign(size_t(R) * 6, 0);
    scurve.assign(size_t(R) + 1, 0);
    for (int32_t i = 0; i < R; ++i)
    {
        const double u = double(i) / R;
        for (int j = 0; j < 4; ++j)
        {
            // Distance of tap j from the sample. At phase 0 the distances are 1, 0, 1 and 2, which
            // give the weights 2731, 10923, 2731 and 0, so the B-spline softens even at whole
            // positions.
            const double a = std::fabs(double(j - 1) - u);
            double v = 0;
            if (a < 1)
                v = 0.5 * a * a * a - a * a + 0.6666666865348816;
            else if (a < 2)
                v = (2 - a) * (2 - a) * (2 - a) / 6;
            bspline[size_t(i) * 4 + j] = Fixed(v);
        }
        const float uf = float(i) / float(R);
        for (int j = 0; j < 4; ++j)
        {
            // The sign of a drops out through a * a. At phase 0 the weights are 0, 16384, 0, 0 and
            // the source pixel comes back unchanged; halfway between two pixels they are -1024,
            // 9216, 9216, -1024.
            const float a = float(j - 1) - uf;
            const float b = std::fabs(a);
            float v = 0;
            if (b < 1)
                v = 1 - a * a - 0.5f * (b - a * a * b);
            else if (b < 2)
            {
                const float e = 2 - b;
                v = (e * e * e - e) / 6;
            }
            lagrange[size_t(i) * 4 + j] = Fixed(double(v));
        }
        int64_t taps[6], sum = 0;
        for (int j = 0; j < 6; ++j)
        {
            const double a = std::fabs(double(j - 2) - u);
            // Sinc windowed by a sinc three times as wide, cut off at a distance of 3.
            taps[j] = a < 3 ? Fixed(Sinc(a) * Sinc(a / 3)) : 0;
            sum += taps[j];
        }
        // Normalised so that the six sum to about 16384.
        const int64_t scale = (int64_t(1) << 30) / sum;
        for (int j = 0; j < 6; ++j)
            lanczos[size_t(i) * 6 + j] = int32_t((scale * taps[j]) >> 16);
    }
    // A sine-shaped rise from 0 through 8192 at the middle to 16384. It has one entry more than
    // there are phases because a full value of 16384, shifted down to the phase bits, gives the
    // index R itself.
    for (int32_t i = 0; i <= R; ++i)
        scurve[size_t(i)] = Fixed((std::sin(double(i - R / 2) * kPi / R) + 1) / 2);

    envelopeWeight = std::llround(double(kOne) * double(p->envelopeFactor));
    // Influence of the 5 x 5 neighbours on the envelope, falling in proportion to distance and
    // never below 0. With an envelope factor of 0.5 the centre has 16384, a direct neighbour 8192,
    // a diagonal one 4799, and cells at a distance of 2 have 0.
    cone.assign(25, 0);
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
        {
            const int64_t v =
                kOne - int64_t(std::trunc(double(envelopeWeight) * std::sqrt(double(dx * dx + dy * dy))));
            cone[size_t((dy + 2) * 5 + dx + 2)] = int32_t(v > 0 ? v : 0);
        }

    // Turns the detectors into lists of band offsets from the anchor, split by the sign of the
    // weight, for the quick rejection in MatchAntiAliasPattern. Cells of weight 0 enter neither
    // list. The offsets hold only for this band width.
    if (p->antiAliasing && p->tables)
        for (int k = 0; k < AntiAliasPatternSet::kLevels; ++k)
        {
            const AntiAliasPatternSet::Level& lv = p->tables->patterns.levels[k];
            detectorCells[k].assign(lv.detectors.size(), DetectorCells());
            for (size_t i = 0; i < lv.detectors.size(); ++i)
            {
                const PatternTemplate& t = lv.detectors[i];
                for (int32_t ty = 0; ty < t.height; ++ty)
                    for (int32_t tx = 0; tx < t.width; ++tx)
                    {
                        const int32_t offset = (ty - t.anchorY) * bandWidth + (tx - t.anchorX);
                        if (t.At(tx, ty) > 0) detectorCells[k][i].positive.push_back(offset);
                        if (t.At(tx, ty) < 0) detectorCells[k][i].negative.push_back(offset);
                    }
            }
        }

    // 6. Edge weights.
    gradientWeight = std::llround(double(kOne) * double(p->gradientWeight));
    laplacianWeight = std::llround(double(kOne) * double(p->laplacianWeight));
}

// Gives one band row of map 0 to 4: pixels, minimum, maximum, edges, smoothed pixels. The row
// counts from the top of the band, not of the source. The result is null for a number out of range
// and for a map that was not allocated, such as the smoothed one with anti-aliasing off.
const uint32_t* TesselEngine::MapRow(int map, int32_t row) const
{
    const std::vector<uint32_t>* maps[] = {&pixels, &minimum, &maximum, &edges, &antiAliased};
    if (map < 0 || map > 4 || row < 0 || row >= bandHeight || maps[map]->empty()) return nullptr;
    return maps[map]->data() + size_t(row) * bandWidth;
}

// Makes the band cover source rows top to bottom, both included. Rows still needed move up, the
// rest are read, and the maps are completed in the order edges, smoothing, envelope, pyramid,
// since each stage reads results of earlier ones. A failed read sets aborted and leaves the maps
// unfinished, so the caller must test it before sampling.
void TesselEngine::LoadBand(int64_t top, int64_t bottom, int flags)
{
    const int32_t W = bandWidth, H = bandHeight;
    if (bandLoaded && bandStart + H > bottom) return;
    // Sample rows only move down, so a band is never asked to move up; the first load (and a
    // request above the band, should one come) reads every row.
    const int64_t k = bandLoaded && top >= bandStart ? top - bandStart : H;
    // Example: a band of 80 rows starting at 100 and asked to start at 150 has k = 50, so 30 rows
    // are kept and 50 are read.
    int32_t kept = 0;
    const bool edgeMap = (flags & (kBandEdges | kBandAntiAlias)) != 0;
    const bool antiAlias = (flags & kBandAntiAlias) && p->antiAliasing;
    if (k < H)
    {
        kept = int32_t(H - k);
        // Copying forwards is right for these overlapping ranges because the destination lies
        // before the source.
        auto move = [&](std::vector<uint32_t>& map)
        { std::copy(map.begin() + k * W, map.end(), map.begin()); };
        move(pixels);
        if (flags & kBandEnvelope)
        {
            move(minimum);
            move(maximum);
        }
        if (edgeMap) move(edges);
        if (antiAlias) move(antiAliased);
    }
    bandStart = top;
    bandLoaded = true;
    // Source rows are requested relative to the window that Run announced through SetSourceWindow,
    // hence the subtraction of windowY0.
    for (int32_t row = kept; row < H; ++row)
        if (!p->ReadRow(int32_t(bandStart + row - windowY0), &pixels[size_t(row) * W]))
        {
            aborted = -1;
            return;
        }

    // The last two rows of the old band were skipped for want of rows below them, so the work
    // resumes two rows before the first new one. With 80 rows and 30 kept, edges and smoothing
    // cover rows 28 to 77.
    const int32_t a = kept < 4 ? 2 : kept - 2;
    const int32_t b = H < 4 ? 2 : H - 2;
    // The cubic sampler reads no edges; only the anti-aliasing would.
    if (edgeMap && (!cubicSampler || antiAlias)) ForRows(a, b, [this](int32_t r) { ComputeEdges(r); });
    if (antiAlias)
    {
        if (!workers)
        {
            for (int32_t r = a; r < b && !p->IsAborted(); ++r)
                AntiAliasRow(r, true);
        }
        else
        {
            // The rows are independent: helpers smooth them while this thread makes the abort
            // tests of a row-by-row pass, in the same order and number, up to the first that
            // stops the run.
            const TesselWorkers::Task task = [&](int32_t begin, int32_t end, int)
            {
                for (int32_t r = begin; r < end; ++r)
                    AntiAliasRow(a + r, false);
            };
            workers->Start(b - a, 1, task);
            bool stop = false;
            for (int32_t r = a; r < b && !(stop = p->IsAborted()); ++r)
            {
                // A true answer here ends only this row's tests, as the early return of
                // AntiAliasRow does; the loop condition alone decides whether the run stops.
                if (p->IsAborted()) continue;
                for (int32_t x = 0; x < bandWidth; ++x)
                    if (p->IsAborted()) break;
            }
            if (stop) workers->StopTask();
            workers->HelpAndJoin();
        }
    }
    if (flags & kBandEnvelope)
    {
        // The envelope reads smoothed pixels two rows below its own, so it trails the smoothing by
        // two rows. With 80 rows and 30 kept it covers 26 to 75, and row 75 reads down to 77, the
        // last smoothed one.
        const int32_t a2 = std::max(a, 4), b2 = std::max(b, 4);
        ForRows(a2 - 2, b2 - 2, [this](int32_t r) { ComputeEnvelope(r); });
    }
    if ((flags & kBandPyramid) && p->detail != 0) BuildPyramid();
}

// Stores per channel the larger of a Laplacian and a gradient strength over the 3 x 3
// neighbourhood, capped at 255. With a gradient weight of 1.0 and no Laplacian, a pixel of 0 whose
// right-hand column is 10 gets (16384 * 10 + 11468 * 20) >> 14 = 23.
void TesselEngine::ComputeEdges(int32_t r)
{
    const int32_t W = bandWidth;
    // The outermost rows and columns lack neighbours and are left as they are.
    if (W < 3 || r < 1 || r + 1 >= bandHeight) return;
    const int64_t L = laplacianWeight, G = gradientWeight;
    // Diagonal neighbours count 0.7 times as much, close to 1 / sqrt(2), for their greater
    // distance.
    const int64_t Ld = int64_t(0.7f * float(L));
    const int64_t Gd = int64_t(0.7f * float(G));
    const int64_t limit = int64_t(255) * kOne;
    const uint32_t* up = &pixels[size_t(r - 1) * W];
    const uint32_t* mid = &pixels[size_t(r) * W];
    const uint32_t* down = &pixels[size_t(r + 1) * W];
    uint32_t* out = &edges[size_t(r) * W];
    for (int32_t x = 1; x < W - 1; ++x)
    {
        uint32_t word = 0;
        for (int j = 0; j < p->channels; ++j)
        {
            const int64_t m = Channel(mid[x], j);
            const int64_t n = Channel(up[x], j), s = Channel(down[x], j);
            const int64_t w = Channel(mid[x - 1], j), e = Channel(mid[x + 1], j);
            const int64_t nw = Channel(up[x - 1], j), ne = Channel(up[x + 1], j);
            const int64_t sw = Channel(down[x - 1], j), se = Channel(down[x + 1], j);
            // The centre is weighted by minus the sum of its eight neighbours' weights, so a flat
            // area gives 0.
            const int64_t lap = std::llabs(Ld * (nw + ne + sw + se) + L * (n + s + w + e) - 4 * m * (L + Ld));
            const int64_t grad = G * (std::llabs(n - s) + std::llabs(w - e)) +
                                 Gd * (std::llabs(nw - se) + std::llabs(ne - sw));
            const int64_t v = std::min(std::max(lap, grad), limit);
            word |= uint32_t(v >> 14) << (8 * j);
        }
        out[x] = word;
    }
}

// Signed sum of weight times channel value with the anchor placed on (x, y), or -1 when the
// template would reach outside the band.
int32_t TesselEngine::Correlate(const PatternTemplate& t, int32_t j, int32_t x, int32_t y,
                                const std::vector<uint32_t>& map) const
{
    const int32_t W = bandWidth, H = bandHeight;
    if (x < t.anchorX || y < t.anchorY || W - x < t.width - t.anchorX || H - y < t.height - t.anchorY)
        return -1;
    int32_t sum = 0;
    for (int32_t ty = 0; ty < t.height; ++ty)
    {
        const uint32_t* row = &map[size_t(y - t.anchorY + ty) * W + size_t(x - t.anchorX)];
        for (int32_t tx = 0; tx < t.width; ++tx)
            sum += t.At(tx, ty) * Channel(row[tx], j);
    }
    return sum;
}

// Tells whether a detector fits the shape around a pixel regardless of contrast: the window is
// reduced to 0, 128 and 255 and its score must equal the level's threshold exactly, in either
// sign. A window that leaves the band does not match.
bool TesselEngine::MatchAntiAliasPattern(int k, int32_t index, int32_t j, int32_t x, int32_t y) const
{
    const PatternTemplate& t = p->tables->patterns.levels[k].detectors[size_t(index)];
    const int32_t W = bandWidth, H = bandHeight;
    if (x < t.anchorX || y < t.anchorY || t.width - 1 - t.anchorX >= W - x ||
        t.height - 1 - t.anchorY >= H - y)
        return false;
    // The sum reaches the threshold only at its extremes: every cell of positive weight turned
    // to 255 and every cell of negative weight to 0, or the other way round. Either needs every
    // value of the one set above every value of the other, which most windows show not to hold
    // after a few cells, before their mean is worth taking.
    {
        const DetectorCells& cells = detectorCells[k][size_t(index)];
        const uint32_t* centre = &pixels[size_t(y) * W + size_t(x)];
        // The starting values lie outside the range of a byte, so a set with no cell seen yet
        // can't cause a rejection.
        int32_t minPos = 256, maxPos = -1, minNeg = 256, maxNeg = -1;
        const size_t n = std::max(cells.positive.size(), cells.negative.size());
        for (size_t i = 0; i < n; ++i)
        {
            if (i < cells.positive.size())
            {
                const int32_t v = Channel(centre[cells.positive[i]], j);
                minPos = std::min(minPos, v);
                maxPos = std::max(maxPos, v);
            }
            if (i < cells.negative.size())
            {
                const int32_t v = Channel(centre[cells.negative[i]], j);
                minNeg = std::min(minNeg, v);
                maxNeg = std::max(maxNeg, v);
            }
            // The extremes only widen as cells are added, so once the two sets overlap both ways
            // no later cell can separate them.
            if (minPos <= maxNeg && minNeg <= maxPos) return false;
        }
    }
    // A window of level k has 3 * (k + 3) cells, so 64 places are enough up to k = 18.
    int32_t values[64];
    int32_t count = 0, sum = 0, lo = 255, hi = 0;
    for (int32_t ty = 0; ty < t.height; ++ty)
    {
        const uint32_t* row = &pixels[size_t(y - t.anchorY + ty) * W + size_t(x - t.anchorX)];
        for (int32_t tx = 0; tx < t.width; ++tx)
        {
            const int32_t v = Channel(row[tx], j);
            values[count++] = v;
            sum += v;
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    }
    // The limits lie halfway between the mean and the extremes. At level 0, five positive cells of
    // 200 and four others of 40 have mean 128 and limits 84 and 164; they become 255 and 0 and
    // score 5 * 255 = 1275, the threshold.
    const int32_t mean = sum / count;
    const int32_t low = (lo + mean) / 2, high = (hi + mean) / 2;
    int32_t score = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        const int32_t v = values[i];
        const int32_t q = v < low ? 0 : (v > high ? 255 : 128);
        score += t.weights[size_t(i)] * q;
    }
    return std::abs(score) == p->tables->patterns.levels[k].threshold;
}

// Smooths one row along stair-step edges, channel by channel. It reads only pixels and its own row
// of edges, and writes only its own rows of edges and the smoothed map, so rows may run in
// parallel. Helpers pass checkAbort as false, which keeps the abort callback on the calling
// thread.
void TesselEngine::AntiAliasRow(int32_t r, bool checkAbort)
{
    if (checkAbort && p->IsAborted()) return;
    const int32_t W = bandWidth;
    const AntiAliasPatternSet& set = p->tables->patterns;
    for (int32_t x = 0; x < W; ++x)
    {
        const size_t at = size_t(r) * W + size_t(x);
        uint32_t out = pixels[at];
        for (int j = 0; j < p->channels; ++j)
        {
            // Weak edges skip the costly pattern search; the channel then keeps its source value.
            if (Channel(edges[at], j) <= 16) continue;
            int found = -1, foundLevel = -1;
            int32_t best = -1;
            // Longer patterns are tried first and the search ends at the first level with a match.
            // Within a level the strongest correlation wins, and on a tie the earlier pattern
            // stays.
            for (int k = AntiAliasPatternSet::kLevels - 1; k >= 0 && found < 0; --k)
            {
                const AntiAliasPatternSet::Level& level = set.levels[k];
                for (int32_t i = 0; i < level.count; ++i)
                {
                    const PatternTemplate& t = level.detectors[size_t(i)];
                    if (!MatchAntiAliasPattern(k, i, j, x, r)) continue;
                    const int32_t c = std::abs(Correlate(t, j, x, r, pixels));
                    if (c > best)
                    {
                        best = c;
                        found = i;
                        foundLevel = k;
                    }
                }
            }
            // Matching ignores contrast, so faint steps are dropped here. At level 0 the limit is
            // 1275 >> 4 = 79, and the correlation is five times the step height, so a step of 15
            // (75) is left alone and one of 16 (80) is smoothed.
            if (found < 0 || best <= (set.levels[foundLevel].threshold >> 4)) continue;
            const int32_t v =
                Correlate(set.levels[foundLevel].smoothers[size_t(found)], j, x, r, pixels) / 512;
            out = (out & ~(0xFFu << (8 * j))) | (uint32_t(v & 0xFF) << (8 * j));
            // A smoothed channel counts as a full edge from now on, which makes BlendAndShape
            // favour the soft B-spline there instead of sharpening the step again.
            edges[at] |= 0xFFu << (8 * j);
        }
        antiAliased[at] = out;
        if (checkAbort && p->IsAborted()) return;
    }
}

#if defined(__x86_64__)
namespace
{
// Two neighbouring pixels of an envelope row at a time, their four channels in the lanes; the
// integers are the plain loop's.
__attribute__((target("avx2"))) int32_t EnvelopePairs(const uint32_t* src, size_t rowStart, int32_t W,
                                                      const int32_t* offsets, const int32_t* weights, int n,
                                                      uint32_t* minimum, uint32_t* maximum)
{
    // Returns the first column it has not done, from which the plain loop in ComputeEnvelope
    // finishes the row. Products stay within 255 * 16384, so 32-bit lanes are wide enough.
    int32_t x = 2;
    for (; x + 1 < W - 2; x += 2)
    {
        const size_t at = rowStart + size_t(x);
        const __m256i d = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + at)));
        const __m256i base = _mm256_slli_epi32(d, 14);
        __m256i lo = base, hi = base;
        for (int i = 0; i < n; ++i)
        {
            const __m256i v = _mm256_cvtepu8_epi32(
                _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + at + ptrdiff_t(offsets[i]))));
            const __m256i t = _mm256_add_epi32(
                base, _mm256_mullo_epi32(_mm256_sub_epi32(v, d), _mm256_set1_epi32(weights[i])));
            lo = _mm256_min_epi32(lo, t);
            hi = _mm256_max_epi32(hi, t);
        }
        __m256i l = _mm256_srai_epi32(lo, 14), h = _mm256_srai_epi32(hi, 14);
        // The 256-bit packs work within each 128-bit half, so the first pixel ends up in 32-bit
        // lane 0 and the second in lane 4.
        l = _mm256_packus_epi16(_mm256_packus_epi32(l, l), _mm256_setzero_si256());
        h = _mm256_packus_epi16(_mm256_packus_epi32(h, h), _mm256_setzero_si256());
        minimum[at] = uint32_t(_mm256_extract_epi32(l, 0));
        minimum[at + 1] = uint32_t(_mm256_extract_epi32(l, 4));
        maximum[at] = uint32_t(_mm256_extract_epi32(h, 0));
        maximum[at + 1] = uint32_t(_mm256_extract_epi32(h, 4));
    }
    return x;
}
} // namespace
#endif

// Finds how low and high the surroundings pull a pixel, with each neighbour's difference scaled by
// its cone weight. For a centre of 100, a neighbour of 180 at weight 8192 raises the maximum to
// 140, and one of 60 at weight 4799 lowers the minimum to 88. Both start from the centre, so
// minimum <= centre <= maximum holds.
void TesselEngine::ComputeEnvelope(int32_t r)
{
    const int32_t W = bandWidth;
    if (W < 5 || r < 2 || r + 2 >= bandHeight) return;
    const std::vector<uint32_t>& src = *sampleSource;
    int32_t offsets[25], weights[25];
    int n = 0;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
        {
            const int32_t w = cone[size_t((dy + 2) * 5 + dx + 2)];
            // Cells without influence are left out once here rather than multiplied by 0 for every
            // pixel.
            if (w <= 0) continue;
            offsets[n] = dy * W + dx;
            weights[n++] = w;
        }
    int32_t x = 2;
#if defined(__x86_64__)
    // Channels past the channel count are 0 throughout, so all four lanes may be computed.
    if (vectorPath)
        x = EnvelopePairs(src.data(), size_t(r) * W, W, offsets, weights, n, minimum.data(), maximum.data());
#endif
    for (; x < W - 2; ++x)
    {
        const size_t at = size_t(r) * W + size_t(x);
        uint32_t lowWord = 0, highWord = 0;
        for (int j = 0; j < p->channels; ++j)
        {
            const int64_t d = Channel(src[at], j);
            int64_t lo = int64_t(kOne) * d, hi = lo;
            for (int i = 0; i < n; ++i)
            {
                const int64_t v =
                    int64_t(kOne) * d + (Channel(src[at + offsets[i]], j) - d) * int64_t(weights[i]);
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
            lowWord |= uint32_t(lo >> 14) << (8 * j);
            highWord |= uint32_t(hi >> 14) << (8 * j);
        }
        minimum[at] = lowWord;
        maximum[at] = highWord;
    }
}

namespace
{
// One coarse row y of width pixels from the finer image's rows 2y and 2y + 1.
void DownsampleHalf(const uint32_t* fine, int32_t fineWidth, uint32_t* coarse, int32_t width, int32_t y)
{
    // Averages 2 x 2 blocks, rounding down. The fine image needs at least 2 * width columns and 2
    // * y + 2 rows, which halving the sizes in Init ensures.
    const uint32_t* a = fine + size_t(2 * y) * fineWidth;
    const uint32_t* b = a + fineWidth;
    for (int32_t x = 0; x < width; ++x)
    {
        uint32_t word = 0;
        for (int j = 0; j < 4; ++j)
        {
            const int32_t s = Channel(a[2 * x], j) + Channel(a[2 * x + 1], j) + Channel(b[2 * x], j) +
                              Channel(b[2 * x + 1], j);
            word |= uint32_t(s >> 2) << (8 * j);
        }
        coarse[size_t(y) * width + x] = word;
    }
}

// Each coarse pixel becomes the detail the finer image shows around it.
void DetailFromLevel(const uint32_t* fine, int32_t fineWidth, uint32_t* coarse, int32_t width, int32_t y)
{
    // The coarse pixel still holds the mean when it is read and is then replaced by the detail.
    // Values 10, 12, 14, 16 have mean 13 and differences summing to 8, stored as 32. A sum of 64
    // or more gives 0, so strong edges receive no noise.
    const uint32_t* a = fine + size_t(2 * y) * fineWidth;
    const uint32_t* b = a + fineWidth;
    for (int32_t x = 0; x < width; ++x)
    {
        const uint32_t c = coarse[size_t(y) * width + x];
        uint32_t word = 0;
        for (int j = 0; j < 4; ++j)
        {
            const int32_t m = Channel(c, j);
            const int32_t s = std::abs(Channel(a[2 * x], j) - m) + std::abs(Channel(a[2 * x + 1], j) - m) +
                              std::abs(Channel(b[2 * x], j) - m) + std::abs(Channel(b[2 * x + 1], j) - m);
            word |= uint32_t(s < 64 ? 4 * s : 0) << (8 * j);
        }
        coarse[size_t(y) * width + x] = word;
    }
}
} // namespace

void TesselEngine::BuildPyramid()
{
    // Each stage reads only the finished one before it; the rows of a stage are independent.
    const uint32_t* src = sampleSource->data();
    const uint32_t* fine[3] = {src, level[0].data(), level[1].data()};
    const int32_t fineWidth[3] = {bandWidth, levelWidth[0], levelWidth[1]};
    for (int i = 0; i < 3; ++i)
        ForRows(0, levelHeight[i],
                [&](int32_t y) { DownsampleHalf(fine[i], fineWidth[i], level[i].data(), levelWidth[i], y); });
    // Runs from coarse to fine because level i is compared with level i - 1 while that one still
    // holds averages; the other direction would compare against detail values.
    for (int i = 2; i >= 0; --i)
        ForRows(0, levelHeight[i],
                [&](int32_t y)
                { DetailFromLevel(fine[i], fineWidth[i], level[i].data(), levelWidth[i], y); });
}

namespace
{
// Rounds the four sums to bytes. The limits are -0.5 and 254.5 in fixed point, so that after
// adding a half the result stays within 0 to 255; negative kernel weights can push a sum past
// either end.
inline uint32_t PackSums(const int32_t* sum)
{
    uint32_t word = 0;
    for (int j = 0; j < 4; ++j)
    {
        const int32_t s = std::min(std::max(sum[j], -8192), 0x3FA000);
        word |= uint32_t((s + 8192) >> 14) << (8 * j);
    }
    return word;
}

// Sums of n x n taps of one map into sum[4]; the products of the weight pairs come precomputed.
template <int N>
inline void AccumulateTaps(const uint32_t* map, int32_t mapWidth, const int32_t* w, int32_t* sum)
{
    // The weights are 2^14 fixed point and their sum is close to 16384, so 32 bits hold the
    // totals.
    int32_t s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    for (int b = 0; b < N; ++b)
    {
        const uint32_t* row = map + size_t(b) * mapWidth;
        for (int a = 0; a < N; ++a)
        {
            const uint32_t word = row[a];
            const int32_t wt = w[b * N + a];
            s0 += int32_t(word & 0xFF) * wt;
            s1 += int32_t((word >> 8) & 0xFF) * wt;
            s2 += int32_t((word >> 16) & 0xFF) * wt;
            s3 += int32_t(word >> 24) * wt;
        }
    }
    sum[0] = s0;
    sum[1] = s1;
    sum[2] = s2;
    sum[3] = s3;
}

// Multiplies the row and column weights into one weight per tap, rounding down to 14 bits.
// PairWeights::Get rounds the same way, which both sampling paths need to give equal pixels.
template <int N> inline void TapProducts(const int32_t* wx, const int32_t* wy, int32_t* w)
{
    for (int b = 0; b < N; ++b)
        for (int a = 0; a < N; ++a)
            w[b * N + a] = int32_t((int64_t(wy[b]) * wx[a]) >> 14);
}
} // namespace

// Here x and y name the top left tap, not the sample, so callers subtract the kernel's reach
// first. An n of 6 selects the six-tap loop and anything else the four-tap one.
uint32_t TesselEngine::Interpolate(const uint32_t* map, int32_t mapWidth, int32_t x, int32_t y,
                                   const int32_t* wx, const int32_t* wy, int n) const
{
    int32_t w[36], sum[4];
    const uint32_t* origin = map + int64_t(y) * mapWidth + x;
    if (n == 6)
    {
        TapProducts<6>(wx, wy, w);
        AccumulateTaps<6>(origin, mapWidth, w, sum);
    }
    else
    {
        TapProducts<4>(wx, wy, w);
        AccumulateTaps<4>(origin, mapWidth, w, sum);
    }
    return PackSums(sum);
}

// Sharpens a value by pushing it towards the nearer end of its range from lo to hi with repeated
// passes of the S-curve, more of them where the edge e is stronger. A channel outside the range,
// or with an empty range, is returned unchanged.
uint32_t TesselEngine::ShapeWithinEnvelope(uint32_t v, uint32_t lo, uint32_t hi, uint32_t e, int32_t channels,
                                           const int32_t* scurve, int32_t phaseBits)
{
    uint32_t out = v;
    const int32_t shift = 14 - phaseBits;
    for (int j = 0; j < channels; ++j)
    {
        const int64_t cv = Channel(v, j), cl = Channel(lo, j), ch = Channel(hi, j);
        if (!(cl < ch && cl <= cv && cv <= ch)) continue;
        const int64_t range = ch - cl;
        const int64_t g = 64 * int64_t(Channel(e, j));
        // The number of passes in fixed point: e = 0 gives 3276, or 0.2 of a pass, and e = 255
        // gives 53803, about 3.28 passes.
        const int64_t n = ((g + 32768) * (g + 1638)) >> 14;
        int64_t t = ((cv - cl) << 14) / range;
        // Rounds up to whole passes, 1 to 4; the last one is then applied only in part.
        const int64_t k = (n + kOne - 1) / kOne;
        int64_t before = t, u = t;
        for (int64_t i = 0; i < k; ++i)
        {
            before = u;
            // As cl <= cv <= ch, u stays within 0 to 16384 and the index within the curve's R + 1
            // entries.
            u = scurve[ShiftRight(u, shift)];
        }
        // Mixes the results before and after the last pass by the fraction left over. With lo 100,
        // hi 200, v 175 and e 0, t is 12288, one pass gives 13985, and 0.2 of the way is 12627, so
        // the channel becomes 177.
        t = before + (((u - before) * (n - int64_t(kOne) * (k - 1))) >> 14);
        int64_t r = cl + ((range * t) >> 14);
        r = r < 0 ? 0 : (r > 255 ? 255 : r);
        out = (out & ~(0xFFu << (8 * j))) | (uint32_t(r) << (8 * j));
    }
    return out;
}

uint32_t TesselEngine::BlendAndShape(uint32_t l, uint32_t b, uint32_t lo, uint32_t hi, uint32_t e) const
{
    // The smooth B-spline where the edges are strong, the sharp Lanczos elsewhere.
    uint32_t v = 0;
    // With l = 200, b = 100 and e = 128 the blend is 200 + (-100 * 128 >> 8) = 150. It lies
    // between the two samples, so it needs no clamping.
    for (int j = 0; j < p->channels; ++j)
    {
        const int32_t cl = Channel(l, j);
        const int32_t blended = cl + ((Channel(b, j) - cl) * Channel(e, j) >> 8);
        v |= uint32_t(blended & 0xFF) << (8 * j);
    }
    return ShapeWithinEnvelope(v, lo, hi, e, p->channels, scurve.data(), phaseBits);
}

// Computes one enlarged pixel at a source position in phase units: with 8 phase bits, 2624 is
// pixel 10 plus phase 64, or 10.25. The four-tap sums start one pixel up and left of it and the
// six-tap sum two, so the loaded band must surround the row.
uint32_t TesselEngine::SampleTessel(int64_t x, int64_t y) const
{
    const int32_t S = phaseBits;
    const int32_t X = int32_t((x >> S) - windowX0);
    const int32_t Yb = int32_t((y >> S) - bandStart);
    // The mask pairs with the downward-rounding shift, so negative positions work too: -64 with 8
    // bits is pixel -1 at phase 192.
    const int32_t px = int32_t(x & phaseMask), py = int32_t(y & phaseMask);
    const int32_t W = bandWidth;

    int32_t w[36], sum[4];
    TapProducts<4>(&bspline[size_t(px) * 4], &bspline[size_t(py) * 4], w);
    const size_t origin4 = size_t(Yb - 1) * W + size_t(X - 1);
    AccumulateTaps<4>(maximum.data() + origin4, W, w, sum);
    const uint32_t hi = PackSums(sum);
    AccumulateTaps<4>(minimum.data() + origin4, W, w, sum);
    const uint32_t lo = PackSums(sum);
    AccumulateTaps<4>(edges.data() + origin4, W, w, sum);
    const uint32_t e = PackSums(sum);
    AccumulateTaps<4>(sampleSource->data() + origin4, W, w, sum);
    const uint32_t b = PackSums(sum);
    TapProducts<6>(&lanczos[size_t(px) * 6], &lanczos[size_t(py) * 6], w);
    AccumulateTaps<6>(sampleSource->data() + size_t(Yb - 2) * W + size_t(X - 2), W, w, sum);
    const uint32_t l = PackSums(sum);
    return BlendAndShape(l, b, lo, hi, e);
}

// Takes a single cubic sample from the same position arithmetic; edges and envelope are not read,
// which is why Run may leave them out.
uint32_t TesselEngine::SampleCubic(int64_t x, int64_t y) const
{
    const int32_t S = phaseBits;
    const int32_t X = int32_t((x >> S) - windowX0);
    const int32_t Yb = int32_t((y >> S) - bandStart);
    const int32_t px = int32_t(x & phaseMask), py = int32_t(y & phaseMask);
    return Interpolate(sampleSource->data(), bandWidth, X - 1, Yb - 1, &lagrange[size_t(px) * 4],
                       &lagrange[size_t(py) * 4], 4);
}

// Gathers what the noise needs from y alone, so a row computes it once. One lattice cell spans
// 16384 units; fy is the distance below the upper lattice line and gy the negative distance to the
// lower one.
TesselEngine::NoiseRow TesselEngine::MakeNoiseRow(int64_t y) const
{
    NoiseRow n;
    n.fy = y & 0x3FFF;
    n.gy = n.fy - kOne;
    n.sy = scurve[size_t(ShiftRight(n.fy, 14 - phaseBits))];
    // 32-bit hash arithmetic, wrapping as the integers of the hash do.
    n.hy = uint32_t(int32_t(y >> 14)) * 14633u;
    return n;
}

int32_t TesselEngine::GradientNoise(int64_t x, int64_t y) const
{
    return GradientNoiseAt(MakeNoiseRow(y), x);
}

// Adds three layers of noise, each scaled by the detail found at its pyramid level. One amount is
// added to every channel, so the noise changes brightness more than colour.
uint32_t TesselEngine::AddNoise(uint32_t pixel, int64_t x, int64_t y, const uint32_t* detail) const
{
    const int32_t S = phaseBits;
    const int64_t nx = ShiftRight(x * noiseScaleX, S - 14);
    const int64_t ny = ShiftRight(y * noiseScaleY, S - 14);
    int64_t acc = 0;
    for (int i = 0; i < 3; ++i)
    {
        int64_t sum = 0;
        for (int j = 0; j < 4; ++j)
            sum += 64 * int64_t(Channel(detail[i], j));
        const int64_t a = sum >> 2;
        // Halving the position per level doubles the size of the noise pattern, in step with the
        // level's coarser pixels.
        const int64_t N = GradientNoise(nx >> i, ny >> i);
        acc += (a * N * 2) >> 14;
    }
    uint32_t out = pixel;
    for (int j = 0; j < p->channels; ++j)
    {
        int64_t v = (int64_t(kOne) * Channel(pixel, j) + int64_t(p->detail) * acc) >> 14;
        v = v < 0 ? 0 : (v > 255 ? 255 : v);
        out = (out & ~(0xFFu << (8 * j))) | (uint32_t(v) << (8 * j));
    }
    return out;
}

// Looks up the three detail levels at a position with the B-spline, then hands them to AddNoise.
// The plain path uses it; SampleRowVector repeats the same arithmetic with prepared weights.
uint32_t TesselEngine::AddDetailNoise(uint32_t pixel, int64_t x, int64_t y) const
{
    const int32_t S = phaseBits;
    uint32_t detail[3];
    for (int i = 0; i < 3; ++i)
    {
        const int64_t A = LevelColumn(i, x);
        const int64_t B = LevelRow(i, y);
        detail[i] = Interpolate(level[i].data(), levelWidth[i], int32_t((A >> S) - 1), int32_t((B >> S) - 1),
                                &bspline[size_t(A & phaseMask) * 4], &bspline[size_t(B & phaseMask) * 4], 4);
    }
    return AddNoise(pixel, x, y, detail);
}

// Prepares a store of two-dimensional weights with one slot per horizontal phase. It keeps a
// pointer to the kernel table, which must therefore stay in place. The stamps start at 0 and the
// generation at 1, so no slot counts as filled.
void TesselEngine::PairWeights::Init(const int32_t* weights, int n, int32_t phases)
{
    table = weights;
    taps = n;
    // Per tap row: the pairs (0, 1) and (2, 3) for four channels each, then (4, 5) with six taps.
    stride = n == 6 ? 6 * 24 : 4 * 16;
    data.assign(size_t(phases) * size_t(stride), 0);
    stamp.assign(size_t(phases), 0);
    generation = 1;
}

// Returns the weights of one horizontal phase combined with the current row's vertical weights,
// building them on first use. This writes to the store, so PrepareRow calls it before any helper
// starts, and sampling only goes through Made.
const int16_t* TesselEngine::PairWeights::Get(int32_t phase)
{
    int16_t* d = &data[size_t(phase) * size_t(stride)];
    if (stamp[size_t(phase)] == generation) return d;
    stamp[size_t(phase)] = generation;
    const int32_t* wx = table + size_t(phase) * size_t(taps);
    const int rowLanes = taps == 6 ? 24 : 16;
    for (int b = 0; b < taps; ++b)
    {
        int16_t* r = d + b * rowLanes;
        for (int a = 0; a < taps; ++a)
        {
            const int16_t w = int16_t((int64_t(wy[b]) * wx[a]) >> 14);
            // Lanes of a pair alternate its two taps, four channels long.
            const int base = (a / 2) * 8 + (a & 1);
            // Places the weight in the four channel lanes of its tap: tap 3 has base 9 and fills
            // lanes 9, 11, 13 and 15, between those of tap 2.
            for (int c = 0; c < 4; ++c)
                r[base + 2 * c] = w;
        }
    }
    return d;
}

// Collects the distinct horizontal phases that the columns use, so that PrepareRow builds each of
// them once per row and no others. Without detail noise the level stores stay empty.
void TesselEngine::InitSampler(RowSampler& sampler, const std::vector<int64_t>& columns) const
{
    sampler.bspline.Init(bspline.data(), 4, phaseCount);
    sampler.lanczos.Init(lanczos.data(), 6, phaseCount);
    sampler.lagrange.Init(lagrange.data(), 4, phaseCount);
    const bool detail = p->detail != 0;
    for (int i = 0; i < 3; ++i)
        sampler.level[i].Init(bspline.data(), 4, detail ? phaseCount : 0);
    std::vector<bool> seen(size_t(phaseCount), false), seenLevel[3];
    for (int i = 0; i < 3; ++i)
        seenLevel[i].assign(detail ? size_t(phaseCount) : 0, false);
    sampler.phases.clear();
    for (int i = 0; i < 3; ++i)
        sampler.levelPhases[i].clear();
    for (const int64_t x : columns)
    {
        const int32_t px = int32_t(x & phaseMask);
        if (!seen[size_t(px)]) sampler.phases.push_back(px);
        seen[size_t(px)] = true;
        if (!detail) continue;
        for (int i = 0; i < 3; ++i)
        {
            const int32_t a = int32_t(LevelColumn(i, x) & phaseMask);
            if (!seenLevel[i][size_t(a)]) sampler.levelPhases[i].push_back(a);
            seenLevel[i][size_t(a)] = true;
        }
    }
}

// Fills the sampler for one destination row. It has to finish before SampleRowVector uses that
// sampler, and again for every new y, as the stored weights include the vertical ones.
void TesselEngine::PrepareRow(RowSampler& sampler, int64_t y) const
{
    const int32_t S = phaseBits;
    const int32_t py = int32_t(y & phaseMask);
    PairWeights& main = cubicSampler ? sampler.lagrange : sampler.bspline;
    main.NewRow(cubicSampler ? &lagrange[size_t(py) * 4] : &bspline[size_t(py) * 4]);
    for (const int32_t px : sampler.phases)
        main.Get(px);
    if (!cubicSampler)
    {
        sampler.lanczos.NewRow(&lanczos[size_t(py) * 6]);
        for (const int32_t px : sampler.phases)
            sampler.lanczos.Get(px);
    }
    if (p->detail == 0) return;
    const int64_t ny = ShiftRight(y * noiseScaleY, S - 14);
    for (int i = 0; i < 3; ++i)
    {
        const int64_t B = LevelRow(i, y);
        sampler.level[i].NewRow(&bspline[size_t(B & phaseMask) * 4]);
        for (const int32_t a : sampler.levelPhases[i])
            sampler.level[i].Get(a);
        // Top row of the four taps within the level, one above the sample's whole position.
        sampler.levelTop[i] = int32_t((B >> S) - 1);
        sampler.noise[i] = MakeNoiseRow(ny >> i);
    }
}

// Gradient noise: the four surrounding lattice corners each get a table vector by hash, and the
// dot products with the offsets to the sample are blended. On a lattice point the result is 0,
// since the near corner's offset is zero and the other three have no weight.
int32_t TesselEngine::GradientNoiseAt(const NoiseRow& row, int64_t x) const
{
    const GradientEntry* table = p->tables->gradients.entries;
    const int64_t fx = x & 0x3FFF, fy = row.fy;
    const int64_t gx = fx - kOne, gy = row.gy;
    const uint32_t h = row.hy + uint32_t(int32_t(x >> 14)) * 14629u;
    auto entry = [&](uint32_t v) -> const GradientEntry&
    {
        // The remainder takes the sign of the hash seen as a signed number, so a negative one is
        // moved up into the table.
        int32_t m = int32_t(v) % GradientTable::kSize;
        if (m < 0) m += GradientTable::kSize;
        return table[m];
    };
    const GradientEntry& c00 = entry(h);
    // The steps are the hash factors of one column and one row, 14629 and 14633, and 29262 is
    // their sum; neighbouring cells therefore agree on the corners they share.
    const GradientEntry& c10 = entry(h + 14629u);
    const GradientEntry& c01 = entry(h + 14633u);
    const GradientEntry& c11 = entry(h + 29262u);
    const int64_t d00 = ((fx * c00.x) >> 14) + ((fy * c00.y) >> 14);
    const int64_t d10 = ((gx * c10.x) >> 14) + ((fy * c10.y) >> 14);
    const int64_t d01 = ((fx * c01.x) >> 14) + ((gy * c01.y) >> 14);
    const int64_t d11 = ((gx * c11.x) >> 14) + ((gy * c11.y) >> 14);
    const int64_t sx = scurve[size_t(ShiftRight(fx, 14 - phaseBits))];
    const int64_t sy = row.sy;
    return int32_t(((d11 * ((sx * sy) >> 14)) >> 14) + ((d10 * ((-gy * sx) >> 14)) >> 14) +
                   ((d00 * ((gy * gx) / 16384)) >> 14) + ((((-gx * sy) >> 14) * d01) >> 14));
}

// Fills row[first] up to but not including row[last]. Several threads may work on one row as long
// as their ranges don't overlap. The plain path computes its weights per pixel and ignores the
// sampler.
void TesselEngine::SampleRow(const RowSampler& sampler, int64_t y, const std::vector<int64_t>& columns,
                             uint32_t* row, int32_t first, int32_t last) const
{
#if defined(__x86_64__)
    if (vectorPath)
    {
        SampleRowVector(sampler, y, columns, row, first, last);
        return;
    }
#endif
    const bool detail = p->detail != 0;
    for (int32_t i = first; i < last; ++i)
    {
        const int64_t x = columns[size_t(i)];
        uint32_t pixel = cubicSampler ? SampleCubic(x, y) : SampleTessel(x, y);
        if (detail) pixel = AddDetailNoise(pixel, x, y);
        row[i] = pixel;
    }
}

#if defined(__x86_64__)
namespace
{
// Four neighbouring words of one tap row times their weights: the low half sums taps 0 and 1,
// the high half taps 2 and 3, one 32-bit sum per channel. Products and sums are the same
// integers as the plain loop's, so the result is too.
__attribute__((target("avx2"))) inline __m256i FourTaps(const uint32_t* p, const int16_t* w)
{
    // Interleaves the bytes of two neighbouring pixels channel by channel, so that the
    // multiply-add sums both taps of a channel into one 32-bit lane.
    const __m128i order = _mm_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15);
    const __m128i px = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), order);
    return _mm256_madd_epi16(_mm256_cvtepu8_epi16(px),
                             _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w)));
}

__attribute__((target("avx2"))) inline __m128i TwoTaps(const uint32_t* p, const int16_t* w)
{
    // Loads just two pixels, so a six-tap row reads no further than its sixth pixel; the -1
    // entries clear the unused half.
    const __m128i order = _mm_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i px = _mm_shuffle_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), order);
    return _mm_madd_epi16(_mm_cvtepu8_epi16(px), _mm_loadu_si128(reinterpret_cast<const __m128i*>(w)));
}

__attribute__((target("avx2"))) inline uint32_t PackVector(__m128i sum)
{
    // Same limits and rounding as PackSums; change both together or the two paths will differ.
    sum = _mm_min_epi32(_mm_max_epi32(sum, _mm_set1_epi32(-8192)), _mm_set1_epi32(0x3FA000));
    sum = _mm_srai_epi32(_mm_add_epi32(sum, _mm_set1_epi32(8192)), 14);
    sum = _mm_packus_epi32(sum, sum);
    sum = _mm_packus_epi16(sum, sum);
    return uint32_t(_mm_cvtsi128_si32(sum));
}

__attribute__((target("avx2"))) inline __m128i Fold(__m256i v)
{
    return _mm_add_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
}

__attribute__((target("avx2"))) inline uint32_t Sum4x4(const uint32_t* origin, int32_t stride,
                                                       const int16_t* w)
{
    // Weight rows lie 16 values apart for four taps, as PairWeights lays them out.
    __m256i acc = FourTaps(origin, w);
    acc = _mm256_add_epi32(acc, FourTaps(origin + stride, w + 16));
    acc = _mm256_add_epi32(acc, FourTaps(origin + 2 * stride, w + 32));
    acc = _mm256_add_epi32(acc, FourTaps(origin + 3 * stride, w + 48));
    return PackVector(Fold(acc));
}

__attribute__((target("avx2"))) inline uint32_t Sum6x6(const uint32_t* origin, int32_t stride,
                                                       const int16_t* w)
{
    __m256i acc = _mm256_setzero_si256();
    __m128i rest = _mm_setzero_si128();
    for (int b = 0; b < 6; ++b)
    {
        const uint32_t* row = origin + size_t(b) * stride;
        // Six-tap rows are 24 values long: 16 for taps 0 to 3, then 8 for taps 4 and 5.
        acc = _mm256_add_epi32(acc, FourTaps(row, w + b * 24));
        rest = _mm_add_epi32(rest, TwoTaps(row + 4, w + b * 24 + 16));
    }
    return PackVector(_mm_add_epi32(Fold(acc), rest));
}
} // namespace

// Gives the same pixels as SampleTessel or SampleCubic followed by AddDetailNoise, so any change
// to that arithmetic belongs here as well. PrepareRow must have run on this sampler for the same
// y.
__attribute__((target("avx2"))) void TesselEngine::SampleRowVector(const RowSampler& sampler, int64_t y,
                                                                   const std::vector<int64_t>& columns,
                                                                   uint32_t* row, int32_t first,
                                                                   int32_t last) const
{
    const int32_t S = phaseBits, W = bandWidth;
    const int32_t Yb = int32_t((y >> S) - bandStart);
    const bool detail = p->detail != 0;
    const uint32_t* src = sampleSource->data();
    const int64_t scaleX = noiseScaleX;
    for (int32_t i = first; i < last; ++i)
    {
        const int64_t x = columns[size_t(i)];
        const int32_t X = int32_t((x >> S) - windowX0);
        const int32_t px = int32_t(x & phaseMask);
        uint32_t pixel;
        if (cubicSampler)
            pixel = Sum4x4(src + size_t(Yb - 1) * W + size_t(X - 1), W, sampler.lagrange.Made(px));
        else
        {
            const int16_t* w = sampler.bspline.Made(px);
            const size_t origin4 = size_t(Yb - 1) * W + size_t(X - 1);
            const uint32_t hi = Sum4x4(maximum.data() + origin4, W, w);
            const uint32_t lo = Sum4x4(minimum.data() + origin4, W, w);
            const uint32_t e = Sum4x4(edges.data() + origin4, W, w);
            const uint32_t b = Sum4x4(src + origin4, W, w);
            const uint32_t l = Sum6x6(src + size_t(Yb - 2) * W + size_t(X - 2), W, sampler.lanczos.Made(px));
            pixel = BlendAndShape(l, b, lo, hi, e);
        }
        if (detail)
        {
            const int64_t nx = ShiftRight(x * scaleX, S - 14);
            int64_t acc = 0;
            for (int k = 0; k < 3; ++k)
            {
                const int64_t A = LevelColumn(k, x);
                const uint32_t d = Sum4x4(level[k].data() + size_t(sampler.levelTop[k]) * levelWidth[k] +
                                              size_t((A >> S) - 1),
                                          levelWidth[k], sampler.level[k].Made(int32_t(A & phaseMask)));
                const int64_t a =
                    (64 * (int64_t(d & 0xFF) + ((d >> 8) & 0xFF) + ((d >> 16) & 0xFF) + (d >> 24))) >> 2;
                acc += (a * GradientNoiseAt(sampler.noise[k], nx >> k) * 2) >> 14;
            }
            for (int j = 0; j < p->channels; ++j)
            {
                int64_t v = (int64_t(kOne) * Channel(pixel, j) + int64_t(p->detail) * acc) >> 14;
                v = v < 0 ? 0 : (v > 255 ? 255 : v);
                pixel = (pixel & ~(0xFFu << (8 * j))) | (uint32_t(v) << (8 * j));
            }
        }
        row[i] = pixel;
    }
}
#endif

// Steps through the destination rows from startRow on: load the band, sample a block of rows,
// write them in order. It stops early on an abort, a failed read or a refused write, and leaves in
// startRow the row at which a later run can continue.
void TesselEngine::Run(int mode)
{
    (void)mode; // Tessel sampling is the one mode there is.
    aborted = 0;
    const float sx = p->sourceX, sy = p->sourceY, sw = p->sourceWidth, sh = p->sourceHeight;
    const int32_t dw = p->destWidth, dh = p->destHeight;
    // The window begins 32 pixels before the rectangle and so may have negative coordinates:
    // sourceX = 10.5 gives -22.
    windowX0 = int32_t(std::floor(double(sx))) - kMargin;
    windowY0 = int32_t(std::floor(double(sy))) - kMargin;
    windowHeight = int32_t(std::floor(double(sh) + 2 * kMargin));
    p->SetSourceWindow(windowX0, windowY0, bandWidth, windowHeight);

    // The width alone decides. The cubic sampler reads neither edges nor envelope, so those flags
    // are left out; LoadBand still computes edges when anti-aliasing needs them.
    cubicSampler = sw > float(dw);
    const int flags = cubicSampler ? (kBandAntiAlias | kBandPyramid)
                                   : (kBandEdges | kBandEnvelope | kBandAntiAlias | kBandPyramid);

    int32_t first = p->startRow < 0 ? 0 : p->startRow;
    // Rows finished by an earlier run count as done, so a resumed run's progress goes on from
    // there.
    p->progressDone = int64_t(first) * dw;
    p->progressTotal = int64_t(dh) * dw;

    const int32_t R = phaseCount, S = phaseBits;
    // Aligns pixel centres rather than corners: at twice the size the first sample lies a quarter
    // pixel before the first source pixel.
    const double oy = (double(sh / float(dh)) - 1) * 0.5 + double(sy);
    const int64_t Y0 = std::llround(oy * R);
    // The step keeps four bits more than a phase, so that its rounding error, multiplied by the
    // row number, stays small.
    const int64_t VS = (std::llround(double(sh * float(R))) << (S - 4)) / dh;
    const double ox = (double(sw) / dw - 1) * 0.5 + double(sx);
    const int64_t X0 = std::llround(ox * R);
    const int64_t HS = (std::llround(double(sw) * R) << (S - 4)) / dw;

    std::vector<int64_t> columns(static_cast<size_t>(dw));
    // From 640 to 1920 columns with 256 phases, X0 is -85 and HS is 1365, which gives -85, 0 and
    // 85 for the first three columns. Multiplying by i avoids adding up rounding errors.
    for (int32_t i = 0; i < dw; ++i)
        columns[size_t(i)] = X0 + ((HS * i) >> (S - 4));
    noiseScaleX = int64_t(float(dw) / sw);
    noiseScaleY = int64_t(float(dh) / sh);
    vectorPath = s_vectorPath.load() && CpuHasAvx2();
    const int threads = ThreadCount(int64_t(dh - first) * dw);
    // The calling thread works too, so one helper fewer is started. They must exist before the
    // first LoadBand, which also spreads its rows over them.
    if (threads > 1 && first < dh) workers = std::make_unique<TesselWorkers>(threads - 1);

    // A block of rows, each with its own weights when the vector path is used.
    int32_t maxBlock = 1;
    if (workers)
    {
        // For 1920 columns a row takes 7680 bytes; 546 would fit, so the block is capped at 64
        // rows.
        const size_t byBytes = kBlockBytes / (size_t(dw) * 4);
        maxBlock = byBytes > size_t(kMaxBlockRows) ? kMaxBlockRows : (byBytes < 1 ? 1 : int32_t(byBytes));
        // Each block row has its own weight tables of 800 bytes per phase, and these are limited
        // to 16 MB: 256 phases allow 81 rows, 16384 phases only one.
        const size_t samplerBytes = size_t(phaseCount) * (64 + 144 + 3 * 64) * 2;
        const size_t bySamplers = kBlockBytes * 4 / samplerBytes;
        if (vectorPath && size_t(maxBlock) > bySamplers) maxBlock = bySamplers < 1 ? 1 : int32_t(bySamplers);
    }
    std::vector<RowSampler> samplers(static_cast<size_t>(vectorPath ? maxBlock : 1));
    if (vectorPath)
        for (RowSampler& sampler : samplers)
            InitSampler(sampler, columns);
    std::vector<uint32_t> block(size_t(maxBlock) * size_t(dw));
    std::vector<int64_t> blockY(static_cast<size_t>(maxBlock));
    std::unique_ptr<std::atomic<int32_t>[]> rowDone(new std::atomic<int32_t>[size_t(maxBlock)]);
    const int32_t chunksPerRow = (dw + kColumnChunk - 1) / kColumnChunk;
    const TesselWorkers::Task sampleTask = [&](int32_t b, int32_t, int)
    {
        // The work item number encodes row and chunk: with 8 chunks per row, item 11 is row 1,
        // chunk 3, columns 384 to 511. The last chunk of a row may be shorter.
        const int32_t r = b / chunksPerRow;
        const int32_t c0 = (b % chunksPerRow) * kColumnChunk;
        const int32_t c1 = c0 + kColumnChunk < dw ? c0 + kColumnChunk : dw;
        SampleRow(samplers[vectorPath ? size_t(r) : 0], blockY[size_t(r)], columns, &block[size_t(r) * dw],
                  c0, c1);
        // The release pairs with the acquire in the waiting loop below, so once the count reaches
        // dw the row's pixels are visible to the writing thread.
        rowDone[size_t(r)].fetch_add(c1 - c0, std::memory_order_release);
    };
    auto rowPosition = [&](int32_t t) { return Y0 + ((VS * t) >> (S - 4)); };

    int32_t finished = first;
    for (int32_t t = first; t < dh && !aborted;)
    {
        const int64_t y = rowPosition(t);
        LoadBand((y >> S) - kMargin, (y >> S) + kMargin, flags);
        if (aborted) break;
        int32_t n = 1;
        // Extends the block while the loaded band still reaches 32 rows below the sample. Rows
        // only move down, so the top needs no test. A band of 100 to 179 serves source rows 132 to
        // 147.
        while (n < maxBlock && t + n < dh && (rowPosition(t + n) >> S) + kMargin < bandStart + bandHeight)
            ++n;
        for (int32_t r = 0; r < n; ++r)
        {
            // Positions, counters and weights are set before Start, because the helpers read them
            // as soon as they run.
            blockY[size_t(r)] = rowPosition(t + r);
            rowDone[size_t(r)].store(0, std::memory_order_relaxed);
            if (vectorPath) PrepareRow(samplers[size_t(r)], blockY[size_t(r)]);
        }
        if (workers) workers->Start(n * chunksPerRow, 1, sampleTask);
        for (int32_t r = 0; r < n; ++r)
        {
            // The abort test comes once for every pixel of the row, on this thread; helpers
            // compute the rows meanwhile (reading nothing the test could change), and a row
            // whose test stops the run is not written.
            for (int32_t i = 0; i < dw; ++i)
                if (p->IsAborted())
                {
                    aborted = -1;
                    p->progressDone += dw;
                    break;
                }
            if (aborted) break;
            uint32_t* row = &block[size_t(r) * dw];
            if (workers)
            {
                // Rather than only waiting, this thread takes chunks itself, and yields when there
                // is none to take.
                while (rowDone[size_t(r)].load(std::memory_order_acquire) < dw)
                    if (!workers->TryWork(0)) ZelThread::Yield();
            }
            else
                SampleRow(samplers[0], blockY[size_t(r)], columns, row, 0, dw);
            p->progressDone += dw;
            const bool goOn = p->WriteRow(t + r, row);
            // The row has reached the destination either way.
            finished = t + r + 1;
            if (!goOn)
            {
                aborted = -1;
                break;
            }
        }
        if (workers)
        {
            // The helpers must be out of the band and the block buffer before the next pass moves
            // the band and reuses the buffer, also when the loop above ended early.
            workers->StopTask();
            workers->HelpAndJoin();
        }
        t += n;
    }
    // Counts rows handed to WriteRow, not rows computed, so sampled rows that were never written
    // are done again on a later run.
    p->startRow = finished;
    workers.reset();
}

// Runs the whole job on the calling thread and returns when it is over. The size tests are written
// as negated comparisons so that a NaN is refused too; null parameters are ignored.
void RunTesselEngine(TesselParams* params, int mode)
{
    if (!params) return;
    // Nothing to step through: an empty or unusable rectangle on either side writes no rows.
    if (params->destWidth <= 0 || params->destHeight <= 0 || !(params->sourceWidth > 0) ||
        !(params->sourceHeight > 0) || !std::isfinite(params->sourceX) || !std::isfinite(params->sourceY) ||
        !std::isfinite(params->sourceWidth) || !std::isfinite(params->sourceHeight))
        return;
    auto engine = std::make_unique<TesselEngine>(params);
    engine->Init();
    engine->Run(mode);
}
