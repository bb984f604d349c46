#include "libs/gfxlib/unsharpmasking.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "libs/gfxlib/filterhost.h"
#include "libs/gfxlib/imageaccessor.h"

const char* const UnsharpMasking::kDescription =
    "\x01id\x02 0xA009"
    "\x01name\x02 Unsharp Masking"
    "\x01params\x02 int Xoffset; min=0; max=-1; def=0;int Yoffset; min=0; max=-1; def=0;double blur; max=10; "
    "def=0;double radius; max=50; def=2;double intensity; max=10; def=1;";

namespace
{
int32_t CeilToInt(double v)
{
    const double c = std::ceil(v);
    return c <= 0 ? 0 : c >= 1e9 ? 1000000000 : static_cast<int32_t>(c);
}

// 1/4096 of a sum; a sum too close to 0 is taken as the factor itself.
double Normaliser(double scale, double sum)
{
    return std::fabs(sum) > 1e-7 ? scale / sum : sum;
}
} // namespace

void UnsharpMasking::Init()
{
    kernel.clear();
}

void UnsharpMasking::GetSourceArea(IntRect& rect, int)
{
    const int32_t k = std::max(CeilToInt(host->params->GetDouble("radius")),
                               CeilToInt(host->params->GetDouble("blur")));
    rect.Inflate(k, k, k, k);
    rect.x += host->params->GetInt("Xoffset");
    rect.y += host->params->GetInt("Yoffset");
}

void UnsharpMasking::BuildKernel(double w, double R, double D)
{
    noSharpening = D < 0.01 || R < 0.01;
    noBlur = w < 0.001;
    identity = noSharpening && noBlur;
    if (identity) return;
    const int32_t K = std::max(CeilToInt(R), CeilToInt(w));
    const int32_t n = 2 * K + 1;
    kernelRadius = K;
    kernelSize = n;
    kernel.assign(static_cast<size_t>(n) * n, 0);

    const double a = noSharpening ? 0 : -3 / (R * R);
    const double c = noBlur ? 0 : -1 / (w + 0.01);
    auto sq = [K](int i) { return static_cast<double>((i - K) * (i - K)); };
    auto sharp = [&](int i, int j) { return std::exp(a * sq(i)) * std::exp(a * sq(j)); };
    auto blur = [&](int i, int j) { return std::exp(c * sq(i)) * std::exp(c * sq(j)); };
    double sumSharp = 0, sumBlur = 0;
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++)
        {
            if (!noSharpening) sumSharp += sharp(i, j);
            if (!noBlur) sumBlur += blur(i, j);
        }
    const double fs = noSharpening ? 0 : Normaliser(-4096 * D, sumSharp);
    const double fb = noBlur ? 0 : Normaliser(4096, sumBlur);
    int64_t others = 0;
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++)
        {
            if (i == K && j == K) continue;
            double v = 0;
            if (!noSharpening) v += sharp(i, j) * fs;
            if (!noBlur) v += blur(i, j) * fb;
            const int32_t weight = static_cast<int32_t>(std::floor(v + 0.5));
            kernel[static_cast<size_t>(i) * n + j] = weight;
            others += weight;
        }
    // The centre takes what rounding left over, so flat areas keep their exact value.
    kernel[static_cast<size_t>(K) * n + K] = static_cast<int32_t>(4096 - others);
}

void UnsharpMasking::Prepare()
{
    ImageAccessor* src = Source(0);
    const PixelFormat f = src ? src->GetPixelFormat() : PixelFormat();
    sourceBytesPerPixel = f.GetBytesPerPixel();
    sourceChannels = f.GetChannelCount();
    sourceBits = f.GetBitsPerChannel();
    xOffset = host->params->GetInt("Xoffset");
    yOffset = host->params->GetInt("Yoffset");
    BuildKernel(host->params->GetDouble("blur"), host->params->GetDouble("radius"),
                host->params->GetDouble("intensity"));
}

void UnsharpMasking::Finish()
{
    kernel.clear();
    kernel.shrink_to_fit();
}

template <class T, class A>
void UnsharpMasking::Accumulate(uint8_t** rows, int32_t width, std::vector<A>& sums) const
{
    // Cell by cell over the whole row: every value of a row meets the same weight, so the
    // inner loop runs straight through memory.
    const int32_t n = kernelSize, step = sourceBytesPerPixel / static_cast<int32_t>(sizeof(T));
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(step);
    sums.assign(count, 0);
    A* acc = sums.data();
    const int32_t* w = kernel.data();
    for (int32_t r = 0; r < n; r++)
    {
        const T* row = reinterpret_cast<const T*>(rows[r]);
        for (int32_t c = 0; c < n; c++)
        {
            const A weight = static_cast<A>(*w++);
            if (weight == 0) continue;
            const T* p = row + static_cast<size_t>(c) * static_cast<size_t>(step);
            for (size_t j = 0; j < count; j++)
                acc[j] += weight * static_cast<A>(p[j]);
        }
    }
}

template <class T> void UnsharpMasking::FilterRow(uint8_t** rows, uint8_t* out, int32_t width)
{
    const int32_t K = kernelRadius, n = kernelSize, bpp = sourceBytesPerPixel;
    const int32_t step = bpp / static_cast<int32_t>(sizeof(T));
    // Channels beyond what a pixel's bytes hold are not there to filter.
    const int32_t channels = std::min<int32_t>(sourceChannels, step);
    // The largest value of a channel; deeper formats are still handled a byte at a time.
    const int64_t M = sizeof(T) == 2 ? 65535 : sourceBits >= 1 && sourceBits <= 8 ? (1 << sourceBits) - 1 : 255;
    // 32-bit sums are exact while the weights' magnitudes times the largest value fit; at
    // high intensities a bright 16-bit pixel on a dark ground goes past that, and 32 bits
    // would turn the brightest result into the darkest, so 64 bits are used there.
    int64_t magnitude = 0;
    for (int32_t w : kernel)
        magnitude += w < 0 ? -static_cast<int64_t>(w) : w;
    const bool wide = magnitude * (sizeof(T) == 2 ? 65535 : 255) > INT32_MAX;
    if (wide)
        Accumulate<T>(rows, width, sums64);
    else
        Accumulate<T>(rows, width, sums32);
    // The local range is taken over the central 5 x 5 cells, or the whole window when it is
    // smaller than that.
    const int32_t c0 = std::max(K - 2, 0), c1 = std::min(K + 2, n - 1);
    auto Channel = [bpp](const uint8_t* row, int32_t column, int32_t ch)
    { return reinterpret_cast<const T*>(row + static_cast<int64_t>(column) * bpp) + ch; };
    for (int32_t i = 0; i < width; i++)
    {
        uint8_t* o = out + static_cast<int64_t>(i) * bpp;
        std::memcpy(o, rows[K] + static_cast<int64_t>(i + K) * bpp, static_cast<size_t>(bpp));
        for (int32_t ch = 0; ch < channels; ch++)
        {
            const size_t at = static_cast<size_t>(i) * static_cast<size_t>(step) + static_cast<size_t>(ch);
            const int64_t acc = wide ? sums64[at] : sums32[at];
            int64_t lo = *Channel(rows[c0], i + c0, ch), hi = lo;
            for (int32_t r = c0; r <= c1; r++)
            {
                const T* p = Channel(rows[r], i, ch);
                for (int32_t c = c0; c <= c1; c++)
                {
                    const int64_t v = p[static_cast<int64_t>(c) * step];
                    lo = v < lo ? v : lo;
                    hi = v > hi ? v : hi;
                }
            }
            int64_t v = acc >> 12;
            const int64_t low = (lo * 3276) >> 12, high = (M * 820 + hi * 3276) >> 12;
            if (v < low)
                v = low;
            else if (v > high)
                v = high;
            reinterpret_cast<T*>(o)[ch] = static_cast<T>(v);
        }
    }
}

void UnsharpMasking::ProcessLine(int32_t x, int32_t y, int32_t width, ImageAccessor* dest)
{
    ImageAccessor* src = Source(0);
    const int32_t bpp = sourceBytesPerPixel;
    if (!src || !dest || width <= 0 || bpp <= 0) return;
    // Rows are written in the source's layout; a destination of another one is left alone.
    if (dest->GetPixelFormat().GetBytesPerPixel() != bpp) return;
    const int32_t sx = x + xOffset, sy = y + yOffset;
    if (identity)
    {
        IntRect r(sx, sy, width, 1);
        uint8_t** rows = src->GetRows(&r, this);
        uint8_t* out = rows ? dest->GetWriteBuffer(x, y, width, this) : nullptr;
        if (!out) return;
        std::memcpy(out, rows[0], static_cast<size_t>(width) * bpp);
        dest->FlushWriteBuffer(this);
        return;
    }
    const int32_t K = kernelRadius;
    IntRect r(sx - K, sy - K, width + 2 * K, kernelSize);
    uint8_t** rows = src->GetRows(&r, this);
    uint8_t* out = rows ? dest->GetWriteBuffer(x, y, width, this) : nullptr;
    if (!out) return;
    if (sourceBits == 16)
        FilterRow<uint16_t>(rows, out, width);
    else
        FilterRow<uint8_t>(rows, out, width);
    dest->FlushWriteBuffer(this);
}
