/*
 * Reduces each source pixel to one value and writes it to all channels of the destination pixel.
 * ProcessLine fetches the row, limits Type to the known choices and picks the GrayRow instance for
 * 8-bit, 16-bit or float channels; GrayRow then works through the row pixel by pixel. Nothing is
 * written unless both sides have the same channel depth, though their channel counts may differ.
 */
#include "libs/gfxlib/filtergrayscale.h"

#include "libs/gfxlib/filterhost.h"
#include "libs/gfxlib/filterrows.h"

const char* const FilterGrayScale::kDescription = "\x01id\x02 0x1006"
                                                  "\x01name\x02 GrayScale"
                                                  "\x01params\x02 opt Type; items=Average|Min|Max|B|G|R|A;";

namespace
{
// Positions in the Type list of the description. B, G and R (3 to 5) have no names here, as
// GrayRow turns them into a channel index by subtracting 3.
enum
{
    kAverage = 0,
    kMin = 1,
    kMax = 2,
    kAlpha = 6
};

template <class T> void GrayRow(const T* src, T* dst, int32_t width, int S, int D, int type, T full)
{
    for (int32_t i = 0; i < width; i++, src += S, dst += D)
    {
        T v;
        if (type == kAverage)
        {
            double sum = 0;
            for (int j = 0; j < S; j++)
                sum += static_cast<double>(src[j]);
            // Alpha counts like a colour, and integer types drop the fraction: bytes 10, 20, 30
            // and 255 sum to 315 and give 78.
            v = static_cast<T>(sum / S);
        }
        else if (type == kMin || type == kMax)
        {
            v = src[0];
            for (int j = 1; j < S; j++)
                v = type == kMin ? (src[j] < v ? src[j] : v) : (src[j] > v ? src[j] : v);
        }
        else
        {
            // A channel the source lacks: a missing alpha reads as opaque, a missing colour
            // channel as the first channel (so B, G and R of a gray image are its gray).
            int k = type - 3;
            v = k < S ? src[k] : type == kAlpha ? full : src[0];
        }
        for (int j = 0; j < D; j++)
            dst[j] = v;
    }
}
} // namespace

void FilterGrayScale::ProcessLine(int32_t x, int32_t y, int32_t width, ImageAccessor* dest)
{
    ImageAccessor* src = Source(0);
    const uint8_t* row;
    if (!dest || width <= 0 || !ReadInputRows(this, &src, 1, x, y, width, &row)) return;
    int type = host->params->GetInt("Type");
    // Out-of-range values are pulled to the nearest end, so type is at least 3 in GrayRow's last
    // branch and the channel index there cannot be negative.
    type = type < 0 ? 0 : type > kAlpha ? kAlpha : type;
    const PixelFormat sf = src->GetPixelFormat();
    const int S = sf.GetChannelCount(), D = dest->GetPixelFormat().GetChannelCount();
    const int bits = sf.GetBitsPerChannel();
    // The destination holds the source's channel depth; anything else is not written.
    if (S <= 0 || (bits != 8 && bits != 16 && bits != 32) ||
        dest->GetPixelFormat().GetBitsPerChannel() != bits)
        return;
    uint8_t* out = dest->GetWriteBuffer(x, y, width, this);
    if (!out) return;
    if (bits == 8)
        GrayRow<uint8_t>(row, out, width, S, D, type, 255);
    else if (bits == 16)
        GrayRow<uint16_t>(reinterpret_cast<const uint16_t*>(row), reinterpret_cast<uint16_t*>(out), width, S,
                          D, type, 65535);
    else
        GrayRow<float>(reinterpret_cast<const float*>(row), reinterpret_cast<float*>(out), width, S, D, type,
                       1.0f);
    dest->FlushWriteBuffer(this);
}
