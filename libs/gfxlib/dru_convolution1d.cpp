#include "libs/gfxlib/dru_convolution1d.h"

#include "libs/gfxlib/imageaccessor.h"

namespace
{
// Samples of the source are read at their own depth and brought to the destination's, so a
// pass between different depths stays in range; at equal depths the factor is exactly 1.
// Both passes add one kernel weight to every sample's sum of the row before going on to the
// next weight, instead of running one sample's K weights at a time: each sum sees the same
// additions in the same order, so the results are the same, but the vertical pass reads its
// K rows in sequence and the sums of neighbouring samples no longer wait on each other.
template <class S, class D>
void Convolve(const uint8_t* const* rows, bool vertical, const double* kernel, int K, int32_t width,
              int srcStep, int dstStep, int channels, double start, double scale, double toDest, int32_t M,
              uint8_t* out, double* sums)
{
    // The row goes in stretches whose sums stay in the first-level cache while all K weights
    // are added to them.
    const int32_t chunk = 512 / channels > 0 ? 512 / channels : 1;
    D* dst = reinterpret_cast<D*>(out);
    for (int32_t first = 0; first < width; first += chunk)
    {
        const int32_t count = width - first < chunk ? width - first : chunk;
        const int64_t n = static_cast<int64_t>(count) * channels;
        for (int64_t j = 0; j < n; j++)
            sums[j] = start;
        for (int k = 0; k < K; k++)
        {
            // Vertical: row k from the stretch's first column; horizontal: the one row from
            // k columns further on.
            const int64_t column = first + (vertical ? 0 : k);
            const S* s = reinterpret_cast<const S*>(rows[vertical ? k : 0]) + column * srcStep;
            const double w = kernel[k];
            if (srcStep == channels)
            {
                // Samples packed without padding: one flat run.
                for (int64_t j = 0; j < n; j++)
                    sums[j] += w * (s[j] * toDest);
                continue;
            }
            double* sum = sums;
            for (int32_t i = 0; i < count; i++, s += srcStep, sum += channels)
                for (int c = 0; c < channels; c++)
                    sum[c] += w * (s[c] * toDest);
        }
        const double* sum = sums;
        for (int32_t i = 0; i < count; i++, dst += dstStep, sum += channels)
            for (int c = 0; c < channels; c++)
            {
                int64_t v = static_cast<int64_t>(sum[c] * scale);
                dst[c] = static_cast<D>(v < 0 ? 0 : v > M ? M : v);
            }
    }
}
} // namespace

void Dru_Convolution1D::GetSourceArea(IntRect& rect, int)
{
    LoadKernel();
    const int32_t K = static_cast<int32_t>(kernel.Count());
    if (K <= 0) return;
    if (vertical)
    {
        rect.y -= K / 2;
        rect.height += K - 1;
    }
    else
    {
        rect.x -= K / 2;
        rect.width += K - 1;
    }
}

void Dru_Convolution1D::ProcessLine(int32_t x, int32_t y, int32_t width, ImageAccessor* dest)
{
    ImageAccessor* src = Source(0);
    const int K = static_cast<int>(kernel.Count());
    if (!src || !dest || width <= 0 || K <= 0) return;
    const int h = K / 2;
    const PixelFormat sf = src->GetPixelFormat(), df = dest->GetPixelFormat();
    const bool dst8 = df.GetBitsPerChannel() == 8, src8 = sf.GetBitsPerChannel() == 8;
    const int32_t M = dst8 ? 255 : 65535;
    const double scale = (0.99 + M) / M;
    const double start = bias * M;
    const double toDest = src8 == dst8 ? 1.0 : dst8 ? 255.0 / 65535.0 : 65535.0 / 255.0;
    const int srcStep = src8 ? sf.GetBytesPerPixel() : sf.GetBytesPerPixel() / 2;
    const int dstStep = dst8 ? df.GetBytesPerPixel() : df.GetBytesPerPixel() / 2;
    int channels = sf.GetChannelCount();
    if (channels > dstStep) channels = dstStep;
    if (channels <= 0 || channels > srcStep) return;

    IntRect rect = vertical ? IntRect(x, y - h, width, K) : IntRect(x - h, y, width + K - 1, 1);
    uint8_t** rows = src->GetRows(&rect, this);
    if (!rows) return;
    uint8_t* out = dest->GetWriteBuffer(x, y, width, this);
    if (!out) return;
    const bool v = vertical != 0;
    sums.resize(static_cast<size_t>(width < 512 ? width : 512) * static_cast<size_t>(channels));
    double* sumBuffer = sums.data();
    if (src8 && dst8)
        Convolve<uint8_t, uint8_t>(rows, v, kernel.data, K, width, srcStep, dstStep, channels, start, scale,
                                   toDest, M, out, sumBuffer);
    else if (src8)
        Convolve<uint8_t, uint16_t>(rows, v, kernel.data, K, width, srcStep, dstStep, channels, start, scale,
                                    toDest, M, out, sumBuffer);
    else if (dst8)
        Convolve<uint16_t, uint8_t>(rows, v, kernel.data, K, width, srcStep, dstStep, channels, start, scale,
                                    toDest, M, out, sumBuffer);
    else
        Convolve<uint16_t, uint16_t>(rows, v, kernel.data, K, width, srcStep, dstStep, channels, start, scale,
                                     toDest, M, out, sumBuffer);
    dest->FlushWriteBuffer(this);
}
