#include "libs/gfxlib/dru_convolution1d.h"

#include "libs/gfxlib/imageaccessor.h"

namespace
{
// Samples of the source are read at their own depth and brought to the destination's, so a
// pass between different depths stays in range; at equal depths the factor is exactly 1.
template <class S, class D>
void Convolve(const uint8_t* const* rows, bool vertical, const double* kernel, int K, int32_t width,
              int srcStep, int dstStep, int channels, double start, double scale, double toDest, int32_t M,
              uint8_t* out)
{
    D* dst = reinterpret_cast<D*>(out);
    for (int32_t i = 0; i < width; i++, dst += dstStep)
    {
        for (int c = 0; c < channels; c++)
        {
            double sum = start;
            if (vertical)
            {
                for (int k = 0; k < K; k++)
                    sum += kernel[k] * (reinterpret_cast<const S*>(rows[k])[i * srcStep + c] * toDest);
            }
            else
            {
                const S* s = reinterpret_cast<const S*>(rows[0]) + static_cast<int64_t>(i) * srcStep + c;
                for (int k = 0; k < K; k++)
                    sum += kernel[k] * (s[static_cast<int64_t>(k) * srcStep] * toDest);
            }
            int64_t v = static_cast<int64_t>(sum * scale);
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
    if (src8 && dst8)
        Convolve<uint8_t, uint8_t>(rows, v, kernel.data, K, width, srcStep, dstStep, channels, start, scale,
                                   toDest, M, out);
    else if (src8)
        Convolve<uint8_t, uint16_t>(rows, v, kernel.data, K, width, srcStep, dstStep, channels, start, scale,
                                    toDest, M, out);
    else if (dst8)
        Convolve<uint16_t, uint8_t>(rows, v, kernel.data, K, width, srcStep, dstStep, channels, start, scale,
                                    toDest, M, out);
    else
        Convolve<uint16_t, uint16_t>(rows, v, kernel.data, K, width, srcStep, dstStep, channels, start, scale,
                                     toDest, M, out);
    dest->FlushWriteBuffer(this);
}
