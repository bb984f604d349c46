// Single pixels of ZelImage: reading (with the edge rules), writing, blending, sampling through
// the interpolation kernels, and fills. Coordinates are 64-bit so that images wider or taller
// than 32767 pixels stay exact.
#include <cstdint>

#include "zel/edgefold.h"
#include "zel/imagedrawshared.h"
#include "zel/zelimage.h"
#include "zel/zelmem.h"

using namespace zeldraw;

namespace
{

// The image framework's own blend modes on 8-bit channels.
Argb32 BlendMode(Argb32 d, Argb32 s, uint32_t mode)
{
    // Channels are gathered into r by bit position; modes that can work on the whole word return
    // early without using it.
    uint32_t r = 0;
    switch (mode)
    {
    case 0:
        return s;
    case 6:
        return d | s;
    case 7:
        return d & s;
    case 8:
        return d ^ s;
    case 10:
    case 11:
        for (int i = 0; i < 4; ++i)
        {
            uint32_t a = B(d, i), b = B(s, i);
            r |= (mode == 10 ? (a < b ? a : b) : (a > b ? a : b)) << (8 * i);
        }
        return r;
    default:
        break;
    }
    // Unknown modes give 0 in every channel instead of leaving the destination as it was.
    if (mode > 11) return 0;
    // Only the three low channels are computed from here on, so the result's alpha stays 0 in
    // modes 1 to 5 and 9, while the modes above cover all four channels.
    for (int i = 0; i < 3; ++i)
    {
        uint32_t a = B(d, i), b = B(s, i), c = 0;
        switch (mode)
        {
        case 1:
            c = a + b > 255 ? 255 : a + b;
            break;
        case 2:
            c = a > b ? a - b : 0;
            break;
        // Green is halved per operand; red and blue are averaged whole.
        case 3:
            // The halving order shows on odd values: 5 and 7 give 2 + 3 = 5 in green but 12 / 2 =
            // 6 in red and blue.
            c = i == 1 ? a / 2 + b / 2 : (a + b) / 2;
            break;
        case 4:
            c = (a + b) & 0xff;
            break;
        case 5:
            // The unsigned difference wraps within the byte, so 10 - 20 gives 246, unlike mode 2,
            // which stops at 0.
            c = (a - b) & 0xff;
            break;
        case 9:
            // Dividing by 256 rather than 255 means full times full gives 254.
            c = (a * b) / 256;
            break;
        default:
            break;
        }
        r |= c << (8 * i);
    }
    return r;
}

// Where a single-pixel write lands: positions off the image are dropped unless the flags wrap
// them around. False when there is nothing to write to.
bool PlaceWrite(const ZelImage& image, int64_t& x, int64_t& y, uint32_t flags)
{
    if (!image.HasPixels()) return false;
    if (x < 0 || y < 0 || x >= image.width || y >= image.height)
    {
        if (!(flags & DrawWrap)) return false;
        // x and y are references, so the caller carries on with the folded position. The wrap flag
        // is known to be set here, so this never clamps.
        image.FixReadCoordinates(x, y, flags);
    }
    return true;
}

} // namespace

// The distance d is 16.16 fixed point and a weight of 16384 stands for 1.0. In the linear kernel a
// quarter pixel, d = 16384, gives (65536 - 16384) / 4 = 12288, or 0.75.
int32_t FilterKernelWeight(int32_t d, uint32_t flags)
{
    uint32_t interp = flags & DrawInterpolationMask;
    // Widening before the negation keeps the most negative int32_t from overflowing.
    int64_t ad = d < 0 ? -static_cast<int64_t>(d) : d;
    // The range is open at one end and spans exactly 65536 values, so of sample points one pixel
    // apart exactly one gets the weight. At a fraction of 32768 the next pixel wins.
    if (interp == DrawInterpolateNearest) return (d >= -32767 && d <= 32768) ? 16384 : 0;
    if (interp == DrawInterpolateLinear) return ad < 65536 ? static_cast<int32_t>((65536 - ad) / 4) : 0;
    double t = static_cast<double>(ad) / 65536.0;
    double w = 0;
    if (interp == DrawInterpolateCubic)
    {
        // This curve is 1 at distance 0 and 0 at distances 1 and 2, so a sample exactly on a pixel
        // returns that pixel. Between 1 and 2 it is negative, for example -1024 at 1.5, which is
        // why the samplers clamp their sums.
        if (t < 1)
            w = 16384.0 * (1 - t / 2 - t * t + t * t * t / 2);
        else if (t < 2)
            w = 16384.0 * (6 - 11 * t + 6 * t * t - t * t * t) / 6;
    }
    else
    {
        // Every remaining interpolation value lands here. The curve never goes negative but also
        // smooths on exact pixel positions: the centre weighs 10922 and each direct neighbour
        // 2730.
        if (t < 1)
            w = 16384.0 * (t * t * t / 2 - t * t + 2.0 / 3.0);
        else if (t < 2)
            w = 16384.0 * (2 - t) * (2 - t) * (2 - t) / 6;
    }
    return static_cast<int32_t>(w);
}

void ZelImage::FixReadCoordinates(int64_t& x, int64_t& y, uint32_t flags) const
{
    int64_t w = width, h = height;
    // An image without pixels leaves the coordinates alone; reading it gives nothing anyway.
    const int32_t mode = (flags & DrawWrap) ? kFoldWrap : kFoldClamp;
    // Each axis is folded separately, and without the wrap flag the fold clamps. Callers must do
    // this before taking the row pointer, which depends on the folded y.
    if (w > 0) x = FoldIntoRange(x, w, mode);
    if (h > 0) y = FoldIntoRange(y, h, mode);
}

uint32_t ZelImage::GetPixelRaw(int64_t x, int64_t y, uint32_t flags) const
{
    if (!HasPixels()) return 0;
    FixReadCoordinates(x, y, flags);
    const uint8_t* row = Row(y);
    int bpp = format.GetBitsPerPixel();
    switch (bpp)
    {
    case 1:
    case 2:
    case 4:
    {
        // Small pixels are packed from the low bit of each byte upwards: at 4 bits per pixel, x =
        // 3 starts at bit 12, which is the high half of byte 1.
        uint64_t bit = static_cast<uint64_t>(x) * bpp;
        return (row[bit / 8] >> (bit % 8)) & ((1u << bpp) - 1);
    }
    case 8:
        return row[x];
    case 16:
        return static_cast<uint32_t>(LoadLE(row + 2 * x, 2));
    case 24:
        return static_cast<uint32_t>(LoadLE(row + 3 * x, 3));
    case 32:
        return static_cast<uint32_t>(LoadLE(row + 4 * x, 4));
    default:
        return 0;
    }
}

uint64_t ZelImage::GetPixelRaw64(int64_t x, int64_t y, uint32_t flags) const
{
    int bpp = format.GetBitsPerPixel();
    // Shallow formats come back zero-extended, so callers can use this method for any depth
    // handled here.
    if (bpp <= 32) return GetPixelRaw(x, y, flags);
    if (!HasPixels() || (bpp != 48 && bpp != 64)) return 0;
    FixReadCoordinates(x, y, flags);
    // A 48-bit pixel loads six bytes, leaving the top 16 bits of the result 0.
    int n = bpp / 8;
    return LoadLE(Row(y) + n * x, n);
}

Argb32 ZelImage::GetPixelArgb32(int64_t x, int64_t y, uint32_t flags) const
{
    if (format.GetBitsPerPixel() <= 32) return PixelToArgb32(GetPixelRaw(x, y, flags), format);
    // Deep pixels must be read whole and then converted, since GetPixelRaw returns 0 for them.
    return static_cast<Argb32>(ConvertPixel(GetPixelRaw64(x, y, flags), format, PixelFormat(kPixelArgb32)));
}

Argb64 ZelImage::GetPixelArgb64(int64_t x, int64_t y, uint32_t flags) const
{
    return ConvertPixel(GetPixelRaw64(x, y, flags), format, PixelFormat(kPixelArgb64));
}

void ZelImage::PutPixelRaw(int64_t x, int64_t y, uint32_t value, uint32_t flags)
{
    if (!PlaceWrite(*this, x, y, flags)) return;
    uint8_t* row = Row(y);
    int bpp = format.GetBitsPerPixel();
    switch (bpp)
    {
    case 1:
    case 2:
    case 4:
    {
        uint64_t bit = static_cast<uint64_t>(x) * bpp;
        uint32_t mask = ((1u << bpp) - 1) << (bit % 8);
        uint8_t& b = row[bit / 8];
        // Neighbouring pixels share this byte, so their bits are kept, and bits of value too high
        // for the pixel are masked off.
        b = static_cast<uint8_t>((b & ~mask) | ((value << (bit % 8)) & mask));
        break;
    }
    case 8:
        row[x] = static_cast<uint8_t>(value);
        break;
    case 16:
        StoreLE(row + 2 * x, value, 2);
        break;
    case 24:
        StoreLE(row + 3 * x, value, 3);
        break;
    case 32:
        StoreLE(row + 4 * x, value, 4);
        break;
    default:
        break;
    }
}

void ZelImage::PutPixelRaw64(int64_t x, int64_t y, uint64_t value, uint32_t flags)
{
    int bpp = format.GetBitsPerPixel();
    if (bpp <= 32)
    {
        // The value is already in this image's format; storing it directly keeps the low
        // bits of 16-bit gray that a trip through 8-bit ARGB would lose.
        PutPixelRaw(x, y, static_cast<uint32_t>(value), flags);
        return;
    }
    if ((bpp != 48 && bpp != 64) || !PlaceWrite(*this, x, y, flags)) return;
    int n = bpp / 8;
    StoreLE(Row(y) + n * x, value, n);
}

void ZelImage::PutPixelArgb32(int64_t x, int64_t y, Argb32 colour, uint32_t flags)
{
    if (format.GetBitsPerPixel() <= 32)
        PutPixelRaw(x, y, Argb32ToPixel(colour, format), flags);
    else
        PutPixelRaw64(x, y, ConvertPixel(colour, PixelFormat(kPixelArgb32), format), flags);
}

void ZelImage::PutPixelArgb64(int64_t x, int64_t y, Argb64 colour, uint32_t flags)
{
    PutPixelRaw64(x, y, ConvertPixel(colour, PixelFormat(kPixelArgb64), format), flags);
}

void ZelImage::BlendPixelArgb32(int64_t x, int64_t y, Argb32 s, uint32_t flags)
{
    // The position is folded or rejected once here, so the reads and writes below already get
    // coordinates on the image.
    if (!PlaceWrite(*this, x, y, flags)) return;
    if ((flags & DrawBlendingBits) == 0)
    {
        PutPixelArgb32(x, y, s);
        return;
    }
    uint32_t T = Transparency(flags);
    // Transparency is a nine-bit field, so it can reach or pass 256, at which point nothing of the
    // source would remain and the subtractions below would wrap.
    if (T >= 256) return;
    uint32_t sw, dw;
    if (flags & DrawUseSourceAlpha)
    {
        uint32_t A = B(s, 3);
        // Transparency scales the source alpha: alpha 200 with T = 64 becomes 200 * 192 / 256 =
        // 150.
        if (T > 0) A = (A * (256 - T)) / 256;
        if (A == 0) return;
        // The two weights add up to 256, matching the division below. Alpha 150 gives 151 and 105,
        // while alpha 255 gives 256 and 0, so an opaque source skips the mixing.
        sw = A + 1;
        dw = 255 - A;
    }
    else
    {
        sw = 256 - T;
        dw = T;
    }
    Argb32 d = GetPixelArgb32(x, y);
    // The mode combines the colours first; the weights then mix that result, not the raw source,
    // with the old pixel.
    Argb32 r = BlendMode(d, s, flags & DrawBlendModeMask);
    if (dw != 0)
    {
        uint32_t m = 0;
        // Alpha is mixed like the colours. With weights 105 and 151, an old 100 and a new 200 give
        // 40700 / 256 = 158.
        for (int i = 0; i < 4; ++i)
            m |= ((B(d, i) * dw + B(r, i) * sw) / 256) << (8 * i);
        r = m;
    }
    PutPixelArgb32(x, y, r);
}

void ZelImage::BlendPixelArgb64(int64_t x, int64_t y, Argb64 s, uint32_t flags)
{
    if (!PlaceWrite(*this, x, y, flags)) return;
    if ((flags & DrawBlendingBits) == 0)
    {
        PutPixelArgb64(x, y, s);
        return;
    }
    uint32_t T = Transparency(flags);
    if (T >= 256) return;
    uint32_t mode = flags & DrawBlendModeMask;
    // Only plain replacement is done at 16 bits per channel. Other modes, and images with shallow
    // channels, go through the 8-bit path, which receives the unchanged flags and so applies alpha
    // and transparency itself, once.
    if (format.GetBitsPerChannel() <= 8 || mode != 0)
    {
        PixelFormat f32 = PixelFormat::FromBitsPerPixel(32, format.HasAlpha());
        BlendPixelArgb32(x, y, static_cast<Argb32>(ConvertPixel(s, PixelFormat(kPixelArgb64), f32)), flags);
        return;
    }
    uint64_t sw, dw;
    if (flags & DrawUseSourceAlpha)
    {
        uint64_t A = L(s, 3);
        if (T > 0) A = (A * (256 - T)) / 256;
        if (A == 0) return;
        // Same scheme as in BlendPixelArgb32, with weights that add up to 65536.
        sw = A + 1;
        dw = 65535 - A;
    }
    else
    {
        // Transparency applies to deep images as it does to 8-bit ones.
        sw = 65536 - 256 * static_cast<uint64_t>(T);
        // T = 64 gives weights of 16384 for the old pixel and 49152 for the source.
        dw = 256 * static_cast<uint64_t>(T);
    }
    Argb64 r = s;
    if (dw != 0)
    {
        Argb64 d = GetPixelArgb64(x, y);
        r = 0;
        for (int i = 0; i < 4; ++i)
            r |= ((L(d, i) * dw + L(s, i) * sw) / 65536) << (16 * i);
    }
    PutPixelArgb64(x, y, r);
}

Argb32 ZelImage::SampleArgb32(int64_t x, int64_t y, uint32_t flags) const
{
    // Positions are 16.16 fixed point. The shift rounds down and the mask keeps a non-negative
    // fraction, so x = -1 becomes pixel -1 with fraction 65535.
    int64_t ix = x >> 16, iy = y >> 16;
    int32_t fx = static_cast<int32_t>(x & 0xffff), fy = static_cast<int32_t>(y & 0xffff);
    int32_t wy[4], wx[4];
    for (int k = 0; k < 4; ++k)
    {
        // Entry k belongs to the pixel k - 1 steps from the base one. With a fraction of 16384 the
        // linear weights are 0, 12288, 4096 and 0, adding up to 16384.
        wy[k] = FilterKernelWeight((k - 1) * 65536 - fy, flags);
        wx[k] = FilterKernelWeight((k - 1) * 65536 - fx, flags);
    }
    int64_t sum[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4; ++i)
    {
        // Skipping zero weights avoids pixel reads: nearest sampling touches a single pixel out of
        // sixteen.
        if (wy[i] == 0) continue;
        for (int j = 0; j < 4; ++j)
        {
            if (wx[j] == 0) continue;
            // Two full weights give 16384 * 16384 / 1024 = 262144, the divisor used after the
            // loop.
            int64_t w = (static_cast<int64_t>(wy[i]) * wx[j]) / 1024;
            Argb32 c = GetPixelArgb32(ix + j - 1, iy + i - 1, flags);
            for (int k = 0; k < 4; ++k)
                sum[k] += w * B(c, k);
        }
    }
    uint32_t r = 0;
    for (int k = 0; k < 4; ++k)
    {
        int64_t v = sum[k] / 262144;
        // Negative cubic weights can push a sum below 0 or above 255, which would spill into the
        // neighbouring channels when packed.
        v = v < 0 ? 0 : (v > 255 ? 255 : v);
        r |= static_cast<uint32_t>(v) << (8 * k);
    }
    return r;
}

uint64_t ZelImage::SamplePixel(int64_t x, int64_t y, uint32_t flags) const
{
    // The result is in the image's own format on both paths; channels of up to 15 bits are sampled
    // as 8-bit ARGB and converted back.
    if (format.GetBitsPerChannel() <= 15) return Argb32ToPixel(SampleArgb32(x, y, flags), format);
    int64_t ix = x >> 16, iy = y >> 16;
    int32_t fx = static_cast<int32_t>(x & 0xffff), fy = static_cast<int32_t>(y & 0xffff);
    int channels = format.GetChannelCount();
    if (channels > 4) channels = 4;
    int64_t sum[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4; ++i)
    {
        int64_t wy = FilterKernelWeight((i - 1) * 65536 - fy, flags);
        if (wy == 0) continue;
        for (int j = 0; j < 4; ++j)
        {
            int64_t wx = FilterKernelWeight((j - 1) * 65536 - fx, flags);
            if (wx == 0) continue;
            uint64_t v = GetPixelRaw64(ix + j - 1, iy + i - 1, flags);
            for (int k = 0; k < channels; ++k)
                sum[k] += wy * wx * static_cast<int64_t>(L(v, k));
        }
    }
    uint64_t r = 0;
    for (int k = 0; k < channels; ++k)
    {
        // The weight products are not scaled down here, so a full weight is 16384 * 16384, or 2 to
        // the 28th, and the shift removes it.
        int64_t v = sum[k] >> 28;
        v = v < 0 ? 0 : (v > 65535 ? 65535 : v);
        r |= static_cast<uint64_t>(v) << (16 * k);
    }
    return r;
}

void ZelImage::FillRect(int x, int y, int w, int h, Argb32 colour, uint32_t flags)
{
    if (!HasPixels()) return;
    if (!(flags & DrawFill))
    {
        if (w == 0 || h == 0) return;
        // Adding the fill flag sends the calls below to the solid path, which ends the recursion.
        uint32_t f = flags | DrawFill;
        // The four strips never overlap, so a blended outline does not hit a corner twice. A 4 by
        // 3 outline takes 4 pixels on top, 2 left, 3 at the bottom and 1 right, 10 in all.
        FillRect(x, y, w, 1, colour, f);
        if (h > 1)
        {
            FillRect(x, y + 1, 1, h - 1, colour, f);
            if (w > 1)
            {
                FillRect(x + 1, y + h - 1, w - 1, 1, colour, f);
                if (h > 2) FillRect(x + w - 1, y + 1, 1, h - 2, colour, f);
            }
        }
        return;
    }
    if (w <= 0 || h <= 0) return;
    int64_t x0 = Max64(x, 0), y0 = Max64(y, 0);
    // The sums are made in 64 bits, so a large x plus w cannot overflow before being clipped to
    // the image.
    int64_t x1 = Min64(static_cast<int64_t>(x) + w, width), y1 = Min64(static_cast<int64_t>(y) + h, height);
    if (x0 >= x1 || y0 >= y1) return;
    int64_t cw = x1 - x0, ch = y1 - y0;
    if (flags & 0x1f)
    {
        // Blended fills draw a solid block of the colour, in bands of at most 65536 pixels.
        bool perRow = cw * ch > 65536;
        // The block has the clipped size. A 1000 by 100 area exceeds the limit, so a one-row block
        // is built and drawn 100 times.
        ZelImage block(static_cast<int>(cw), perRow ? 1 : static_cast<int>(ch), PixelFormat(kPixelArgb32));
        // If the block has no pixel memory, the fill ends with the image unchanged.
        if (!block.data) return;
        ZelFill32(block.data, colour, static_cast<uint64_t>(cw) * block.height);
        if (perRow)
            for (int64_t r = y0; r < y1; ++r)
                block.BlitTo(*this, static_cast<int>(x0), static_cast<int>(r), flags & 0x1f);
        else
            block.BlitTo(*this, static_cast<int>(x0), static_cast<int>(y0), flags & 0x1f);
        return;
    }
    int bpp = format.GetBitsPerPixel();
    // The colour is converted once, before the loop, because every pixel gets the same stored
    // value.
    uint64_t value =
        bpp <= 32 ? Argb32ToPixel(colour, format) : ConvertPixel(colour, PixelFormat(kPixelArgb32), format);
    for (int64_t r = y0; r < y1; ++r)
    {
        uint8_t* row = Row(r);
        switch (bpp)
        {
        case 8:
            ZelMemset(row + x0, static_cast<int>(value), cw);
            break;
        case 16:
            ZelFill16(row + 2 * x0, static_cast<uint32_t>(value), cw);
            break;
        case 24:
            ZelFill24(row + 3 * x0, static_cast<uint32_t>(value), cw);
            break;
        case 32:
            ZelFill32(row + 4 * x0, static_cast<uint32_t>(value), cw);
            break;
        case 48:
            ZelFill48(row + 6 * x0, value, cw);
            break;
        case 64:
            ZelFill64(row + 8 * x0, value, cw);
            break;
        case 1:
        case 2:
        case 4:
            // Pixels smaller than a byte are written one by one, since the ends of the span may
            // share bytes with pixels outside it.
            for (int64_t c = x0; c < x1; ++c)
                PutPixelRaw(c, r, static_cast<uint32_t>(value));
            break;
        default:
            break;
        }
    }
}

void ZelImage::DrawHLine(int x1, int x2, int y, Argb32 colour, uint32_t flags)
{
    // The ends may come in either order and both are drawn: 5 and 2 become a start of 2 and a
    // width of 4.
    int a = x1 < x2 ? x1 : x2, b = x1 < x2 ? x2 : x1;
    FillRect(a, y, b - a + 1, 1, colour, flags | DrawFill);
}

void ZelImage::DrawVLine(int x, int y1, int y2, Argb32 colour, uint32_t flags)
{
    int a = y1 < y2 ? y1 : y2, b = y1 < y2 ? y2 : y1;
    FillRect(x, a, 1, b - a + 1, colour, flags | DrawFill);
}

void ZelImage::Fill(Argb32 colour, uint32_t flags)
{
    // Blending flags still apply here, because the call goes through FillRect's normal choice
    // between blended and direct filling.
    FillRect(0, 0, static_cast<int>(width), static_cast<int>(height), colour, flags | DrawFill);
}
