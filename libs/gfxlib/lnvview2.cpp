#include "libs/gfxlib/lnvview2.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "libs/gfxlib/filterhost.h"
#include "libs/gfxlib/imageaccessor.h"
#include "zel/rowconvert.h"
#include "zel/zelmem.h"
#include "zel/zelthread.h"

// The row passes are also built for AVX2 and picked when the library loads. The sanitizer
// runtimes are not ready when the loader picks, so their builds keep one version.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__) && \
    !defined(__SANITIZE_ADDRESS__)
#define LNV_TARGET_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define LNV_TARGET_CLONES
#endif

const char* const LnvView2::kDescription = "\x01id\x02 0xA005"
                                           "\x01name\x02 Tessel XL scaling"
                                           "\x01params\x02"
                                           OV_LNVVIEW2_PARAMS;

int32_t LnvView2::Lanczos3Table[768];

namespace
{
ZelThreadLock globalLnv2Lock("LnvView2::globalLnv2Lock");
std::atomic<bool> lanczosTableBuilt{false};
const char* const kLnv2SourceTag = "libs/gfxlib/interpolation/lnvview2";

constexpr double kPi = 3.14159265358979323846;

// The cubic B-spline and the quadratic B-spline of a distance.
double Spline3(double x)
{
    if (x < 1) return (0.5 * x - 1) * x * x + 2.0 / 3.0;
    if (x < 2) return ((-x / 6 + 1) * x - 2) * x + 4.0 / 3.0;
    return 0;
}

double Spline2(double x)
{
    if (x < 0.5) return 0.75 - x * x;
    if (x < 1.5) return 0.5 * (1.5 - x) * (1.5 - x);
    return 0;
}

// Round half away from zero of a value in 0 .. 2^23: v - trunc(v) is exact there, unlike
// v + 0.5, which can round up in float.
[[gnu::always_inline]] inline int32_t RoundPositive(float v)
{
    int32_t i = static_cast<int32_t>(v);
    return v - static_cast<float>(i) >= 0.5f ? i + 1 : i;
}

// The quadratic B-spline weights of the grid points c - 1, c, c + 1 for a sample at p, with
// c = round(p): the distances lie in 0.5 .. 1.5, 0 .. 0.5 and 0.5 .. 1.5, which fixes the piece
// of the spline for each.
[[gnu::always_inline]] inline void QuadWeights(float p, int32_t c, float w[3])
{
    const double d0 = std::fabs(p - static_cast<float>(c - 1));
    const double d1 = std::fabs(p - static_cast<float>(c));
    const double d2 = std::fabs(p - static_cast<float>(c + 1));
    w[0] = static_cast<float>(d0 < 1.5 ? 0.5 * (1.5 - d0) * (1.5 - d0) : 0.0);
    w[1] = static_cast<float>(0.75 - d1 * d1);
    w[2] = static_cast<float>(d2 < 1.5 ? 0.5 * (1.5 - d2) * (1.5 - d2) : 0.0);
}

// Quadratic B-spline interpolation of a 5 x 5 neighbourhood (padded to 7 x 7 by repeating
// its edges) at twelve points (px, py) in 0 .. 5, centre at (2, 2): around the nearest grid
// point, weights of the distances. Four points at a time where the processor allows; every
// lane does the same single and double operations in the same order as one point alone.
void SampleQuadratic(const float nb[7][7], const float* px, const float* py, float* out)
{
#if defined(__SSE2__)
    const __m128 half = _mm_set1_ps(0.5f), one = _mm_set1_ps(1.0f);
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const __m128d h15 = _mm_set1_pd(1.5), h05 = _mm_set1_pd(0.5), h075 = _mm_set1_pd(0.75);
    // The weights of c - 1, c, c + 1 for four positions, and the c.
    auto weights = [&](__m128 p, __m128 w[3], __m128i& c)
    {
        c = _mm_cvttps_epi32(p);
        const __m128 up = _mm_cmpge_ps(_mm_sub_ps(p, _mm_cvtepi32_ps(c)), half);
        c = _mm_sub_epi32(c, _mm_castps_si128(up));
        const __m128 cf = _mm_cvtepi32_ps(c);
        const __m128 d[3] = {_mm_and_ps(_mm_sub_ps(p, _mm_sub_ps(cf, one)), absMask),
                             _mm_and_ps(_mm_sub_ps(p, cf), absMask),
                             _mm_and_ps(_mm_sub_ps(p, _mm_add_ps(cf, one)), absMask)};
        for (int k = 0; k < 3; k++)
        {
            __m128d r[2];
            for (int h = 0; h < 2; h++)
            {
                const __m128d dd = _mm_cvtps_pd(h == 0 ? d[k] : _mm_movehl_ps(d[k], d[k]));
                if (k == 1)
                    r[h] = _mm_sub_pd(h075, _mm_mul_pd(dd, dd));
                else
                {
                    const __m128d t = _mm_sub_pd(h15, dd);
                    r[h] = _mm_and_pd(_mm_cmplt_pd(dd, h15), _mm_mul_pd(_mm_mul_pd(h05, t), t));
                }
            }
            w[k] = _mm_movelh_ps(_mm_cvtpd_ps(r[0]), _mm_cvtpd_ps(r[1]));
        }
    };
    for (int g = 0; g < 12; g += 4)
    {
        __m128 wx[3], wy[3];
        __m128i cx, cy;
        weights(_mm_loadu_ps(px + g), wx, cx);
        weights(_mm_loadu_ps(py + g), wy, cy);
        alignas(16) int32_t ix[4], iy[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(ix), cx);
        _mm_store_si128(reinterpret_cast<__m128i*>(iy), cy);
        const float* b[4] = {nb[iy[0]] + ix[0], nb[iy[1]] + ix[1], nb[iy[2]] + ix[2], nb[iy[3]] + ix[3]};
        __m128 s[3];
        for (int ky = 0; ky < 3; ky++)
        {
            const int o = ky * 7;
            const __m128 v0 = _mm_set_ps(b[3][o], b[2][o], b[1][o], b[0][o]);
            const __m128 v1 = _mm_set_ps(b[3][o + 1], b[2][o + 1], b[1][o + 1], b[0][o + 1]);
            const __m128 v2 = _mm_set_ps(b[3][o + 2], b[2][o + 2], b[1][o + 2], b[0][o + 2]);
            s[ky] = _mm_add_ps(_mm_add_ps(_mm_mul_ps(wx[0], v0), _mm_mul_ps(wx[1], v1)), _mm_mul_ps(wx[2], v2));
        }
        _mm_storeu_ps(out + g, _mm_add_ps(_mm_add_ps(_mm_mul_ps(wy[0], s[0]), _mm_mul_ps(wy[1], s[1])),
                                          _mm_mul_ps(wy[2], s[2])));
    }
#else
    for (int i = 0; i < 12; i++)
    {
        const int32_t cx = RoundPositive(px[i]), cy = RoundPositive(py[i]);
        float wx[3], wy[3];
        QuadWeights(px[i], cx, wx);
        QuadWeights(py[i], cy, wy);
        // Left to right, as a running sum from 0 would: weights and values are never
        // negative, so the leading 0 changes nothing.
        const float* r0 = nb[cy] + cx;
        const float* r1 = nb[cy + 1] + cx;
        const float* r2 = nb[cy + 2] + cx;
        const float s0 = wx[0] * r0[0] + wx[1] * r0[1] + wx[2] * r0[2];
        const float s1 = wx[0] * r1[0] + wx[1] * r1[1] + wx[2] * r1[2];
        const float s2 = wx[0] * r2[0] + wx[1] * r2[1] + wx[2] * r2[2];
        out[i] = wy[0] * s0 + wy[1] * s1 + wy[2] * s2;
    }
#endif
}

int32_t Round128(float w)
{
    return static_cast<int32_t>(std::floor(w * 128.0f + 0.5f));
}

int32_t LanczosAt(float distance)
{
    const long i = std::lround(distance * 256.0f);
    return i >= 0 && i <= 767 ? LnvView2::Lanczos3Table[i] : 0;
}

int32_t FloorInt(float v)
{
    return static_cast<int32_t>(std::floor(v));
}

float BitsToFloat(int32_t bits)
{
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

int32_t FloatToBits(float f)
{
    int32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

int32_t Clamp16(long v)
{
    return v < 0 ? 0 : (v > 65535 ? 65535 : static_cast<int32_t>(v));
}

// A weighted 4 x 4 sum in 1/16384 units as a 16-bit value.
int32_t SharpToValue(int32_t s)
{
    if (s <= 16383) return 0;
    if (s >= (1 << 30)) return 65535;
    return s / 16384;
}
} // namespace

// The weights of one destination row, all in 1/128 units.
struct LnvView2::RowWeights
{
    float Y = 0, hy = 0;
    int32_t r = 0, q = 0;
    int32_t sharp[4] = {0, 0, 0, 0};  // rows r - 1 .. r + 2
    int32_t smooth[4] = {0, 0, 0, 0}; // rows r - 1 .. r + 2
    int32_t quad[3] = {0, 0, 0};      // rows q - 1 .. q + 1
    int32_t lanczos[7] = {0, 0, 0, 0, 0, 0, 0}; // rows q - 3 .. q + 3, one of the outer two 0
};

// What the edge-adaptive steps of one pixel need to see.
struct LnvView2::Pixel
{
    uint8_t** rows;   // source rows q - 3 .. q + 3
    int32_t column;   // value offset of column m in a fetched row
    int32_t sixth;    // value offset of the sixth Lanczos column
    const int32_t* lanczosWeights; // columns m - 2 .. m + 2, then the sixth
    int32_t quadX[3]; // columns m - 1, m, m + 1
    const RowWeights* rw;
    float hx;
    int32_t smooth[16];
    int32_t hi[16], lo[16];
};

LnvView2::~LnvView2()
{
    ZelFree(columnTables);
}

void LnvView2::Init()
{
    // The table holds the same values whoever fills it, so it is filled once, by the first
    // instance, under the lock; instances of runs on other threads may already be reading it,
    // and a second write of the same values would still be a write under their reads.
    if (!lanczosTableBuilt.load(std::memory_order_acquire))
    {
        globalLnv2Lock.Lock(nullptr, 244, kLnv2SourceTag);
        if (!lanczosTableBuilt.load(std::memory_order_relaxed))
        {
            Lanczos3Table[0] = 128;
            for (int i = 1; i < 768; i++)
            {
                const double x = i / 256.0;
                const double l = std::sin(kPi * x) * std::sin(kPi * x / 3) / (kPi * kPi * x * x / 3);
                Lanczos3Table[i] = static_cast<int32_t>(std::floor(128.0f * static_cast<float>(l) + 0.5f));
            }
            lanczosTableBuilt.store(true, std::memory_order_release);
        }
        globalLnv2Lock.Unlock();
    }
    columnTables = nullptr;
}

float LnvView2::Damping(float f)
{
    if (!(f < 1.01f)) return 1.0f;
    const float d = (f - 0.94f) / 0.07f;
    return d < 0.15f ? 0.15f : d;
}

float LnvView2::SharpCubic(float x) const
{
    if (x < 0) x = -x;
    if (x < 1) return cubic[0] * x * x * x - cubic[1] * x * x + cubic[2];
    if (x < 2) return cubic[3] * x * x * x + cubic[1] * x * x + cubic[4] * x + cubic[5];
    return 0;
}

void LnvView2::GetSourceArea(IntRect& rect, int)
{
    DoubleRect r;
    SourceRectForDest(r, this, rect);
    rect = IntRect(static_cast<int32_t>(std::floor(r.x - 4)), static_cast<int32_t>(std::floor(r.y - 4)),
                   static_cast<int32_t>(std::ceil(r.width + 9)), static_cast<int32_t>(std::ceil(r.height + 9)));
}

void LnvView2::Finish()
{
    ZelFree(columnTables);
    columnTables = nullptr;
    tableWidth = 0;
}

void LnvView2::Prepare()
{
    ZelFree(columnTables);
    columnTables = nullptr;
    tableWidth = 0;
    source = Source(0);
    if (!source || !host) return;
    workingFormat = source->GetPixelFormat().WithBitsPerChannel(16);
    source->SetPixelFormat(workingFormat);
    colourModel = workingFormat.GetColourModel(true);
    rgbLike = colourModel == ColourModelRgb || colourModel == ColourModelRgbAlpha || colourModel == ColourModelBgr;
    // Red is the third value in memory and blue the first, except in BGR layouts. A 16-bit
    // working format is a Little CMS word, whose colour model says RGB for either order: an
    // RGB word without swapped channels holds red first, as the BGR types do.
    const uint32_t word = workingFormat.cmsFormat;
    redFirst = colourModel == ColourModelBgr ||
               (workingFormat.IsWordFormat() && CmsWordColourSpace(word) == 4 && !CmsWordDoSwap(word) &&
                !CmsWordSwapFirst(word));
    FilterParams* p = host->params;
    skinFilter = p->GetInt("skinFilter") != 0;
    sharpness = static_cast<float>(p->GetDouble("sharpness"));
    edgeBoost = static_cast<float>(p->GetDouble("edgeBoost"));
    detailBoost = static_cast<float>(p->GetDouble("detailBoost"));
    if (sharpness < 0) sharpness = 0;
    if (sharpness > 1.5f) sharpness = 1.5f;

    // The mapping is taken from the whole destination rectangle rather than from this run's
    // area: a part of a threaded run then places every column and row exactly where the
    // run over the whole rectangle does, so the result does not depend on the partition.
    const int32_t destX0 = p->GetInt("destX"), destY0 = p->GetInt("destY");
    const int32_t destW = p->GetInt("destWidth"), destH = p->GetInt("destHeight");
    DoubleRect full;
    SourceRectForDest(full, this, IntRect(destX0, destY0, destW, destH));
    const int32_t W = area.width, H = area.height;
    if (W <= 0 || H <= 0 || destW <= 0 || destH <= 0 || full.width < 1e-12 || full.height < 1e-12) return;
    destOriginY = destY0;
    scaleX = static_cast<float>(full.width / destW);
    scaleY = static_cast<float>(full.height / destH);
    offsetX = static_cast<float>((scaleX - 1) * 0.5 + full.x);
    offsetY = static_cast<float>((scaleY - 1) * 0.5 + full.y);

    const float f = static_cast<float>(std::max(destW / full.width, destH / full.height));
    if (f < 1.01f)
    {
        const float d = Damping(f);
        edgeBoost *= d;
        detailBoost *= d;
    }
    valuesPerPixel = workingFormat.GetBytesPerPixel() / 2;
    channelCount = workingFormat.GetChannelCount();
    colourChannelCount = std::min(workingFormat.GetColourChannelCount(), 16);
    if (colourChannelCount > valuesPerPixel) colourChannelCount = valuesPerPixel;
    // 16-bit formats have at most 22 values per pixel; anything else is not a pixel to scale.
    if (valuesPerPixel <= 0 || valuesPerPixel > 64) return;

    // Destination column c of the area sits at source column X(c).
    const int32_t columnBase = area.x - destX0;
    auto columnX = [&](int32_t i) { return static_cast<float>(columnBase + i) * scaleX + offsetX; };
    firstColumn = FloorInt(columnX(0));
    lastColumn = static_cast<int32_t>(std::ceil(columnX(W - 1)));
    columnShift = 3 - firstColumn;
    // Columns first - 3 .. last + 3: a sample on a source pixel of the last column has its
    // sixth Lanczos column at last + 3 (weight 0, but it is read).
    fetchWidth = lastColumn - firstColumn + 7;

    const float C = sharpness / 3;
    cubic[0] = 2 * C + 0.5f;
    cubic[1] = 3 * C + 1;
    cubic[2] = 2 * (C + 1) / 3;
    cubic[3] = (-4 * C - 1) / 6;
    cubic[4] = -4 * C - 2;
    cubic[5] = 4 * (C + 1) / 3;
    thresholdK = sharpness < 0.5f ? (0.5f - sharpness) * 2 : 0;
    plainThreshold = 2056.0f + 1028.0f * thresholdK;
    int32_t k = static_cast<int32_t>(detailBoost * 640);
    detailGain = k < 0 ? 0 : (k > 640 ? 640 : k);

    columnTables = static_cast<int32_t*>(ZelMalloc(sizeof(int32_t) * static_cast<uint64_t>(kTableCount) * W));
    if (!columnTables) return;
    tableWidth = W;
    int32_t* t[kTableCount];
    for (int j = 0; j < kTableCount; j++)
        t[j] = columnTables + static_cast<int64_t>(j) * W;
    const int32_t vpp = valuesPerPixel;
    for (int32_t i = 0; i < W; i++)
    {
        const float X = columnX(i);
        const int32_t n = FloorInt(X);
        const float u = X - static_cast<float>(n);
        const int32_t m = FloorInt(X + 0.5f);
        const float dm = std::fabs(X - static_cast<float>(m));
        const float dl = std::fabs(X - static_cast<float>(m - 1));
        const float dr = std::fabs(X - static_cast<float>(m + 1));
        t[kSharp0][i] = Round128(SharpCubic(u));
        t[kSharp1][i] = Round128(SharpCubic(1 + u));
        t[kSharp2][i] = Round128(SharpCubic(1 - u));
        t[kSharp3][i] = 128 - t[kSharp0][i] - t[kSharp1][i] - t[kSharp2][i];
        t[kSmooth0][i] = Round128(static_cast<float>(Spline3(u)));
        t[kSmooth1][i] = Round128(static_cast<float>(Spline3(1 + u)));
        t[kSmooth2][i] = Round128(static_cast<float>(Spline3(1 - u)));
        t[kSmooth3][i] = 128 - t[kSmooth0][i] - t[kSmooth1][i] - t[kSmooth2][i];
        t[kQuad0][i] = Round128(static_cast<float>(Spline2(dm)));
        t[kQuad1][i] = Round128(static_cast<float>(Spline2(dl)));
        t[kQuad2][i] = 128 - t[kQuad0][i] - t[kQuad1][i];
        t[kSixthPos][i] = (dr > dl ? m - 3 + columnShift : m + 3 + columnShift) * vpp;
        t[kSixthWeight][i] = LanczosAt(std::min(dl, dr) + 2);
        t[kLanczosM2][i] = LanczosAt(dl + 1);
        t[kLanczosM1][i] = LanczosAt(dl);
        t[kLanczos0][i] = LanczosAt(dm);
        t[kLanczosP1][i] = LanczosAt(dr);
        t[kLanczosP2][i] =
            128 - t[kLanczosM2][i] - t[kLanczosM1][i] - t[kLanczos0][i] - t[kLanczosP1][i] - t[kSixthWeight][i];
        t[kColumnN][i] = n + columnShift;
        t[kColumnM][i] = m + columnShift;
        t[kFracX][i] = FloatToBits(X - static_cast<float>(m));
    }
    const size_t values = static_cast<size_t>(fetchWidth) * vpp;
    sharpColumns.assign(values, 0);
    smoothColumns.assign(values, 0);
    lanczosColumns.assign(values, 0);
    maxCentre.assign(values, 0);
    minCentre.assign(values, 0);
    maxMoved.assign(values, 0);
    flatPairs.assign(static_cast<size_t>(fetchWidth), 0);
    minMoved.assign(values, 0);
}

// Integer work only, so the wider instruction sets give the same sums.
LNV_TARGET_CLONES void LnvView2::VerticalPass(uint8_t** rows, const RowWeights& rw)
{
    const int32_t vpp = valuesPerPixel;
    const int32_t count = fetchWidth * vpp;
    const uint16_t* R[7];
    for (int k = 0; k < 7; k++)
        R[k] = reinterpret_cast<const uint16_t*>(rows[k]);
    // Rows r - 1 .. r + 2 start at fetched row r - q + 2.
    const int32_t s0 = rw.r - rw.q + 2;
    const uint16_t *a = R[s0], *b = R[s0 + 1], *c = R[s0 + 2], *d = R[s0 + 3];
    const int32_t w0 = rw.sharp[0], w1 = rw.sharp[1], w2 = rw.sharp[2], w3 = rw.sharp[3];
    const int32_t b0 = rw.smooth[0], b1 = rw.smooth[1], b2 = rw.smooth[2], b3 = rw.smooth[3];
    int32_t* sharpOut = sharpColumns.data();
    int32_t* smoothOut = smoothColumns.data();
    for (int32_t i = 0; i < count; i++)
    {
        const int32_t va = a[i], vb = b[i], vc = c[i], vd = d[i];
        sharpOut[i] = w0 * va + w1 * vb + w2 * vc + w3 * vd;
        smoothOut[i] = b0 * va + b1 * vb + b2 * vc + b3 * vd;
    }
    const int32_t* L = rw.lanczos;
    int32_t* lanczosOut = lanczosColumns.data();
    for (int32_t i = 0; i < count; i++)
        lanczosOut[i] = L[0] * R[0][i] + L[1] * R[1][i] + L[2] * R[2][i] + L[3] * R[3][i] + L[4] * R[4][i] +
                        L[5] * R[5][i] + L[6] * R[6][i];

    // Column maxima and minima of the centred rows q - 1 .. q + 1 and of the rows moved
    // towards the sample, then widened to three columns.
    const uint16_t* M0 = rw.hy > 0 ? R[3] : R[1];
    const uint16_t* M1 = rw.hy > 0 ? R[4] : R[2];
    const uint16_t* M2 = rw.hy > 0 ? R[5] : R[3];
    int32_t* mxC = maxCentre.data();
    int32_t* mnC = minCentre.data();
    int32_t* mxM = maxMoved.data();
    int32_t* mnM = minMoved.data();
    for (int32_t i = 0; i < count; i++)
    {
        const int32_t p = R[2][i], q = R[3][i], r = R[4][i];
        int32_t hi = p > q ? p : q, lo = p < q ? p : q;
        hi = hi > r ? hi : r;
        lo = lo < r ? lo : r;
        mxC[i] = hi;
        mnC[i] = lo;
        const int32_t s = M0[i], u = M1[i], v = M2[i];
        int32_t hm = s > u ? s : u, lm = s < u ? s : u;
        hm = hm > v ? hm : v;
        lm = lm < v ? lm : v;
        mxM[i] = hm;
        mnM[i] = lm;
    }
    // Widen in place from left to right, carrying the previous column's unwidened value.
    auto widen = [&](int32_t* hiArr, int32_t* loArr)
    {
        for (int32_t ch = 0; ch < vpp; ch++)
        {
            int32_t prevHi = hiArr[ch], prevLo = loArr[ch];
            for (int32_t col = 1; col + 1 < fetchWidth; col++)
            {
                const int32_t i = col * vpp + ch;
                const int32_t curHi = hiArr[i], curLo = loArr[i];
                const int32_t nextHi = hiArr[i + vpp], nextLo = loArr[i + vpp];
                int32_t h = prevHi > curHi ? prevHi : curHi;
                int32_t l = prevLo < curLo ? prevLo : curLo;
                hiArr[i] = h > nextHi ? h : nextHi;
                loArr[i] = l < nextLo ? l : nextLo;
                prevHi = curHi;
                prevLo = curLo;
            }
        }
    };
    widen(mxC, mnC);
    widen(mxM, mnM);

    // Column c and c + 1 hold the four windows of every sample whose nearest column is one of
    // them and whose moved windows lie towards the other: such a sample is flat in every
    // channel when these extremes stay within the plain threshold.
    uint8_t* flat = flatPairs.data();
    const int32_t ccc = colourChannelCount;
    for (int32_t col = 1; col + 2 < fetchWidth; col++)
    {
        bool isFlat = true;
        for (int32_t c = 0; c < ccc && isFlat; c++)
        {
            const int32_t i = col * vpp + c;
            const int32_t hiAll = std::max(std::max(mxM[i + vpp], mxM[i]), std::max(mxC[i + vpp], mxC[i]));
            const int32_t loAll = std::min(std::min(mnM[i + vpp], mnM[i]), std::min(mnC[i + vpp], mnC[i]));
            isFlat = !(static_cast<float>(hiAll - loAll) > plainThreshold);
        }
        flat[col] = isFlat ? 1 : 0;
    }
}

uint16_t LnvView2::EdgeValue(const Pixel& p, int c, int sharp, float t0, float t1, float k0) const
{
    const int32_t vpp = valuesPerPixel;
    const int32_t hi = p.hi[c], lo = p.lo[c];
    const int32_t range = hi - lo;
    // v(dr, dc): source row q + dr, column m + dc of this channel.
    auto v = [&](int dr, int dc) -> int32_t
    { return reinterpret_cast<const uint16_t*>(p.rows[3 + dr])[p.column + dc * vpp + c]; };

    int32_t gxa = 0, gya = 0, gxs = 0, gys = 0;
    for (int dr = -1; dr <= 1; dr++)
        for (int dc = -1; dc <= 1; dc++)
        {
            const int32_t w = p.rw->quad[dr + 1] * p.quadX[dc + 1];
            const int32_t ddx = v(dr, dc + 1) - v(dr, dc - 1);
            const int32_t ddy = v(dr + 1, dc) - v(dr - 1, dc);
            gxa += w * (ddx < 0 ? -ddx : ddx);
            gya += w * (ddy < 0 ? -ddy : ddy);
            gxs += w * ddx;
            gys += w * ddy;
        }
    const float gx = static_cast<float>(gxa) / 16384.0f, gy = static_cast<float>(gya) / 16384.0f;
    const float G = std::sqrt(gx * gx + gy * gy);

    float value = static_cast<float>(sharp);
    float w = 0;
    if (G > t0)
    {
        // The Lanczos value, blended in while the gradient is still weak.
        const int32_t* lw = p.lanczosWeights;
        const int32_t* L = lanczosColumns.data() + c;
        const int64_t ls = static_cast<int64_t>(lw[0]) * L[p.column - 2 * vpp] +
                           static_cast<int64_t>(lw[1]) * L[p.column - vpp] +
                           static_cast<int64_t>(lw[2]) * L[p.column] +
                           static_cast<int64_t>(lw[3]) * L[p.column + vpp] +
                           static_cast<int64_t>(lw[4]) * L[p.column + 2 * vpp] +
                           static_cast<int64_t>(lw[5]) * L[p.sixth];
        const float lanczos = static_cast<float>(ls) / 16384.0f;
        if (G < t1)
        {
            float t = (G - t0) / (t1 - t0);
            if (t > 1) t = 1;
            value = lanczos * t + value * (1 - t);
        }
        else
            value = lanczos;

        // Along a strong edge: average the neighbourhood along the edge direction.
        if (G > k0)
        {
            const float ex = static_cast<float>(gxs) / 16384.0f;
            const float ey = -(static_cast<float>(gys) / 16384.0f);
            float D = std::fabs(ex) + std::fabs(ey);
            if (D > k0) D = std::sqrt(ex * ex + ey * ey);
            if (D > k0)
            {
                float dx, dy;
                if (std::fabs(ey) < 1e-6f)
                {
                    dx = ex > 0 ? 1.0f : -1.0f;
                    dy = 0;
                }
                else if (std::fabs(ex) < 1e-6f)
                {
                    dx = 0;
                    dy = 1;
                }
                else
                {
                    dy = std::fabs(ey) / D;
                    dx = std::fabs(ex) / D;
                    if ((ex < 0) != (ey < 0)) dx = -dx;
                }
                const float hx = p.hx, hy = p.rw->hy;
                // The 5 x 5 neighbourhood with one more row and column repeated on every
                // side, so that the clamped grid indices need no test per tap.
                float nb[7][7];
                for (int gy = 1; gy < 6; gy++)
                {
                    const uint16_t* src =
                        reinterpret_cast<const uint16_t*>(p.rows[gy]) + p.column - 2 * vpp + c;
                    float* dst = nb[gy];
                    for (int gx = 1; gx < 6; gx++, src += vpp)
                        dst[gx] = static_cast<float>(*src);
                    dst[0] = dst[1];
                    dst[6] = dst[5];
                }
                std::memcpy(nb[0], nb[1], sizeof nb[0]);
                std::memcpy(nb[6], nb[5], sizeof nb[6]);
                // The nine points, t and u in -1, 0, 1 (row t + 1, column u + 1 of e).
                alignas(16) float pxs[12], pys[12], e[12];
                for (int t = -1; t <= 1; t++)
                    for (int u = -1; u <= 1; u++)
                    {
                        const int i = (t + 1) * 3 + u + 1;
                        pxs[i] = 2 + hx + dy * static_cast<float>(t) - dx * static_cast<float>(u);
                        pys[i] = 2 + hy + dx * static_cast<float>(t) + dy * static_cast<float>(u);
                    }
                for (int i = 9; i < 12; i++)
                {
                    pxs[i] = pxs[8];
                    pys[i] = pys[8];
                }
                SampleQuadratic(nb, pxs, pys, e);
                const float e0 = e[1], e1 = e[4], e2 = e[7];
                float z = std::fabs(2 * e1 - e0 - e2) / 98688.0f;
                if (z > 1) z = 1;
                w = D / 37008.0f + z;
                if (w > 1) w = 1;
                if (D < 1.7f * k0) w *= (D - k0) / (0.7f * k0);
                const float a = z + 1.0f / 3.0f;
                const float b = (1 - a) / 2;
                const float line = w + sharpness / 3 + 0.8f + z;
                const float corners = e[0] + e[2] + e[6] + e[8];
                const float sides = e[3] + e[5];
                const float directional =
                    (b * corners + a * sides) * (1 - line) / 2 + (b * (e0 + e2) + a * e1) * line;
                if (w > 0)
                {
                    const float ratio = D / G;
                    w = w * ratio * ratio;
                    if (w > 1) w = 1;
                    value = w >= 1 ? directional : directional * w + value * (1 - w);
                }
            }
        }

        // Overshoot beyond the local extremes is pulled back, less so on strong edges.
        if (value > static_cast<float>(hi) || value < static_cast<float>(lo))
        {
            float f = G < 16448.0f ? G * 0.8f / 16448.0f : 0.8f - (G - 16448.0f) * 0.2f / 16192.0f;
            if (f > 1) f = 1;
            value = value * (1 - f) + static_cast<float>(value > static_cast<float>(hi) ? hi : lo) * f;
        }

        // The contrast curve steepens the transition across the edge.
        if (value >= static_cast<float>(lo) && value <= static_cast<float>(hi))
        {
            const float eb = 2.6f * edgeBoost;
            float n = w * eb;
            if (n < 0) n = 0;
            if (n > eb) n = eb;
            const float fr = static_cast<float>(range);
            float t = (value - static_cast<float>(lo)) / fr;
            while (n > 1)
            {
                n = n - 1;
                t = 0.5f - 0.5f * std::sin((t + 0.5f) * static_cast<float>(kPi));
            }
            // n = 0 leaves t as it is: the curve is not evaluated for nothing.
            const float bend = n != 0 ? n * (0.5f - 0.5f * std::sin((t + 0.5f) * static_cast<float>(kPi)) - t) : 0.0f;
            value = fr * (bend + t) + static_cast<float>(lo);
        }
    }

    // Fine detail against the smooth value, then compression of what lies beyond lo .. hi.
    int32_t o = Clamp16(std::lround(value));
    const int32_t dd = 128 * o - (p.smooth[c] >> 7);
    o = o + (((dd / 783) * detailGain) >> 7);
    if (o < lo) o = lo - (((lo - o) * 6425) >> 16);
    if (o > hi) o = hi + (((o - hi) * 6425) >> 16);
    return static_cast<uint16_t>(o < 1 ? 0 : (o > 65535 ? 65535 : o));
}

void LnvView2::ProcessLine(int32_t x, int32_t y, int32_t width, ImageAccessor* dest)
{
    // An empty area or a degenerate source prepared nothing: nothing is written.
    if (!columnTables || !source || !dest || width <= 0) return;
    // Only the columns of this run's area have tables.
    if (x < area.x) {
        width -= area.x - x;
        x = area.x;
    }
    if (x + width > area.x + tableWidth) width = area.x + tableWidth - x;
    if (width <= 0) return;

    RowWeights rw;
    rw.Y = static_cast<float>(y - destOriginY) * scaleY + offsetY;
    rw.r = FloorInt(rw.Y);
    const float fv = rw.Y - static_cast<float>(rw.r);
    rw.sharp[1] = Round128(SharpCubic(fv));
    rw.sharp[0] = Round128(SharpCubic(1 + fv));
    rw.sharp[2] = Round128(SharpCubic(1 - fv));
    rw.sharp[3] = 128 - rw.sharp[0] - rw.sharp[1] - rw.sharp[2];
    rw.smooth[1] = Round128(static_cast<float>(Spline3(fv)));
    rw.smooth[0] = Round128(static_cast<float>(Spline3(1 + fv)));
    rw.smooth[2] = Round128(static_cast<float>(Spline3(1 - fv)));
    rw.smooth[3] = 128 - rw.smooth[0] - rw.smooth[1] - rw.smooth[2];
    rw.q = FloorInt(rw.Y + 0.5f);
    rw.hy = rw.Y - static_cast<float>(rw.q);
    const float dq = std::fabs(rw.hy);
    const float dUp = std::fabs(rw.Y - static_cast<float>(rw.q - 1));
    const float dDown = std::fabs(rw.Y - static_cast<float>(rw.q + 1));
    rw.quad[1] = Round128(static_cast<float>(Spline2(dq)));
    rw.quad[0] = Round128(static_cast<float>(Spline2(dUp)));
    rw.quad[2] = 128 - rw.quad[0] - rw.quad[1];
    rw.lanczos[1] = LanczosAt(dUp + 1);
    rw.lanczos[2] = LanczosAt(dUp);
    rw.lanczos[3] = LanczosAt(dq);
    rw.lanczos[4] = LanczosAt(dDown);
    rw.lanczos[5] = LanczosAt(dDown + 1);
    const int32_t sixthRow = 128 - rw.lanczos[1] - rw.lanczos[2] - rw.lanczos[3] - rw.lanczos[4] - rw.lanczos[5];
    rw.lanczos[0] = dUp < dDown ? sixthRow : 0;
    rw.lanczos[6] = dUp < dDown ? 0 : sixthRow;

    IntRect fetch(firstColumn - 3, rw.q - 3, fetchWidth, 7);
    uint8_t** rows = source->GetRows(&fetch, this);
    if (!rows) return;
    VerticalPass(rows, rw);

    // The destination takes the working format unless its pixels are of another size (a
    // threaded run's collecting rows are sized for the destination's own format): then the
    // row is converted here.
    const PixelFormat destFormat = dest->GetPixelFormat();
    const bool direct = destFormat.GetBytesPerPixel() == workingFormat.GetBytesPerPixel();
    if (direct && destFormat != workingFormat) dest->SetPixelFormat(workingFormat);
    uint8_t* buffer = dest->GetWriteBuffer(x, y, width, this);
    if (!buffer) return;
    const int32_t vpp = valuesPerPixel;
    uint16_t* out;
    if (direct)
        out = reinterpret_cast<uint16_t*>(buffer);
    else
    {
        outRow.resize(static_cast<size_t>(width) * vpp);
        out = outRow.data();
    }

    const int32_t ccc = colourChannelCount;
    const bool skin = skinFilter && rgbLike && vpp >= 3;
    const float baseT0 = plainThreshold;
    const float t1 = 14392.0f + 2056.0f * thresholdK;
    const float k0 = sharpness < 0.5f ? (sharpness + 0.5f) * 12336.0f : 12336.0f;
    const float b = std::fabs(rw.hy), nb = 1 - b;
    const int32_t i0 = x - area.x;
    const int32_t* T[kTableCount];
    for (int k = 0; k < kTableCount; k++)
        T[k] = Table(k) + i0;
    const int32_t* sharpCols = sharpColumns.data();
    const int32_t* smoothCols = smoothColumns.data();
    Pixel px;
    px.rows = rows;
    px.rw = &rw;
    int32_t sharp[64];
    int32_t lanczosW[6];
    px.lanczosWeights = lanczosW;

    for (int32_t j = 0; j < width; j++)
    {
        uint16_t* o = out + static_cast<int64_t>(j) * vpp;
        const int32_t nOff = (T[kColumnN][j] - 1) * vpp;
        const int32_t w0 = T[kSharp1][j], w1 = T[kSharp0][j], w2 = T[kSharp2][j], w3 = T[kSharp3][j];
        const int32_t* S = sharpCols + nOff;
        for (int32_t k = 0; k < vpp; k++)
            sharp[k] = SharpToValue(w0 * S[k] + w1 * S[vpp + k] + w2 * S[2 * vpp + k] + w3 * S[3 * vpp + k]);

        for (int32_t k = 0; k < vpp; k++)
            o[k] = static_cast<uint16_t>(sharp[k]);

        // The blended extremes lie between the extremes of the four windows, and the skin
        // factor only raises the threshold: a pixel whose windows all stay within the plain
        // threshold is flat, and most pixels of a picture are found so without any float work.
        const int32_t mOff = T[kColumnM][j] * vpp;
        const float hx = BitsToFloat(T[kFracX][j]);
        const int32_t side = hx > 0 ? vpp : -vpp;
        if (flatPairs[T[kColumnM][j] - (hx > 0 ? 0 : 1)]) continue;

        float t0 = baseT0;
        if (skin)
        {
            const int32_t red = redFirst ? sharp[0] : sharp[2], green = sharp[1], blue = redFirst ? sharp[2] : sharp[0];
            const int32_t s3 = red + green + blue;
            if (s3 >= 33410 && s3 <= 192750)
            {
                const float fs = static_cast<float>(s3);
                const float ca = (static_cast<float>(blue) / fs - 0.26f) / 0.05f;
                const float cb = (static_cast<float>(red) / fs - 0.42f) / 0.05f;
                const float pq = (cb * cb + 1.94f * ca * cb + ca * ca) * 0.5f / 0.05909997224807739f;
                const float g = static_cast<float>(1 + 2 * Spline2(pq) / 0.75);
                t0 = 2056.0f * g + 1028.0f * thresholdK;
            }
        }

        const float a = std::fabs(hx), na = 1 - a;
        bool edge = false;
        for (int32_t c = 0; c < ccc; c++)
        {
            const int32_t i = mOff + c;
            const float hiF = (static_cast<float>(maxMoved[i + side]) * a + static_cast<float>(maxMoved[i]) * na) * b +
                              (static_cast<float>(maxCentre[i + side]) * a + static_cast<float>(maxCentre[i]) * na) * nb;
            const float loF = (static_cast<float>(minMoved[i + side]) * a + static_cast<float>(minMoved[i]) * na) * b +
                              (static_cast<float>(minCentre[i + side]) * a + static_cast<float>(minCentre[i]) * na) * nb;
            px.hi[c] = RoundPositive(hiF);
            px.lo[c] = RoundPositive(loF);
            if (static_cast<float>(px.hi[c] - px.lo[c]) > t0) edge = true;
        }
        if (!edge) continue;

        px.column = mOff;
        px.sixth = T[kSixthPos][j];
        px.hx = hx;
        px.quadX[0] = T[kQuad1][j];
        px.quadX[1] = T[kQuad0][j];
        px.quadX[2] = T[kQuad2][j];
        lanczosW[0] = T[kLanczosM2][j];
        lanczosW[1] = T[kLanczosM1][j];
        lanczosW[2] = T[kLanczos0][j];
        lanczosW[3] = T[kLanczosP1][j];
        lanczosW[4] = T[kLanczosP2][j];
        lanczosW[5] = T[kSixthWeight][j];
        const int32_t* B = smoothCols + nOff;
        const int32_t s0 = T[kSmooth1][j], s1 = T[kSmooth0][j], s2 = T[kSmooth2][j], s3 = T[kSmooth3][j];
        for (int32_t c = 0; c < ccc; c++)
        {
            if (!(static_cast<float>(px.hi[c] - px.lo[c]) > t0)) continue;
            px.smooth[c] = s0 * B[c] + s1 * B[vpp + c] + s2 * B[2 * vpp + c] + s3 * B[3 * vpp + c];
            o[c] = EdgeValue(px, c, sharp[c], t0, t1, k0);
        }
    }

    if (!direct)
        ConvertPixelRow(workingFormat, out, buffer, destFormat, false, width, true, false);
    dest->FlushWriteBuffer(this);
}
