#include "common/resamplers/bicubic.h"
#include "zel/cpufeatures.h"

#include <atomic>
#include <new>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "common/methodregistry.h"
#include "common/oxmethodpreset.h"
#include "common/previewcache.h"
#include "common/resizerinterface.h"
#include "common/unsharpmaskpostprocess.h"
#include "libs/gfxlib/imageaccessor.h"
#include "zel/edgefold.h"
#include "zel/zelmem.h"

namespace
{
std::atomic<int> s_maxThreads{0};
std::atomic<int64_t> s_failAtRow{-1};

// The injected allocation failure of the tests, at the row it was set for.
void MaybeFailAllocation()
{
    if (s_failAtRow.load(std::memory_order_relaxed) < 0) return;
    if (s_failAtRow.fetch_sub(1) == 0) throw std::bad_alloc();
}
std::atomic<bool> s_vectorEnabled{true};

const FilterSettingInfo kClassicSettings[] = {
    {1, "Unsharp masking", FilterSettingInfo::kSwitch, -1, 1, L"nousm", L"disable-unsharpmasking"},
    {1, "Intensity", FilterSettingInfo::kSlider, 0, 5, L"in", L"intensity"},
    {1, "Radius", FilterSettingInfo::kSlider, 0, 10, L"ra", L"radius"},
};

// The abort test runs once the pixel counter has reached this many.
constexpr int32_t kAbortInterval = 64000;
// Below this many destination pixels a run stays on the calling thread.
constexpr int64_t kThreadedMinPixels = 1 << 17;
constexpr int32_t kBlockRows = 8;
// Each block reads again the taps - 1 source rows above its first one, which its worker's
// window did not hold: blocks of about a megabyte keep that re-reading small (at 2x Lanczos
// on 8000-pixel 16-bit RGB rows, 21 rows a block read 1.5 source rows for one instead of 2.25
// with 8), and the blocks in flight together take up most of a 32 MB shared level-3 cache,
// from which the handing-on thread copies them out. Every worker still gets a few blocks,
// however short the image.
constexpr size_t kBlockBytes = size_t(1) << 20;
constexpr int32_t kMaxBlockRows = 64;
constexpr size_t kBlocksInFlightBytes = size_t(24) << 20;
constexpr int32_t kMinBlocksPerWorker = 4;

// Everything that depends only on the run, the column or the fraction, computed once.
struct Plan
{
    const FilterGeneralInterpolation* method = nullptr;
    ImageAccessor* source = nullptr;
    int32_t taps = 0, half = 0, channels = 0;
    int32_t dw = 0, dh = 0;
    int64_t startY = 0, stepY = 0;
    int32_t firstColumn = 0, columnCount = 0;
    std::vector<int32_t> column;      // window column of destination column k, from firstColumn
    std::vector<int32_t> columnClass; // index of the column's fraction in classWeights
    std::vector<double> classWeights; // normalised horizontal weights, taps per class
    int32_t classCount = 0;
    bool vector = false;
    // An enlargement by a whole factor (or none): destination column k = phase + period x m
    // reads window column phaseColumn[phase] + m with the weights of phaseClass[phase], so
    // runs of pixels of one phase slide along the source one column at a time. 0: no period.
    int32_t period = 0;
    std::vector<int32_t> phaseColumn, phaseClass;
};

// The smallest period of at most 8 columns that describes every destination column, or 0.
int32_t FindColumnPeriod(const Plan& p)
{
    for (int32_t period = 1; period <= 8 && period <= p.dw; ++period)
    {
        bool fits = true;
        for (int32_t k = period; k < p.dw && fits; ++k)
            fits = p.column[size_t(k)] == p.column[size_t(k % period)] + k / period &&
                   p.columnClass[size_t(k)] == p.columnClass[size_t(k % period)];
        if (fits) return period;
    }
    return 0;
}

void NormaliseWeights(double* w, int32_t n)
{
    double s = 0;
    for (int32_t i = 0; i < n; ++i)
        s += w[i];
    if (s < 0.0001) return;
    const double inv = 1.0 / s;
    for (int32_t i = 0; i < n; ++i)
        w[i] *= inv;
}

inline uint16_t ClampSample(int32_t v)
{
    return uint16_t(v >= 65536 ? 65535 : (v <= 0 ? 0 : v));
}

// One reader of the source: its window of rows and the integer weights of its current row.
class RowComputer
{
public:
    explicit RowComputer(const Plan& p)
        : plan(p), cache(p.source, p.firstColumn, p.columnCount, p.channels), pairTaps((p.taps + 1) & ~1),
          weights(size_t(p.classCount) * p.taps * p.taps), weights16(size_t(p.classCount) * pairTaps * 8),
          offsets(size_t(p.classCount)), weightPairs(p.period ? size_t(p.classCount) * p.taps * (pairTaps / 2) : 0)
    {
    }

    // False when memory for the source rows ran out; the row is then black.
    bool Compute(int32_t r, uint16_t* out);

private:
    void BuildWeights(int32_t fraction);
    void ScalarPixel(int32_t k, uint16_t* out) const;
#if defined(__x86_64__)
    __attribute__((target("avx2"))) void VectorRow(uint16_t* out, int32_t firstPixel) const;
    __attribute__((target("avx2"))) int32_t PeriodicRow(uint16_t* out) const;
    template <int Taps> __attribute__((target("avx2"))) int32_t PeriodicRowOf(uint16_t* out) const;
#endif

    const Plan& plan;
    FilterGeneralInterpolation::SourceCache cache;
    int32_t pairTaps;
    std::vector<int32_t> weights;   // per class: taps x taps, row-major (vertical tap first)
    std::vector<int16_t> weights16; // per class: pairTaps rows of 8 lanes, zero beyond the taps
    std::vector<uint32_t> offsets;  // per class: 32768 x the weight sum, undoes the sample offset
    // per class: for each tap row, the weights of tap columns 2q and 2q + 1 as two 16-bit
    // halves of one word (the second 0 beyond the taps), for the periodic path
    std::vector<int32_t> weightPairs;
    int32_t lastFraction = -1;
    int32_t lastWindow = ScanLineCache::kNoRow;
    bool vectorWeights = false;
    uint8_t** lines = nullptr;
};

void RowComputer::BuildWeights(int32_t fraction)
{
    const int32_t T = plan.taps, H = plan.half;
    const double f = fraction / 4096.0;
    double wy[64];
    for (int32_t i = 0; i < T; ++i)
        wy[i] = plan.method->Kernel(double(i - H) - f);
    NormaliseWeights(wy, T);

    vectorWeights = plan.vector;
    for (int32_t c = 0; c < plan.classCount; ++c)
    {
        const double* wx = &plan.classWeights[size_t(c) * T];
        int32_t* w = &weights[size_t(c) * T * T];
        uint32_t sum = 0;
        for (int32_t i = 0; i < T; ++i)
        {
            const double wyi = wy[i] * 8192;
            for (int32_t j = 0; j < T; ++j)
            {
                const int32_t iw = int32_t(wx[j] * wyi);
                w[i * T + j] = iw;
                sum += uint32_t(iw);
                if (iw > 32767 || iw < -32768) vectorWeights = false;
            }
        }
        offsets[size_t(c)] = sum * 32768u;
        if (plan.period)
        {
            const int32_t pairs = pairTaps / 2;
            int32_t* wp = &weightPairs[size_t(c) * T * pairs];
            for (int32_t i = 0; i < T; ++i)
                for (int32_t q = 0; q < pairs; ++q)
                {
                    const int32_t lo = w[i * T + 2 * q], hi = 2 * q + 1 < T ? w[i * T + 2 * q + 1] : 0;
                    wp[i * pairs + q] = int32_t(uint32_t(uint16_t(lo)) | uint32_t(uint16_t(hi)) << 16);
                }
        }
        if (plan.vector)
        {
            int16_t* v = &weights16[size_t(c) * pairTaps * 8];
            for (int32_t i = 0; i < pairTaps; ++i)
                for (int32_t j = 0; j < 8; ++j)
                    v[i * 8 + j] = int16_t(i < T && j < T ? w[i * T + j] : 0);
        }
    }
    lastFraction = fraction;
}

void RowComputer::ScalarPixel(int32_t k, uint16_t* out) const
{
    const int32_t T = plan.taps, C = plan.channels;
    const int32_t col = plan.column[size_t(k)];
    const int32_t* w = &weights[size_t(plan.columnClass[size_t(k)]) * T * T];
    const int32_t stride = cache.GetPlaneStride();
    for (int32_t c = 0; c < C; ++c)
    {
        uint32_t acc = 0;
        for (int32_t i = 0; i < T; ++i)
        {
            const auto* s = reinterpret_cast<const uint16_t*>(lines[i]) + size_t(c) * stride + col;
            for (int32_t j = 0; j < T; ++j)
                acc += uint32_t(w[i * T + j]) * uint32_t(uint16_t(s[j] ^ 0x8000));
        }
        out[c] = ClampSample(int32_t(acc) >> 13);
    }
}

#if defined(__x86_64__)
// Products of weights and offset samples summed in pairs (exact in 32 bits); the offset is
// taken back with the class's weight sum, so the result equals the plain integer sum.
namespace
{
// Channel sums of one pixel to 16-bit samples: the offset of the samples taken back, the
// 13-bit shift and the clamp to 0..65535.
__attribute__((target("avx2"))) inline void StorePixel(const __m128i* sums, uint32_t offset, uint16_t* out,
                                                       int32_t C)
{
    const __m128i t01 = _mm_hadd_epi32(sums[0], sums[1]);
    const __m128i t23 = _mm_hadd_epi32(sums[2], sums[3]);
    __m128i total = _mm_hadd_epi32(t01, t23);
    total = _mm_add_epi32(total, _mm_set1_epi32(int32_t(offset)));
    total = _mm_srai_epi32(total, 13);
    const __m128i packed = _mm_packus_epi32(total, total); // clamps to 0..65535
    uint16_t px[8];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(px), packed);
    for (int32_t c = 0; c < C; ++c)
        out[c] = px[c];
}

__attribute__((target("avx2"))) inline __m128i Fold(__m256i acc)
{
    return _mm_add_epi32(_mm256_castsi256_si128(acc), _mm256_extracti128_si256(acc, 1));
}
} // namespace

// Neighbouring destination pixels whose windows start at the same column (every other pixel
// when enlarging 2x) share the sample loads.
__attribute__((target("avx2"))) void RowComputer::VectorRow(uint16_t* out, int32_t firstPixel) const
{
    const int32_t C = plan.channels, dw = plan.dw;
    const int32_t stride = cache.GetPlaneStride();
    const int32_t pairs = pairTaps / 2;
    const int16_t* rowPtr[64];
    for (int32_t i = 0; i < pairTaps; ++i)
        rowPtr[i] = reinterpret_cast<const int16_t*>(lines[i < plan.taps ? i : plan.taps - 1]);
    for (int32_t k = firstPixel; k < dw; ++k)
    {
        const int32_t col = plan.column[size_t(k)];
        const int32_t cls = plan.columnClass[size_t(k)];
        const int16_t* w = &weights16[size_t(cls) * pairTaps * 8];
        const bool twin = k + 1 < dw && plan.column[size_t(k) + 1] == col;
        const int32_t cls2 = twin ? plan.columnClass[size_t(k) + 1] : cls;
        const int16_t* w2 = &weights16[size_t(cls2) * pairTaps * 8];
        __m128i sums[4], sums2[4];
        for (int32_t c = 0; c < 4; ++c)
        {
            if (c >= C)
            {
                sums[c] = sums2[c] = _mm_setzero_si128();
                continue;
            }
            __m256i acc = _mm256_setzero_si256(), acc2 = _mm256_setzero_si256();
            const size_t off = size_t(c) * stride + col;
            for (int32_t p = 0; p < pairs; ++p)
            {
                const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rowPtr[2 * p] + off));
                const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rowPtr[2 * p + 1] + off));
                const __m256i sv = _mm256_inserti128_si256(_mm256_castsi128_si256(a), b, 1);
                acc = _mm256_add_epi32(
                    acc,
                    _mm256_madd_epi16(sv, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w + p * 16))));
                if (twin)
                    acc2 = _mm256_add_epi32(
                        acc2, _mm256_madd_epi16(
                                  sv, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w2 + p * 16))));
            }
            sums[c] = Fold(acc);
            sums2[c] = Fold(acc2);
        }
        StorePixel(sums, offsets[size_t(cls)], out + size_t(k) * C, C);
        if (twin)
        {
            ++k;
            StorePixel(sums2, offsets[size_t(cls2)], out + size_t(k) * C, C);
        }
    }
}
#endif

// Sixteen pixels of one phase at a time, one channel plane at a time: for each tap row and pair
// of tap columns, the samples under the sixteen pixels and those one column on are interleaved
// and multiplied by the pair of weights, so each instruction adds two products to each of
// eight sums and no sum is ever folded across lanes. The same products as the per-pixel path,
// added in another order: the 32-bit sums wrap alike, so the results are the same. Returns the
// first pixel it left, from where every pixel is left to the per-pixel path.
// With the taps known the compiler unrolls the tap loops and keeps the sums in registers.
__attribute__((target("avx2"))) int32_t RowComputer::PeriodicRow(uint16_t* out) const
{
    switch (plan.taps)
    {
    case 1: return PeriodicRowOf<1>(out);
    case 2: return PeriodicRowOf<2>(out);
    case 3: return PeriodicRowOf<3>(out);
    case 4: return PeriodicRowOf<4>(out);
    case 5: return PeriodicRowOf<5>(out);
    case 6: return PeriodicRowOf<6>(out);
    case 7: return PeriodicRowOf<7>(out);
    case 8: return PeriodicRowOf<8>(out);
    default: return 0;
    }
}

template <int Taps> __attribute__((target("avx2"))) int32_t RowComputer::PeriodicRowOf(uint16_t* out) const
{
    constexpr int32_t T = Taps, pairs = (Taps + 1) / 2;
    const int32_t P = plan.period, C = plan.channels;
    const int32_t stride = cache.GetPlaneStride();
    // Whole blocks of 16 pixels in every phase.
    const int32_t blocks = (plan.dw / P) / 16;
    for (int32_t b = 0; b < blocks; ++b)
        for (int32_t phase = 0; phase < P; ++phase)
        {
            const int32_t cls = plan.phaseClass[size_t(phase)];
            const int32_t col = plan.phaseColumn[size_t(phase)] + 16 * b;
            const int32_t* wp = &weightPairs[size_t(cls) * T * pairs];
            const __m256i offset = _mm256_set1_epi32(int32_t(offsets[size_t(cls)]));
            uint16_t* first = out + (size_t(phase) + size_t(P) * 16 * size_t(b)) * C;
            for (int32_t c = 0; c < C; ++c)
            {
                __m256i lo = _mm256_setzero_si256(), hi = _mm256_setzero_si256();
                for (int32_t i = 0; i < T; ++i)
                {
                    const int16_t* s = reinterpret_cast<const int16_t*>(lines[i]) + size_t(c) * stride + col;
                    for (int32_t q = 0; q < pairs; ++q)
                    {
                        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 2 * q));
                        const __m256i n = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 2 * q + 1));
                        const __m256i w = _mm256_set1_epi32(wp[i * pairs + q]);
                        lo = _mm256_add_epi32(lo, _mm256_madd_epi16(_mm256_unpacklo_epi16(a, n), w));
                        hi = _mm256_add_epi32(hi, _mm256_madd_epi16(_mm256_unpackhi_epi16(a, n), w));
                    }
                }
                // lo holds pixels 0-3 and 8-11, hi 4-7 and 12-15; the pack puts them in order.
                lo = _mm256_srai_epi32(_mm256_add_epi32(lo, offset), 13);
                hi = _mm256_srai_epi32(_mm256_add_epi32(hi, offset), 13);
                alignas(32) uint16_t v[16];
                _mm256_store_si256(reinterpret_cast<__m256i*>(v), _mm256_packus_epi32(lo, hi));
                uint16_t* o = first + c;
                for (int32_t m = 0; m < 16; ++m)
                    o[size_t(m) * P * C] = v[m];
            }
        }
    return blocks * 16 * P;
}

bool RowComputer::Compute(int32_t r, uint16_t* out)
{
    MaybeFailAllocation();
    const int64_t q = plan.startY + int64_t(r) * plan.stepY - int64_t(plan.half) * 4096;
    const int32_t window = int32_t(q >> 12);
    const int32_t fraction = int32_t(q & 0xFFF);
    if (fraction != lastFraction) BuildWeights(fraction);
    if (window != lastWindow || !lines)
    {
        lines = cache.GetLines(window, cache.GetLineBytes(), plan.taps);
        lastWindow = window;
    }
    if (!lines)
    {
        ZelMemset(out, 0, uint64_t(plan.dw) * plan.channels * 2);
        return false;
    }
#if defined(__x86_64__)
    if (vectorWeights)
    {
        VectorRow(out, plan.period ? PeriodicRow(out) : 0);
        return true;
    }
#endif
    for (int32_t k = 0; k < plan.dw; ++k)
        ScalarPixel(k, out + size_t(k) * plan.channels);
    return true;
}

// Runs the abort test exactly where a per-pixel counter would: before a pixel once the
// counter has reached the interval. True when the row must not be written.
bool AbortWithinRow(int32_t& counter, int32_t pixels, ResizerInterface* resizer)
{
    while (pixels > 0)
    {
        if (counter >= kAbortInterval)
        {
            counter = 0;
            --pixels;
            if (resizer && resizer->CheckAbort()) return true;
        }
        else
        {
            const int32_t m = kAbortInterval - counter < pixels ? kAbortInterval - counter : pixels;
            counter += m;
            pixels -= m;
        }
    }
    return false;
}

// Blocks of destination rows shared out to the workers as they come free. At most
// slotCount blocks are claimed and not yet handed on, so block n always finds slot
// n % slotCount free: a worker takes a permit before it claims a block, and the thread that
// hands the rows on returns one per block.
struct BlockQueue
{
    // rowStride: the 16-bit units a row takes in a slot.
    BlockQueue(int32_t first, int32_t last, int32_t rows, int32_t slots, size_t rowStride)
        : firstRow(first), lastRow(last), blockRows(rows), blockCount((last - first + rows - 1) / rows),
          slotCount(slots), slotRowStride(rowStride), permits(slots, 0)
    {
        for (int32_t i = 0; i < slots; ++i)
        {
            // Not cleared: every row is computed before it is read, and clearing tens of
            // megabytes on this thread is a cost paid before any worker starts, every run.
            slot.emplace_back(new uint16_t[rowStride * size_t(rows)]);
            ready.push_back(std::make_unique<ZelSemaphore>(0, 0));
        }
    }

    int32_t firstRow, lastRow, blockRows, blockCount, slotCount;
    size_t slotRowStride;
    std::vector<std::unique_ptr<uint16_t[]>> slot;
    // With a destination that prepares rows, the workers hold its prepared rows in the slots
    // (placed at destX, destY + row), and whether each row's preparation succeeded.
    ImageAccessor* prepareInto = nullptr;
    int32_t destX = 0, destY = 0;
    std::vector<std::vector<uint8_t>> prepared;
    std::vector<std::unique_ptr<ZelSemaphore>> ready;
    ZelSemaphore permits;
    // Claimed once per block by every worker; on a cache line of its own, so that the claims
    // do not keep taking away the line of the flags that every worker reads for every row.
    alignas(64) std::atomic<int32_t> next{0};
    alignas(64) std::atomic<bool> stop{false};
    // A worker ran out of memory: the run ends, and the thread handing rows on reports it.
    std::atomic<bool> outOfMemory{false};
};

// A worker computing blocks of rows. With sharpening it also computes the e rows on either
// side of its block and sharpens the block itself, so the sharpening runs on all processors
// too; the rows are the same as those of the post process's own row window.
class RowThread : public ZelThread
{
public:
    RowThread(const Plan& p, BlockQueue& q, const UnsharpMaskPostProcess* sharpener)
        : ZelThread("fgi:worker"), plan(p), queue(q), computer(p), sharpen(sharpener)
    {
        if (sharpen)
        {
            const int32_t e = sharpen->GetHalfWidth();
            padded.resize(size_t(queue.blockRows + 2 * e));
            for (auto& line : padded)
                line.assign(size_t(p.dw + 2 * e) * p.channels, 0);
        }
        if (sharpen || queue.prepareInto) row.assign(size_t(p.dw) * p.channels, 0);
    }

    void Run() override
    {
        for (;;)
        {
            queue.permits.Wait();
            if (queue.stop.load()) break;
            const int32_t n = queue.next.fetch_add(1);
            if (n >= queue.blockCount) break;
            const int32_t r0 = queue.firstRow + n * queue.blockRows;
            const int32_t r1 = r0 + queue.blockRows < queue.lastRow ? r0 + queue.blockRows : queue.lastRow;
            try
            {
                ComputeBlock(r0, r1, size_t(n % queue.slotCount));
            }
            catch (const std::bad_alloc&)
            {
                // The block is still posted, so that the thread waiting for it wakes and sees
                // the failure instead of waiting for ever.
                queue.outOfMemory = true;
                queue.stop = true;
            }
            queue.ready[size_t(n % queue.slotCount)]->Post();
        }
    }

    void ComputeBlock(int32_t r0, int32_t r1, size_t slot)
    {
        uint16_t* out = queue.slot[slot].get();
        const size_t rowSamples = queue.slotRowStride;
        if (!sharpen && queue.prepareInto)
        {
            // Each row is computed into this worker's own row, which stays in its cache, and
            // only the destination's prepared form goes to the slot.
            uint8_t* ok = queue.prepared[slot].data();
            for (int32_t r = r0; r < r1 && !queue.stop.load(std::memory_order_relaxed); ++r)
            {
                computer.Compute(r, row.data());
                ok[r - r0] = queue.prepareInto->PrepareRow(
                    queue.destX, queue.destY + r, plan.dw, reinterpret_cast<const uint8_t*>(row.data()),
                    reinterpret_cast<uint8_t*>(out + size_t(r - r0) * rowSamples));
            }
            return;
        }
        if (!sharpen)
        {
            for (int32_t r = r0; r < r1 && !queue.stop.load(std::memory_order_relaxed); ++r)
                computer.Compute(r, out + size_t(r - r0) * rowSamples);
            return;
        }
        const int32_t e = sharpen->GetHalfWidth(), n = 2 * e + 1;
        const int32_t lo = r0 - e > 0 ? r0 - e : 0;
        const int32_t hi = r1 - 1 + e < plan.dh - 1 ? r1 - 1 + e : plan.dh - 1;
        const int32_t bpp = plan.channels * 2;
        for (int32_t i = lo; i <= hi; ++i)
        {
            if (queue.stop.load(std::memory_order_relaxed)) return;
            computer.Compute(i, row.data());
            UnsharpMaskPostProcess::PadRow(reinterpret_cast<const uint8_t*>(row.data()), plan.dw,
                                           reinterpret_cast<uint8_t*>(padded[size_t(i - lo)].data()),
                                           plan.dw + 2 * e, e, bpp);
        }
        std::vector<const uint8_t*> window(static_cast<size_t>(n), nullptr);
        for (int32_t a = r0; a < r1; ++a)
        {
            for (int32_t u = 0; u < n; ++u)
            {
                const int32_t src = static_cast<int32_t>(FoldIntoRange(a - e + u, plan.dh, kFoldClamp));
                window[size_t(u)] = reinterpret_cast<const uint8_t*>(padded[size_t(src - lo)].data());
            }
            sharpen->FilterWindow(window.data(),
                                  reinterpret_cast<uint8_t*>(out + size_t(a - r0) * rowSamples), plan.dw,
                                  scratch);
        }
    }

    const Plan& plan;
    BlockQueue& queue;
    RowComputer computer;
    const UnsharpMaskPostProcess* sharpen;
    std::vector<std::vector<uint16_t>> padded;
    std::vector<uint16_t> row;
    UnsharpMaskPostProcess::FilterScratch scratch;
};
} // namespace

FilterGeneralInterpolation::SourceCache::SourceCache(ImageAccessor* src, int32_t first, int32_t count,
                                                     int32_t ch)
    : source(src), firstColumn(first), columnCount(count), channels(ch), planeStride(count + 8)
{
}

FilterGeneralInterpolation::SourceCache::~SourceCache()
{
    ZelFree(readBuffer);
}

void FilterGeneralInterpolation::SourceCache::FillLine(int32_t row, uint8_t* line)
{
    if (readBufferPixels < columnCount)
    {
        ZelFree(readBuffer);
        readBuffer = static_cast<uint16_t*>(ZelMalloc(uint64_t(columnCount) * channels * 2));
        readBufferPixels = readBuffer ? columnCount : 0;
    }
    auto* planes = reinterpret_cast<int16_t*>(line);
    if (!readBuffer)
    {
        ZelMemset(line, 0, uint64_t(GetLineBytes()));
        return;
    }
    source->ReadRow(firstColumn, row, columnCount, reinterpret_cast<uint8_t*>(readBuffer), nullptr);
    for (int32_t c = 0; c < channels; ++c)
    {
        int16_t* plane = planes + size_t(c) * planeStride;
        const uint16_t* s = readBuffer + c;
        for (int32_t x = 0; x < columnCount; ++x)
            plane[x] = int16_t(uint16_t(s[size_t(x) * channels] ^ 0x8000));
        for (int32_t x = columnCount; x < planeStride; ++x)
            plane[x] = 0;
    }
}

FilterGeneralInterpolation::FilterGeneralInterpolation() = default;
FilterGeneralInterpolation::~FilterGeneralInterpolation() = default;

void FilterGeneralInterpolation::SetMaxThreads(int n)
{
    s_maxThreads = n;
}

void FilterGeneralInterpolation::FailAllocationAtRow(int64_t n)
{
    s_failAtRow = n;
}

void FilterGeneralInterpolation::SetVectorPathEnabled(bool on)
{
    s_vectorEnabled = on;
}

float FilterGeneralInterpolation::GetProgress()
{
    ZelLockGuard guard(progressLock, __LINE__, __FILE__);
    return total ? float(double(done) / double(total)) : 0.0f;
}

void FilterGeneralInterpolation::InitClassicSettings()
{
    for (const FilterSettingInfo& info : kClassicSettings)
        AddSettingInfo(&info);
    struct
    {
        const wchar_t* name;
        int32_t state;
    } const presets[] = {{L"With Unsharp masking", 1}, {L"Without Unsharp masking", 0}};
    const float values[] = {1.0f, 1.0f, 2.5f};
    for (const auto& p : presets)
    {
        auto* preset = new oxMethodPreset(this, p.name);
        for (uint64_t i = 0; i < preset->GetCount() && i < 3; ++i)
        {
            preset->GetSetting(i)->state = p.state;
            preset->GetSetting(i)->value = values[i];
        }
        AddBuiltInPreset(preset);
    }
}

void FilterGeneralInterpolation::Process(ImageAccessor* source, const FloatRect& sr, ImageAccessor* dest,
                                         const IntRect& dr, ResizerInterface* resizer, bool useCache,
                                         uint32_t cacheKey)
{
    // Rows are read and written as C unsigned 16-bit samples per pixel; a destination of
    // another layout would be handed rows it cannot hold, so nothing is written then.
    const PixelFormat sourceFormat = source->GetPixelFormat();
    const int32_t C = int32_t(sourceFormat.GetChannelCount());
    // Positions are whole 1/4096 steps in 32 bits: a source rectangle that is empty, not a
    // number or beyond 2^24 pixels cannot be stepped through and writes nothing either.
    const double kLimit = 16777216.0;
    const bool rectOk = std::fabs(double(sr.x)) < kLimit && std::fabs(double(sr.y)) < kLimit &&
                        sr.width > 0 && sr.height > 0 && double(sr.width) < kLimit &&
                        double(sr.height) < kLimit && dr.width < kLimit && dr.height < kLimit;
    if (!rectOk || dr.width <= 0 || dr.height <= 0 || C <= 0 || sourceFormat.GetBitsPerChannel() != 16 ||
        dest->GetPixelFormat().GetBytesPerPixel() != 2 * C)
    {
        ZelLockGuard guard(progressLock, __LINE__, __FILE__);
        done = 0;
        total = 1;
        return;
    }
    const int32_t T = GetSupport();
    const int32_t H = (T - 1) >> 1;
    const int32_t dw = dr.width, dh = dr.height;

    // 1. Unsharp masking.
    std::unique_ptr<UnsharpMaskPostProcess> usm;
    if (IsOnByKey(L"nousm"))
    {
        usm = std::make_unique<UnsharpMaskPostProcess>(dest);
        usm->SetAmount(GetValueByKey(L"in") * 0.75);
        usm->SetRadius(GetValueByKey(L"ra") * 0.75);
        usm->Begin(dr, dest->GetPixelFormat());
    }

    // 2. Steps and start positions, in 1/4096 source pixel.
    Plan plan;
    plan.method = this;
    plan.source = source;
    plan.taps = T;
    plan.half = H;
    plan.channels = C;
    plan.dw = dw;
    plan.dh = dh;
    const int64_t stepX = int64_t(double(sr.width) * 4096.0 / double(dw));
    const int64_t stepY = int64_t(double(sr.height) * 4096.0 / double(dh));
    const int64_t startX = int64_t(std::floor(double(sr.x) * 4096.0)) + (stepX - 4096) / 2;
    const int64_t startY = int64_t(std::floor(double(sr.y) * 4096.0)) + (stepY - 4096) / 2;
    plan.startY = startY;
    plan.stepY = stepY;

    // 4. The source window's columns; every column any destination pixel touches is held.
    plan.firstColumn = int32_t(startX >> 12) - H;
    int64_t count = T + int64_t(std::floor(sr.x + sr.width)) - int64_t(std::floor(sr.x));
    plan.column.resize(size_t(dw));
    plan.columnClass.resize(size_t(dw));
    std::vector<int32_t> classOfFraction(4096, -1);
    for (int32_t k = 0; k < dw; ++k)
    {
        const int64_t p = (startX & 0xFFF) + int64_t(k) * stepX;
        plan.column[size_t(k)] = int32_t(p >> 12);
        if ((p >> 12) + T > count) count = (p >> 12) + T;
        const int32_t g = int32_t(p & 0xFFF);
        if (classOfFraction[size_t(g)] < 0)
        {
            classOfFraction[size_t(g)] = plan.classCount++;
            for (int32_t j = 0; j < T; ++j)
                plan.classWeights.push_back(Kernel(double(j - H) - g / 4096.0));
            NormaliseWeights(&plan.classWeights[plan.classWeights.size() - size_t(T)], T);
        }
        plan.columnClass[size_t(k)] = classOfFraction[size_t(g)];
    }
    plan.columnCount = int32_t(count);
    plan.vector = s_vectorEnabled && CpuHasAvx2() && T <= 8 && C <= 4;
    if (plan.vector)
    {
        plan.period = FindColumnPeriod(plan);
        for (int32_t phase = 0; phase < plan.period; ++phase)
        {
            plan.phaseColumn.push_back(plan.column[size_t(phase)]);
            plan.phaseClass.push_back(plan.columnClass[size_t(phase)]);
        }
    }

    // 5. Rows already in the preview cache.
    PreviewCache* cache = useCache ? GetPreviewCache() : nullptr;
    int32_t firstRow = cache ? cache->Lookup(dest, IntPoint(dr.x, dr.y), cacheKey) : 0;
    if (firstRow > dh) firstRow = dh;
    // Sharpening needs the rows above the first new one; a partial tile is never stored for
    // a sharpened run, so only a foreign tile under the same key could get here.
    if (usm && firstRow < dh) firstRow = 0;
    // The rows go into the cache as they are handed on, while they are still in this thread's
    // cache: copying the whole tile at the end is a cost every preview tile would wait for.
    std::optional<PreviewCache::RowStore> rowStore;
    if (cache && firstRow < dh) rowStore.emplace(*cache, dest, IntRect(dr.x, dr.y, dw, dh), cacheKey);

    // 6. Progress.
    {
        ZelLockGuard guard(progressLock, __LINE__, __FILE__);
        done = uint64_t(firstRow) * uint64_t(dw);
        total = uint64_t(dh) * uint64_t(dw);
    }

    // 7. The rows, handed on in order by this thread. The progress is every row handed on; it
    // is published once a block and at the end, not under the lock for every row.
    int32_t counter = 0;
    int32_t finished = firstRow;
    auto handOn = [&](int32_t r, const uint16_t* row)
    {
        const int32_t y = dr.y + r;
        if (usm)
            usm->AddRow(y, dw, reinterpret_cast<const uint8_t*>(row));
        else
            dest->WriteRow(dr.x, y, dw, reinterpret_cast<const uint8_t*>(row), nullptr);
        finished = r + 1;
    };
    auto publishProgress = [&]()
    {
        ZelLockGuard guard(progressLock, __LINE__, __FILE__);
        done = uint64_t(finished) * uint64_t(dw);
    };

    const int64_t pixelsLeft = int64_t(dh - firstRow) * dw;
    int workers = s_maxThreads > 0 ? s_maxThreads.load() : ZelThread::GetCPUCount();
    if (workers <= 1 || pixelsLeft < kThreadedMinPixels || dh - firstRow <= kBlockRows)
    {
        RowComputer computer(plan);
        std::vector<uint16_t> row(size_t(dw) * C);
        for (int32_t r = firstRow; r < dh; ++r)
        {
            if (AbortWithinRow(counter, dw, resizer)) break;
            computer.Compute(r, row.data());
            handOn(r, row.data());
            if ((r - firstRow) % kBlockRows == kBlockRows - 1) publishProgress();
        }
        publishProgress();
    }
    else
    {
        ZelThread* current = ZelThread::GetCurrent();
        const int priority = current ? current->GetPriorityClass() : 3;
        const UnsharpMaskPostProcess* sharpener = usm && usm->IsEnabled() ? usm.get() : nullptr;
        const int32_t e = sharpener ? sharpener->GetHalfWidth() : 0;
        const size_t rowSamples = size_t(dw) * C;
        const size_t rowBytes = rowSamples * 2;
        // Sharpening workers recompute 2e rows per block: larger blocks keep that small.
        int32_t blockRows = sharpener ? (8 * e > 32 ? 8 * e : 32) : kBlockRows;
        if (!sharpener)
        {
            const size_t byBytes = kBlockBytes / rowBytes;
            const int32_t byWorkers = (dh - firstRow) / (kMinBlocksPerWorker * workers);
            int32_t rows = byBytes > size_t(kMaxBlockRows) ? kMaxBlockRows : int32_t(byBytes);
            if (rows > byWorkers) rows = byWorkers;
            if (rows > blockRows) blockRows = rows;
        }
        const int32_t blockCount = (dh - firstRow + blockRows - 1) / blockRows;
        if (workers > blockCount) workers = blockCount;
        // A destination that prepares its rows (converts them to what it keeps) lets the
        // workers do that too; the slots then hold the prepared rows, at 16-bit alignment.
        const uint64_t preparedBytes = usm ? 0 : dest->GetPreparedRowBytes(dw);
        const size_t slotRowStride = preparedBytes ? size_t((preparedBytes + 1) / 2) : rowSamples;
        // Room for blocks ahead of the one being handed on, so one slow worker does not idle
        // the others, as far as the blocks in flight stay in the shared cache: the thread
        // handing rows on is the one part that does not scale, and it copies a block much
        // faster from there than from memory. Never fewer than two spare blocks, nor more
        // than four blocks a worker.
        const size_t blockBytes = slotRowStride * 2 * size_t(blockRows);
        const size_t fitting = kBlocksInFlightBytes / (blockBytes ? blockBytes : 1);
        int32_t slots = fitting > size_t(4 * workers) ? 4 * workers : int32_t(fitting);
        if (slots < workers + 2) slots = workers + 2;
        BlockQueue queue(firstRow, dh, blockRows, slots, slotRowStride);
        if (preparedBytes)
        {
            queue.prepareInto = dest;
            queue.destX = dr.x;
            queue.destY = dr.y;
            queue.prepared.assign(size_t(slots), std::vector<uint8_t>(size_t(blockRows), 0));
        }
        std::vector<std::unique_ptr<RowThread>> threads;
        // However this block is left (a failed allocation here included), the workers are
        // stopped and joined before anything they use goes away.
        struct JoinWorkers
        {
            BlockQueue& queue;
            std::vector<std::unique_ptr<RowThread>>& threads;
            ~JoinWorkers()
            {
                queue.stop = true;
                for (size_t w = 0; w < threads.size(); ++w)
                    queue.permits.Post();
                for (auto& t : threads)
                    t->Wait();
            }
        } joinWorkers{queue, threads};
        for (int w = 0; w < workers; ++w)
        {
            threads.push_back(std::make_unique<RowThread>(plan, queue, sharpener));
            threads.back()->Start(priority < 5 ? priority : 5);
        }
        // Sharpened rows are written when the post process would write them: e rows behind
        // the rows handed on, the last ones with the last row. The block's unwritten rows
        // are kept aside before its slot goes back to the worker.
        std::vector<uint16_t> carry(sharpener ? rowSamples * size_t(e) : 0);
        int32_t carryFirst = 0, nextWrite = firstRow;
        bool stopped = false;
        for (int32_t b = 0; b < blockCount && !stopped; ++b)
        {
            const size_t s = size_t(b % queue.slotCount);
            queue.ready[s]->Wait();
            if (queue.outOfMemory) throw std::bad_alloc();
            const int32_t r0 = firstRow + b * blockRows;
            const int32_t r1 = r0 + blockRows < dh ? r0 + blockRows : dh;
            const uint16_t* rows = queue.slot[s].get();
            for (int32_t r = r0; r < r1; ++r)
            {
                if (AbortWithinRow(counter, dw, resizer))
                {
                    stopped = true;
                    break;
                }
                if (preparedBytes)
                {
                    dest->WritePreparedRow(dr.x, dr.y + r, dw,
                                           reinterpret_cast<const uint8_t*>(rows + size_t(r - r0) * slotRowStride),
                                           queue.prepared[s][size_t(r - r0)] != 0);
                    finished = r + 1;
                    continue;
                }
                if (!sharpener)
                {
                    handOn(r, rows + size_t(r - r0) * rowSamples);
                    continue;
                }
                const int32_t writeTo = r == dh - 1 ? dh : r - e + 1;
                for (; nextWrite < writeTo; ++nextWrite)
                {
                    const uint16_t* line = nextWrite >= r0
                                               ? rows + size_t(nextWrite - r0) * rowSamples
                                               : carry.data() + size_t(nextWrite - carryFirst) * rowSamples;
                    usm->WriteRow(nextWrite, dw, reinterpret_cast<const uint8_t*>(line));
                }
                finished = r + 1;
            }
            publishProgress();
            if (sharpener && !stopped)
            {
                carryFirst = nextWrite;
                for (int32_t r = nextWrite; r < r1; ++r)
                    ZelMemcpy(carry.data() + size_t(r - carryFirst) * rowSamples,
                              rows + size_t(r - r0) * rowSamples, rowSamples * 2);
            }
            queue.permits.Post();
            if (rowStore) rowStore->Add(sharpener ? nextWrite : finished);
        }
        // Every worker ends at its next permit (the guard above lets them go).
    }

    // 8. Ending. A sharpened run that stopped early still holds rows it never wrote.
    const bool sharpened = usm != nullptr;
    if (usm)
    {
        usm->Finish();
        usm.reset();
    }
    if (cache && finished > firstRow && !(finished < dh && sharpened))
    {
        if (rowStore)
            rowStore->Finish(finished);
        else
            cache->Store(dest, IntRect(dr.x, dr.y, dw, finished), cacheKey);
    }
}
