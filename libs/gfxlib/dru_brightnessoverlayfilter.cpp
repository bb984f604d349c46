#include "libs/gfxlib/dru_brightnessoverlayfilter.h"

#include <cstring>

#include "libs/gfxlib/filterrows.h"

const char* const Dru_BrightnessOverlayFilter::kDescription = "\x01id\x02 0x109A"
                                                              "\x01name\x02 Brightness Overlay"
                                                              "\x01input_names\x02 Background|Overlay"
                                                              "\x01"
                                                              "bitsperchannel\x02 8|16";

namespace
{
// Integer overlay blend of one background value a with overlay value o at full scale M;
// no product exceeds 2 x 32767 x 65535, which fits 32 unsigned bits.
template <class T, uint32_t M>
void OverlayRow(const uint8_t* back, const uint8_t* over, uint8_t* dst, int32_t width, int bbpp, int obpp,
                int dbpp, int n, int D)
{
    constexpr uint32_t half = (M + 1) / 2;
    for (int32_t i = 0; i < width; i++, back += bbpp, over += obpp, dst += dbpp)
    {
        const T* b = reinterpret_cast<const T*>(back);
        const uint32_t o = reinterpret_cast<const T*>(over)[0];
        T* d = reinterpret_cast<T*>(dst);
        for (int j = 0; j < n; j++)
        {
            const uint32_t a = b[j];
            d[j] = static_cast<T>(a < half ? 2 * a * o / M : M - 2 * (M - a) * (M - o) / M);
        }
        for (int j = n; j < D; j++)
            d[j] = b[j];
    }
}
} // namespace

void Dru_BrightnessOverlayFilter::ProcessLine(int32_t x, int32_t y, int32_t width, ImageAccessor* dest)
{
    ImageAccessor* in[2] = {Source(0), Source(1)};
    const uint8_t* rows[2];
    if (!dest || width <= 0 || !ReadInputRows(this, in, 2, x, y, width, rows)) return;
    const PixelFormat bf = in[0]->GetPixelFormat(), of = in[1]->GetPixelFormat(), df = dest->GetPixelFormat();
    const int n = df.GetColourChannelCount(), D = df.GetChannelCount(), bits = df.GetBitsPerChannel();
    // All three sides must share the channel depth, and the background must hold every
    // channel the destination gets from it.
    if (n <= 0 || (bits != 8 && bits != 16) || bf.GetBitsPerChannel() != bits ||
        of.GetBitsPerChannel() != bits || of.GetChannelCount() < 1 || bf.GetChannelCount() < D)
        return;
    uint8_t* out = dest->GetWriteBuffer(x, y, width, this);
    if (!out) return;
    const int bbpp = bf.GetBytesPerPixel(), obpp = of.GetBytesPerPixel(), dbpp = df.GetBytesPerPixel();
    // Padding bytes beyond the channels come from the background too.
    if (bbpp == dbpp && D * (bits / 8) < dbpp) std::memcpy(out, rows[0], static_cast<size_t>(width) * dbpp);
    if (bits == 8)
        OverlayRow<uint8_t, 255>(rows[0], rows[1], out, width, bbpp, obpp, dbpp, n, D);
    else
        OverlayRow<uint16_t, 65535>(rows[0], rows[1], out, width, bbpp, obpp, dbpp, n, D);
    dest->FlushWriteBuffer(this);
}
