/*
 * Reduces each source pixel to the rounded mean of its colour channels and fills the destination
 * pixel with it. ProcessLine reads the row, checks that both sides share a depth of 8 or 16 bits,
 * then runs the row loop for that channel type. Source and destination may differ in channel count
 * and pixel size, since each side advances by its own step.
 */
#include "libs/gfxlib/dru_extractbrightnessfilter.h"

#include <cmath>

#include "libs/gfxlib/filterrows.h"

const char* const Dru_ExtractBrightnessFilter::kDescription = "\x01id\x02 0x1099"
                                                              "\x01name\x02 Separate Brightness"
                                                              "\x01"
                                                              "bitsperchannel\x02 8|16";

namespace
{
template <class T>
void BrightnessRow(const uint8_t* src, uint8_t* dst, int32_t width, int sbpp, int dbpp, int n, int D)
{
    for (int32_t i = 0; i < width; i++, src += sbpp, dst += dbpp)
    {
        const T* s = reinterpret_cast<const T*>(src);
        double sum = 0;
        for (int j = 0; j < n; j++)
            sum += s[j];
        // Rounds halves up: 10, 20 and 31 average 20.33 and give 20, while 10 and 21 give 16. A
        // mean never exceeds the largest channel, so the cast cannot overflow.
        const T v = static_cast<T>(std::floor(sum / n + 0.5));
        T* d = reinterpret_cast<T*>(dst);
        // D counts all destination channels, so one beyond the colours, such as alpha, gets the
        // brightness too.
        for (int j = 0; j < D; j++)
            d[j] = v;
    }
}
} // namespace

void Dru_ExtractBrightnessFilter::ProcessLine(int32_t x, int32_t y, int32_t width, ImageAccessor* dest)
{
    ImageAccessor* src = Source(0);
    const uint8_t* row;
    if (!dest || width <= 0 || !ReadInputRows(this, &src, 1, x, y, width, &row)) return;
    const PixelFormat sf = src->GetPixelFormat(), df = dest->GetPixelFormat();
    const int n = sf.GetColourChannelCount(), bits = sf.GetBitsPerChannel();
    const int D = df.GetChannelCount();
    const int sbpp = sf.GetBytesPerPixel(), dbpp = df.GetBytesPerPixel();
    // The value is written at the source's depth, so the destination must share it.
    if (n <= 0 || D <= 0 || (bits != 8 && bits != 16) || df.GetBitsPerChannel() != bits) return;
    uint8_t* out = dest->GetWriteBuffer(x, y, width, this);
    if (!out) return;
    if (bits == 8)
        BrightnessRow<uint8_t>(row, out, width, sbpp, dbpp, n, D);
    else
        BrightnessRow<uint16_t>(row, out, width, sbpp, dbpp, n, D);
    dest->FlushWriteBuffer(this);
}
