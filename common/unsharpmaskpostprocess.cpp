/*
 * Sharpens an image row by row with an unsharp mask, adds optional grain and passes the result to
 * the destination accessor. Begin builds the fixed-point kernel and a ring of padded lines; AddRow
 * pushes a row into that ring, filters the window around an earlier row and writes it, so output
 * lags behind input by the kernel's half width. The last row flushes what is still waiting, and
 * Finish then frees the buffers. If sharpening is off, rows go straight to the write step, where
 * grain still applies. Rows must come from top to bottom without gaps.
 */
#include "common/unsharpmaskpostprocess.h"
#include "zel/cpufeatures.h"

#include <cmath>

#include "common/grainnoise.h"
#include "libs/gfxlib/imageaccessor.h"
#include "zel/zelmem.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace
{
// sum[t] += w x s[t] for count 16-bit samples.
void AddWeighted(int32_t* sum, const uint16_t* s, int32_t w, size_t count)
{
    for (size_t t = 0; t < count; ++t)
        sum[t] += w * int32_t(s[t]);
}

void AddWeighted(int32_t* sum, const uint8_t* s, int32_t w, size_t count)
{
    for (size_t t = 0; t < count; ++t)
        sum[t] += w * int32_t(s[t]);
}

template <class Sample> void MinMax(int32_t* lo, int32_t* hi, const Sample* s, size_t count)
{
    // The caller fills lo with the largest sample value and hi with 0, so the first pass replaces
    // both.
    for (size_t t = 0; t < count; ++t)
    {
        const int32_t v = s[t];
        lo[t] = v < lo[t] ? v : lo[t];
        hi[t] = v > hi[t] ? v : hi[t];
    }
}

void AddWeightedRow(int32_t* sum, const uint16_t* s, int32_t w, size_t count)
{
    AddWeighted(sum, s, w, count);
}

void AddWeightedRow(int32_t* sum, const uint8_t* s, int32_t w, size_t count)
{
    AddWeighted(sum, s, w, count);
}

template <class Sample> void MinMaxRow(int32_t* lo, int32_t* hi, const Sample* s, size_t count)
{
    MinMax(lo, hi, s, count);
}
#if defined(__x86_64__)
// The 16-bit filter for eight samples at a time, sums kept in registers. Returns how many
// leading samples it produced (a multiple of 8); the caller finishes the rest.
__attribute__((target("avx2"))) size_t FilterRow16Avx2(uint16_t* out, const uint16_t* const* rows,
                                                       const int32_t* K, int32_t n, int32_t spp,
                                                       int32_t bandLo, int32_t bandHi, int32_t highAdd,
                                                       size_t count)
{
    // The CPU must support AVX2, which the caller checks. The lines need (n - 1) x spp samples
    // beyond count, because column k reads that much further to the right; the padding provides
    // them.
    size_t t = 0;
    const __m256i k3276 = _mm256_set1_epi32(3276);
    const __m256i add = _mm256_set1_epi32(highAdd);
    for (; t + 8 <= count; t += 8)
    {
        __m256i acc = _mm256_setzero_si256();
        __m256i lo = _mm256_set1_epi32(0x7fffffff);
        __m256i hi = _mm256_setzero_si256();
        for (int32_t u = 0; u < n; ++u)
        {
            const uint16_t* row = rows[u] + t;
            const bool bandRow = u >= bandLo && u <= bandHi;
            for (int32_t k = 0; k < n; ++k)
            {
                // Samples are widened without sign, so values above 32767 stay positive in the
                // 32-bit products.
                const __m256i v = _mm256_cvtepu16_epi32(
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + size_t(k) * spp)));
                acc = _mm256_add_epi32(acc, _mm256_mullo_epi32(v, _mm256_set1_epi32(K[u * n + k])));
                if (bandRow && k >= bandLo && k <= bandHi)
                {
                    lo = _mm256_min_epi32(lo, v);
                    hi = _mm256_max_epi32(hi, v);
                }
            }
        }
        // An arithmetic shift rounds negative sums down just like >> in the scalar code, so both
        // paths give equal samples.
        const __m256i v = _mm256_srai_epi32(acc, 12);
        const __m256i low = _mm256_srai_epi32(_mm256_mullo_epi32(lo, k3276), 12);
        const __m256i high = _mm256_srai_epi32(_mm256_add_epi32(_mm256_mullo_epi32(hi, k3276), add), 12);
        const __m256i r = _mm256_min_epi32(_mm256_max_epi32(v, low), high);
        // Packing the two 128-bit halves keeps the samples in order, whereas a 256-bit pack would
        // work per lane and mix them. The values already lie within 0 to 65535, so saturation
        // changes nothing.
        const __m128i packed = _mm_packus_epi32(_mm256_castsi256_si128(r), _mm256_extracti128_si256(r, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + t), packed);
    }
    return t;
}
#endif
} // namespace

UnsharpMaskPostProcess::UnsharpMaskPostProcess(ImageAccessor* d) : dest(d)
{
    // The table has to be ready before WriteRow applies grain.
    InitGrainNoiseTable();
}

UnsharpMaskPostProcess::~UnsharpMaskPostProcess()
{
    // Finish frees the ring; a run abandoned without Finish still must not leak it.
    ZelFree(ring);
}

void UnsharpMaskPostProcess::Begin(const IntRect& rect, const PixelFormat& format)
{
    bytesPerPixel = int32_t(format.GetBytesPerPixel());
    channels = int32_t(format.GetChannelCount());
    bitsPerChannel = int32_t(format.GetBitsPerChannel());

    const double g = grain < 0 ? 0.0 : (grain > 1 ? 1.0 : grain);
    // The amplitude scales with the depth: grain 0.5 gives 128 for 8 bits and 32768 for 16. It is
    // set before the early returns below because unsharpened rows get grain too.
    grainAmplitude = int32_t(std::ldexp(1.0, bitsPerChannel) * g);

    destHeight = rect.height;
    destX = rect.x;
    destY = rect.y;
    // Tells AddRow that the next row is the first and must also fill the lines above the image.
    lastRow = kNoRow;

    enabled = false;
    if (radius < 0.01 || amount < 0.01) return;
    const int32_t e = int32_t(0.99 + radius);
    // Output starts once row e has arrived, so an image of e rows or fewer would never get any of
    // its rows written.
    if (destHeight <= e) return;
    halfWidth = e;
    kernelSize = 2 * e + 1;
    enabled = true;

    const int32_t n = kernelSize;
    // The Gaussian falls to exp(-3), about 0.05, at a distance of one radius.
    const double c = -3.0 / (radius * radius);
    std::vector<double> gauss(size_t(n) * n);
    double sum = 0;
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = 0; j < n; ++j)
        {
            const double v =
                std::exp(c * double(i - e) * double(i - e)) * std::exp(c * double(j - e) * double(j - e));
            gauss[size_t(i) * n + j] = v;
            sum += v;
        }
    kernel.assign(size_t(n) * n, 0);
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = 0; j < n; ++j)
        {
            double k = -amount * gauss[size_t(i) * n + j] / sum;
            // The blurred part takes away amount in total and the centre gains 1 + amount, so the
            // weights add up to 1 and flat areas keep their level.
            if (i == e && j == e) k += 1 + amount;
            kernel[size_t(i) * n + j] = int32_t(4096.0 * k);
        }

    lineBytes = (rect.width + 2 * e) * bytesPerPixel;
    // One block holds n + 1 line pointers followed by n + 1 lines: the n lines of the window and
    // one for output. With e = 2, a width of 100 and 6 bytes per pixel, a line takes 104 x 6 = 624
    // bytes.
    const uint64_t pointerBytes = uint64_t(n + 1) * sizeof(uint8_t*);
    // A ring left from an earlier Begin without Finish is released here.
    ZelFree(ring);
    ring = static_cast<uint8_t*>(ZelMalloc(pointerBytes + uint64_t(n + 1) * uint64_t(lineBytes)));
    if (!ring)
    {
        // Without memory for the ring the rows still reach the destination, just unsharpened.
        enabled = false;
        return;
    }
    auto** lines = reinterpret_cast<uint8_t**>(ring);
    for (int32_t i = 0; i <= n; ++i)
        lines[i] = ring + pointerBytes + uint64_t(i) * uint64_t(lineBytes);
}

void UnsharpMaskPostProcess::PadRow(const uint8_t* source, int32_t sourcePixels, uint8_t* line,
                                    int32_t linePixels, int32_t leftPad, int32_t bpp)
{
    // Repeats the first pixel on the left and the last on the right. Pixels A B C with leftPad 2
    // and linePixels 7 become A A A B C C C. The source needs at least one pixel.
    int32_t x = 0;
    const int32_t left = leftPad < linePixels ? leftPad : linePixels;
    for (; x < left; ++x)
        ZelMemcpy(line + int64_t(x) * bpp, source, uint64_t(bpp));
    int32_t inside = linePixels - x < sourcePixels ? linePixels - x : sourcePixels;
    if (inside > 0)
    {
        ZelMemcpy(line + int64_t(x) * bpp, source, uint64_t(inside) * uint64_t(bpp));
        x += inside;
    }
    const uint8_t* last = source + int64_t(sourcePixels - 1) * bpp;
    for (; x < linePixels; ++x)
        ZelMemcpy(line + int64_t(x) * bpp, last, uint64_t(bpp));
}

// The sums run over whole rows of interleaved samples at once (sample t of window line u
// at offset k is sample t + k x samples-per-pixel), so one loop serves every layout and
// runs as vector code; integer sums in another order give the same result.
template <class Sample>
void UnsharpMaskPostProcess::FilterRow(const uint8_t* const* lines, uint8_t* outLine, int32_t width,
                                       FilterScratch& work) const
{
    const int32_t n = kernelSize, e = halfWidth;
    const int32_t spp = bytesPerPixel / int32_t(sizeof(Sample)); // samples per pixel
    const int32_t maxv = (1 << bitsPerChannel) - 1;
    // Columns and lines of the window that count for the local minimum and maximum: at most two
    // away from the centre, or the full 3 x 3 window when e is 1.
    const int32_t bandLo = e == 1 ? 0 : e - 2, bandHi = e == 1 ? n - 1 : e + 2;
    const int32_t highAdd = 820 * maxv;
    const size_t all = size_t(width) * size_t(spp);
    auto* out = reinterpret_cast<Sample*>(outLine);
    size_t first = 0;
#if defined(__x86_64__)
    if constexpr (sizeof(Sample) == 2)
        if (CpuHasAvx2())
        {
            std::vector<const uint16_t*> rows16(static_cast<size_t>(n), nullptr);
            for (int32_t u = 0; u < n; ++u)
                rows16[size_t(u)] = reinterpret_cast<const uint16_t*>(lines[u]);
            first = FilterRow16Avx2(reinterpret_cast<uint16_t*>(out), rows16.data(), kernel.data(), n, spp,
                                    bandLo, bandHi, highAdd, all);
        }
#endif
    // The scalar loops finish what the vector code left, and all samples if it did not run. The
    // work arrays start at sample first, hence the offsets on row and out.
    const size_t count = all - first;
    work.sums.assign(count, 0);
    work.lows.assign(count, maxv);
    work.highs.assign(count, 0);
    int32_t* sum = work.sums.data();
    int32_t* lo = work.lows.data();
    int32_t* hi = work.highs.data();
    const int32_t* K = kernel.data();

    for (int32_t u = 0; u < n; ++u)
    {
        const Sample* row = reinterpret_cast<const Sample*>(lines[u]) + first;
        for (int32_t k = 0; k < n; ++k)
        {
            const int32_t w = K[u * n + k];
            // A line begins with e padding pixels, so window column k of output pixel m is line
            // pixel m + k, with no e to subtract.
            const Sample* s = row + size_t(k) * spp;
            AddWeightedRow(sum, s, w, count);
            if (u >= bandLo && u <= bandHi && k >= bandLo && k <= bandHi) MinMaxRow(lo, hi, s, count);
        }
    }

    const Sample* centre = reinterpret_cast<const Sample*>(lines[e]) + size_t(e) * spp;
    for (size_t t = 0; t < count; ++t)
    {
        // Limits the result to a band around the local samples. Where all of them are 100 in 8
        // bits, low is 79 and high is 131. Since low is not below 0 and high not above the
        // maximum, the cast loses nothing.
        const int32_t v = sum[t] >> shift;
        const int32_t low = (3276 * lo[t]) >> 12;
        const int32_t high = (3276 * hi[t] + highAdd) >> 12;
        out[first + t] = Sample(v < low ? low : (v > high ? high : v));
    }
    // Samples past the channels (an unused byte of the layout) pass unfiltered.
    if (channels < spp)
        for (int32_t m = 0; m < width; ++m)
            for (int32_t c = channels; c < spp; ++c)
                out[size_t(m) * spp + c] = centre[size_t(m) * spp + c];
}

void UnsharpMaskPostProcess::FilterWindow(const uint8_t* const* window, uint8_t* out, int32_t width,
                                          FilterScratch& work) const
{
    // Any depth other than 8 is handled as 16-bit samples.
    if (bitsPerChannel == 8)
        FilterRow<uint8_t>(window, out, width, work);
    else
        FilterRow<uint16_t>(window, out, width, work);
}

void UnsharpMaskPostProcess::AddRow(int32_t y, int32_t width, const uint8_t* row)
{
    const int32_t a = y - destY;
    if (!enabled)
    {
        WriteRow(a, width, row);
        return;
    }
    auto** lines = reinterpret_cast<uint8_t**>(ring);
    const int32_t n = kernelSize, e = halfWidth;
    // Read before lastRow changes, since it decides how often this row is pushed.
    const int32_t previous = lastRow;
    lastRow = a;
    // The last row also releases the e rows still waiting: with e = 2 and height 10, row 9 writes
    // rows 7, 8 and 9.
    const int32_t passes = a == destHeight - 1 ? e + 1 : 1;
    for (int32_t p = 0; p < passes; ++p)
    {
        // The first row is pushed e + 1 times, as itself and as the e lines above the image. For e
        // = 2, once row 2 is in, the window holds rows 0 0 0 1 2 with row 0 at the centre.
        const int32_t pushes = previous == kNoRow ? e + 1 : 1;
        for (int32_t s = 0; s < pushes; ++s)
        {
            // The oldest line becomes the newest by moving pointers, not pixels. The output line
            // lines[n] stays out of the rotation.
            uint8_t* out = lines[0];
            for (int32_t k = 0; k < n - 1; ++k)
                lines[k] = lines[k + 1];
            lines[n - 1] = out;
            if (p == 0)
                PadRow(row, width, out, width + 2 * e, e, bytesPerPixel);
            else
                ZelMemcpy(out, lines[n - 2], uint64_t(lineBytes)); // the last row repeats
        }
        // The row at the centre still lacks lines below it, so nothing can be written yet.
        if (a < e) return;
        FilterWindow(lines, lines[n], width, scratch);
        WriteRow(a + p - e, width, lines[n]);
    }
}

void UnsharpMaskPostProcess::WriteRow(int32_t a, int32_t width, const uint8_t* row)
{
    const uint8_t* data = row;
    if (grainAmplitude != 0)
    {
        // Grain goes into a separate buffer, as row may be the caller's own constant data.
        grainScratch.resize(size_t(width) * size_t(bytesPerPixel));
        // The seed is built from image coordinates, not from the row within the rect: image row 10
        // with destX 5 gives 10 x 139 + 5 = 1395 wherever the rect starts vertically.
        GrainNoise::Apply(width, bitsPerChannel, channels, bytesPerPixel, row, grainScratch.data(),
                          grainAmplitude, (a + destY) * 139 + destX);
        data = grainScratch.data();
    }
    dest->WriteRow(destX, destY + a, width, data, nullptr);
}

void UnsharpMaskPostProcess::Finish()
{
    if (enabled)
    {
        ZelFree(ring);
        // Cleared so that the destructor does not free the block again. Begin has to run before
        // further rows are added.
        ring = nullptr;
        kernel.clear();
    }
}
