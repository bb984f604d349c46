#include "common/unsharpmaskpostprocess.h"

#include <cmath>

#include "common/grainnoise.h"
#include "libs/gfxlib/imageaccessor.h"
#include "zel/zelmem.h"

UnsharpMaskPostProcess::UnsharpMaskPostProcess(ImageAccessor* d) : dest(d)
{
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
    grainAmplitude = int32_t(std::ldexp(1.0, bitsPerChannel) * g);

    destHeight = rect.height;
    destX = rect.x;
    destY = rect.y;
    lastRow = kNoRow;

    enabled = false;
    if (radius < 0.01 || amount < 0.01)
        return;
    const int32_t e = int32_t(0.99 + radius);
    if (destHeight <= e)
        return;
    halfWidth = e;
    kernelSize = 2 * e + 1;
    enabled = true;

    const int32_t n = kernelSize;
    const double c = -3.0 / (radius * radius);
    std::vector<double> gauss(size_t(n) * n);
    double sum = 0;
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = 0; j < n; ++j)
        {
            const double v = std::exp(c * double(i - e) * double(i - e)) * std::exp(c * double(j - e) * double(j - e));
            gauss[size_t(i) * n + j] = v;
            sum += v;
        }
    kernel.assign(size_t(n) * n, 0);
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = 0; j < n; ++j)
        {
            double k = -amount * gauss[size_t(i) * n + j] / sum;
            if (i == e && j == e)
                k += 1 + amount;
            kernel[size_t(i) * n + j] = int32_t(4096.0 * k);
        }

    lineBytes = (rect.width + 2 * e) * bytesPerPixel;
    const uint64_t pointerBytes = uint64_t(n + 1) * sizeof(uint8_t*);
    ZelFree(ring);
    ring = static_cast<uint8_t*>(ZelMalloc(pointerBytes + uint64_t(n + 1) * uint64_t(lineBytes)));
    if (!ring)
    {
        enabled = false;
        return;
    }
    auto** lines = reinterpret_cast<uint8_t**>(ring);
    for (int32_t i = 0; i <= n; ++i)
        lines[i] = ring + pointerBytes + uint64_t(i) * uint64_t(lineBytes);
}

void UnsharpMaskPostProcess::PadRow(const uint8_t* source, int32_t sourcePixels, uint8_t* line, int32_t linePixels,
                                    int32_t leftPad, int32_t bpp)
{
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

template <class Sample> void UnsharpMaskPostProcess::FilterRow(int32_t width)
{
    auto** lines = reinterpret_cast<uint8_t**>(ring);
    const int32_t n = kernelSize, e = halfWidth;
    const int32_t spp = bytesPerPixel / int32_t(sizeof(Sample)); // samples per pixel
    const int32_t maxv = (1 << bitsPerChannel) - 1;
    const int32_t bandLo = e == 1 ? 0 : e - 2, bandHi = e == 1 ? n - 1 : e + 2;
    const int32_t highAdd = 820 * maxv;
    auto* out = reinterpret_cast<Sample*>(lines[n]);
    std::vector<const Sample*> rows(static_cast<size_t>(n), nullptr);
    for (int32_t u = 0; u < n; ++u)
        rows[u] = reinterpret_cast<const Sample*>(lines[u]);
    const int32_t* K = kernel.data();

    for (int32_t m = 0; m < width; ++m)
    {
        for (int32_t c = 0; c < channels; ++c)
        {
            int32_t sum = 0;
            const int32_t base = m * spp + c;
            for (int32_t u = 0; u < n; ++u)
            {
                const Sample* s = rows[u] + base;
                const int32_t* ku = K + u * n;
                for (int32_t k = 0; k < n; ++k)
                    sum += ku[k] * int32_t(s[k * spp]);
            }
            int32_t lo = maxv, hi = 0;
            for (int32_t u = bandLo; u <= bandHi; ++u)
            {
                const Sample* s = rows[u] + base;
                for (int32_t k = bandLo; k <= bandHi; ++k)
                {
                    const int32_t v = s[k * spp];
                    lo = v < lo ? v : lo;
                    hi = v > hi ? v : hi;
                }
            }
            const int32_t v = sum >> shift;
            const int32_t low = (3276 * lo) >> 12;
            const int32_t high = (3276 * hi + highAdd) >> 12;
            out[base] = Sample(v < low ? low : (v > high ? high : v));
        }
    }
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
    const int32_t previous = lastRow;
    lastRow = a;
    const int32_t passes = a == destHeight - 1 ? e + 1 : 1;
    for (int32_t p = 0; p < passes; ++p)
    {
        const int32_t pushes = previous == kNoRow ? e + 1 : 1;
        for (int32_t s = 0; s < pushes; ++s)
        {
            uint8_t* out = lines[0];
            for (int32_t k = 0; k < n - 1; ++k)
                lines[k] = lines[k + 1];
            lines[n - 1] = out;
            if (p == 0)
                PadRow(row, width, out, width + 2 * e, e, bytesPerPixel);
            else
                ZelMemcpy(out, lines[n - 2], uint64_t(lineBytes)); // the last row repeats
        }
        if (a < e)
            return;
        if (bitsPerChannel == 8)
            FilterRow<uint8_t>(width);
        else
            FilterRow<uint16_t>(width);
        WriteRow(a + p - e, width, lines[n]);
    }
}

void UnsharpMaskPostProcess::WriteRow(int32_t a, int32_t width, const uint8_t* row)
{
    const uint8_t* data = row;
    if (grainAmplitude != 0)
    {
        grainScratch.resize(size_t(width) * size_t(bytesPerPixel));
        GrainNoise::Apply(width, bitsPerChannel, channels, bytesPerPixel, row, grainScratch.data(), grainAmplitude,
                          (a + destY) * 139 + destX);
        data = grainScratch.data();
    }
    dest->WriteRow(destX, destY + a, width, data, nullptr);
}

void UnsharpMaskPostProcess::Finish()
{
    if (enabled)
    {
        ZelFree(ring);
        ring = nullptr;
        kernel.clear();
    }
}
