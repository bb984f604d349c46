// Drawing operations of ZelImage: single pixels, sampling, blending, fills, blits, stretching
// and area-averaged reduction. Coordinates and offsets are 64-bit so that images wider or
// taller than 32767 pixels and strong reductions stay exact.
#include <cmath>
#include <cstring>

#include "zel/zelimage.h"
#include "zel/zelmem.h"

namespace
{

// Copies n bytes into the low end of a zeroed 64-bit value, so a 3-byte or 6-byte pixel comes back
// with its upper bytes clear. memcpy allows any alignment, which 24-bit and 48-bit pixels need.
// The byte order is that of a little-endian machine, and n must not exceed 8.
inline uint64_t LoadLE(const uint8_t* p, int n)
{
    uint64_t v = 0;
    std::memcpy(&v, p, static_cast<size_t>(n));
    return v;
}

// The counterpart of LoadLE: writes the low n bytes of v and leaves the bytes after them alone, so
// storing a 24-bit pixel does not disturb its neighbour.
inline void StoreLE(uint8_t* p, uint64_t v, int n)
{
    std::memcpy(p, &v, static_cast<size_t>(n));
}

// Takes 8-bit channel i out of a packed pixel, counted from the low end. Index 3 is the byte the
// blending code uses as alpha.
inline uint32_t B(uint32_t v, int i)
{
    return (v >> (8 * i)) & 0xff;
}
// The same for 16-bit channels in a 64-bit value, with index 3 again used as alpha.
inline uint64_t L(uint64_t v, int i)
{
    return (v >> (16 * i)) & 0xffff;
}

inline int64_t Min64(int64_t a, int64_t b)
{
    return a < b ? a : b;
}
inline int64_t Max64(int64_t a, int64_t b)
{
    return a > b ? a : b;
}

// Plain division rounds towards zero, which would put positions just left of the image into pixel
// 0. FloorDiv(-1, 1024) gives -1 here, while -1 / 1024 gives 0. The correction applies only when
// there is a remainder and the signs differ.
inline int64_t FloorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// The field is nine bits wide, so it can hold 0 to 511. Zero means the source has full weight, and
// callers treat 256 and above as nothing to draw.
inline uint32_t Transparency(uint32_t flags)
{
    return (flags >> DrawTransparencyShift) & 0x1ff;
}

// The image framework's own blend modes on 8-bit channels.
Argb32 BlendMode(Argb32 d, Argb32 s, uint32_t mode)
{
    // Returns the combined colour before any weighting; BlendPixelArgb32 mixes it with the old
    // pixel afterwards. The bitwise modes and the minimum and maximum modes cover all four bytes,
    // while the arithmetic modes below cover three and leave the top byte zero.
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
    // Modes without a rule give zero rather than either input. What remains for the loop is 1 to 5
    // and 9.
    if (mode > 11) return 0;
    for (int i = 0; i < 3; ++i)
    {
        uint32_t a = B(d, i), b = B(s, i), c = 0;
        switch (mode)
        {
        case 1:
            c = a + b > 255 ? 255 : a + b;
            break;
        case 2:
            // The comparison comes before the subtraction because the values are unsigned, and a -
            // b would wrap to a huge number when b is larger.
            c = a > b ? a - b : 0;
            break;
        // Green is halved per operand; red and blue are averaged whole.
        case 3:
            // Halving each operand loses both low bits. For 3 and 5 green gives 1 + 2 = 3, while
            // red and blue give 8 / 2 = 4.
            c = i == 1 ? a / 2 + b / 2 : (a + b) / 2;
            break;
        case 4:
            c = (a + b) & 0xff;
            break;
        case 5:
            // Unsigned wrap followed by the mask keeps the difference modulo 256, so 10 - 20
            // becomes 246. Mode 2 stops at zero instead.
            c = (a - b) & 0xff;
            break;
        case 9:
            // Dividing by 256 and not 255 makes the product slightly darker: 255 times 255 gives
            // 254.
            c = (a * b) / 256;
            break;
        default:
            break;
        }
        r |= c << (8 * i);
    }
    return r;
}

// Per-pixel rules shared by the 32-bit blits of blend modes 0 and 1 on matching layouts.
inline uint32_t Blend32Fast(uint32_t d, uint32_t s, uint32_t mode, bool alphaBlend, uint32_t T)
{
    uint32_t dp = 256 - T;
    uint32_t r = 0;
    if (mode == 0)
    {
        if (!alphaBlend)
        {
            for (int i = 0; i < 4; ++i)
                r |= ((B(d, i) * T + B(s, i) * dp) / 256) << (8 * i);
            return r;
        }
        // Alpha and transparency multiply. Alpha 128 with T = 128 gives a = 64, so the destination
        // weighs 191 and the source 65, which again adds up to 256.
        uint32_t a = (B(s, 3) * dp) / 256;
        // This return is needed for exactness. At a = 0 the weights would be 255 and 1, and a
        // destination of 200 under black would drop to 199.
        if (a == 0) return d;
        for (int i = 0; i < 3; ++i)
            r |= ((B(d, i) * (255 - a) + B(s, i) * (a + 1)) / 256) << (8 * i);
        return r | (d & 0xff000000u);
    }
    uint32_t k = dp;
    if (alphaBlend)
    {
        if (B(s, 3) == 0) return d;
        // Adding one to alpha lets 255 with T = 0 reach the full factor 256. Alpha 127 gives k =
        // 128, so a source channel of 100 adds 50.
        k = ((B(s, 3) + 1) * dp) / 256;
    }
    for (int i = 0; i < 3; ++i)
    {
        // The sum is formed in 32 bits and limited before it is shifted into place; otherwise a
        // carry would spill into the next channel.
        uint32_t c = B(d, i) + (B(s, i) * k) / 256;
        r |= (c > 255 ? 255 : c) << (8 * i);
    }
    return r;
}

inline uint32_t BgrxToRgb(uint32_t v)
{
    return B(v, 2) | (B(v, 1) << 8) | (B(v, 0) << 16);
}

// Where a single-pixel write lands: positions off the image are dropped unless the flags wrap
// them around. False when there is nothing to write to.
bool PlaceWrite(const ZelImage& image, int64_t& x, int64_t& y, uint32_t flags)
{
    // x and y are references: after a true result they hold a position inside the image, so
    // callers can address the row directly. Reads behave differently, as FixReadCoordinates moves
    // an outside position to the edge even without wrapping.
    if (!image.HasPixels()) return false;
    if (x < 0 || y < 0 || x >= image.width || y >= image.height)
    {
        if (!(flags & DrawWrap)) return false;
        image.FixReadCoordinates(x, y, flags);
    }
    return true;
}

} // namespace

// d is the distance from the sample point to a pixel, with 65536 to the pixel, and a weight of
// 16384 stands for 1.0. SampleArgb32 and SamplePixel multiply a row weight by a column weight and
// divide by the matching scale.
int32_t FilterKernelWeight(int32_t d, uint32_t flags)
{
    uint32_t interp = flags & DrawInterpolationMask;
    // Widened before negation, since the smallest 32-bit value has no positive counterpart in 32
    // bits.
    int64_t ad = d < 0 ? -static_cast<int64_t>(d) : d;
    // The range holds exactly 65536 values, the spacing between pixels, so one neighbour gets the
    // weight and the others none. At a fraction of exactly one half the pixel on the right or
    // below is chosen.
    if (interp == DrawInterpolateNearest) return (d >= -32767 && d <= 32768) ? 16384 : 0;
    // Falls in a straight line from 16384 at distance 0 to zero at one pixel; half a pixel gives
    // 8192.
    if (interp == DrawInterpolateLinear) return ad < 65536 ? static_cast<int32_t>((65536 - ad) / 4) : 0;
    double t = static_cast<double>(ad) / 65536.0;
    double w = 0;
    // This curve passes through zero at one and two pixels, so a sample exactly on a pixel returns
    // that pixel. Between them it dips below zero, to -1024 at 1.5 pixels, which is why the
    // samplers clamp their sums.
    if (interp == DrawInterpolateCubic)
    {
        if (t < 1)
            w = 16384.0 * (1 - t / 2 - t * t + t * t * t / 2);
        else if (t < 2)
            w = 16384.0 * (6 - 11 * t + 6 * t * t - t * t * t) / 6;
    }
    else
    {
        // This curve has no negative part and also gives weight to direct neighbours, so it
        // softens even at exact positions. On a pixel the weights are 2730, 10922 and 2730.
        // Cutting off fractions leaves their sum at 16382, just under 16384.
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
    // Wrapping takes the remainder twice because % keeps the sign of a negative number: with w =
    // 10, x = -1 gives -1, then 9. Without wrapping the position moves to the nearest edge. A zero
    // size is skipped, which also avoids dividing by zero.
    if (w > 0 && (x < 0 || x >= w)) x = (flags & DrawWrap) ? ((x % w) + w) % w : (x < 0 ? 0 : w - 1);
    if (h > 0 && (y < 0 || y >= h)) y = (flags & DrawWrap) ? ((y % h) + h) % h : (y < 0 ? 0 : h - 1);
}

uint32_t ZelImage::GetPixelRaw(int64_t x, int64_t y, uint32_t flags) const
{
    if (!HasPixels()) return 0;
    // A read outside the image gives an edge or wrapped pixel, so filters can ask for neighbours
    // past the border without checks of their own.
    FixReadCoordinates(x, y, flags);
    const uint8_t* row = Row(y);
    int bpp = format.GetBitsPerPixel();
    switch (bpp)
    {
    case 1:
    case 2:
    case 4:
    {
        // Packed pixels start at the low bits of a byte. With 4 bits per pixel, x = 3 is bit 12,
        // the upper half of byte 1. Widths of 1, 2 and 4 divide 8 evenly, so a pixel does not
        // cross a byte boundary.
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
    // Shallow formats share GetPixelRaw and come back widened with zeros, so callers can use one
    // call for any depth.
    if (bpp <= 32) return GetPixelRaw(x, y, flags);
    if (!HasPixels() || (bpp != 48 && bpp != 64)) return 0;
    FixReadCoordinates(x, y, flags);
    int n = bpp / 8;
    // A 48-bit pixel fills three 16-bit channels and leaves the top one zero.
    return LoadLE(Row(y) + n * x, n);
}

Argb32 ZelImage::GetPixelArgb32(int64_t x, int64_t y, uint32_t flags) const
{
    // Deep pixels need the 64-bit read, since GetPixelRaw returns 0 for them.
    if (format.GetBitsPerPixel() <= 32) return PixelToArgb32(GetPixelRaw(x, y, flags), format);
    return static_cast<Argb32>(ConvertPixel(GetPixelRaw64(x, y, flags), format, PixelFormat(22)));
}

Argb64 ZelImage::GetPixelArgb64(int64_t x, int64_t y, uint32_t flags) const
{
    return ConvertPixel(GetPixelRaw64(x, y, flags), format, PixelFormat(27));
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
        // The mask marks the bits of this pixel. The old byte keeps everything outside it, and the
        // new value is cut to it, so a value that is too large cannot reach a neighbour. For 4
        // bits and x = 3 the mask is 0xF0.
        uint32_t mask = ((1u << bpp) - 1) << (bit % 8);
        uint8_t& b = row[bit / 8];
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
    // Other depths are turned away before any position is worked out, so the store below writes
    // either 6 or 8 bytes.
    if ((bpp != 48 && bpp != 64) || !PlaceWrite(*this, x, y, flags)) return;
    int n = bpp / 8;
    StoreLE(Row(y) + n * x, value, n);
}

void ZelImage::PutPixelArgb32(int64_t x, int64_t y, Argb32 colour, uint32_t flags)
{
    // The colour is converted to this image's format first. The raw writers then decide from the
    // flags whether an outside position is dropped or wrapped.
    if (format.GetBitsPerPixel() <= 32)
        PutPixelRaw(x, y, Argb32ToPixel(colour, format), flags);
    else
        PutPixelRaw64(x, y, ConvertPixel(colour, PixelFormat(22), format), flags);
}

void ZelImage::PutPixelArgb64(int64_t x, int64_t y, Argb64 colour, uint32_t flags)
{
    PutPixelRaw64(x, y, ConvertPixel(colour, PixelFormat(27), format), flags);
}

void ZelImage::BlendPixelArgb32(int64_t x, int64_t y, Argb32 s, uint32_t flags)
{
    // Placement is settled once here. The later calls read and write at the corrected position, so
    // they need no flags.
    if (!PlaceWrite(*this, x, y, flags)) return;
    // Without blending bits the pixel is simply replaced, and the old value is not read.
    if ((flags & DrawBlendingBits) == 0)
    {
        PutPixelArgb32(x, y, s);
        return;
    }
    uint32_t T = Transparency(flags);
    if (T >= 256) return;
    uint32_t sw, dw;
    if (flags & DrawUseSourceAlpha)
    {
        // Same weighting as in Blend32Fast: sw and dw add up to 256, and a scaled alpha of zero
        // leaves the pixel alone. Here the alpha comes from the colour itself and not from a
        // format test.
        uint32_t A = B(s, 3);
        if (T > 0) A = (A * (256 - T)) / 256;
        if (A == 0) return;
        sw = A + 1;
        dw = 255 - A;
    }
    else
    {
        sw = 256 - T;
        dw = T;
    }
    Argb32 d = GetPixelArgb32(x, y);
    Argb32 r = BlendMode(d, s, flags & DrawBlendModeMask);
    // Full source weight makes dw zero, and the blended colour is stored as it is. Otherwise the
    // mix covers all four channels, so the destination's alpha moves towards the blended one too,
    // unlike in Blend32Fast with source alpha.
    if (dw != 0)
    {
        uint32_t m = 0;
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
    // BlendMode works on 8-bit channels, so non-zero modes are carried out at that precision even
    // on a deep image. The unchanged flags go along, and BlendPixelArgb32 applies alpha and
    // transparency; doing it here as well would apply them twice.
    if (format.GetBitsPerChannel() <= 8 || mode != 0)
    {
        PixelFormat f32 = PixelFormat::FromBitsPerPixel(32, format.HasAlpha());
        BlendPixelArgb32(x, y, static_cast<Argb32>(ConvertPixel(s, PixelFormat(27), f32)), flags);
        return;
    }
    uint64_t sw, dw;
    if (flags & DrawUseSourceAlpha)
    {
        uint64_t A = L(s, 3);
        // The transparency scale stays at 256 while alpha runs to 65535. The weights A + 1 and
        // 65535 - A add up to 65536, so full alpha leaves dw at zero.
        if (T > 0) A = (A * (256 - T)) / 256;
        if (A == 0) return;
        sw = A + 1;
        dw = 65535 - A;
    }
    else
    {
        // Transparency applies to deep images as it does to 8-bit ones.
        sw = 65536 - 256 * static_cast<uint64_t>(T);
        dw = 256 * static_cast<uint64_t>(T);
    }
    Argb64 r = s;
    if (dw != 0)
    {
        Argb64 d = GetPixelArgb64(x, y);
        r = 0;
        // The mode is zero by this point, so the source is mixed in directly. The weighted sum is
        // at most 65535 * 65536, which fits the 64-bit type and divides back to 65535 at most.
        for (int i = 0; i < 4; ++i)
            r |= ((L(d, i) * dw + L(s, i) * sw) / 65536) << (16 * i);
    }
    PutPixelArgb64(x, y, r);
}

Argb32 ZelImage::SampleArgb32(int64_t x, int64_t y, uint32_t flags) const
{
    // The shift rounds down and the mask gives the matching non-negative fraction. A position of
    // -16384, a quarter pixel left of the image, becomes pixel -1 with fraction 49152.
    int64_t ix = x >> 16, iy = y >> 16;
    int32_t fx = static_cast<int32_t>(x & 0xffff), fy = static_cast<int32_t>(y & 0xffff);
    int32_t wy[4], wx[4];
    for (int k = 0; k < 4; ++k)
    {
        // The four neighbours sit at offsets -1, 0, 1 and 2 from the base pixel. Their weights
        // depend only on the fraction, so they are computed once per axis before the double loop.
        wy[k] = FilterKernelWeight((k - 1) * 65536 - fy, flags);
        wx[k] = FilterKernelWeight((k - 1) * 65536 - fx, flags);
    }
    int64_t sum[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4; ++i)
    {
        // Skipping zero weights saves pixel reads: linear filtering touches at most 2 by 2 pixels
        // of the 4 by 4 block, nearest just one.
        if (wy[i] == 0) continue;
        for (int j = 0; j < 4; ++j)
        {
            if (wx[j] == 0) continue;
            // Two full weights give 16384 * 16384 / 1024 = 262144, the divisor used below to bring
            // the sums back to 0 to 255.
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
        // Negative weights can push a channel outside its range near sharp edges. Without the
        // limit it would overwrite the neighbouring channels when packed.
        v = v < 0 ? 0 : (v > 255 ? 255 : v);
        r |= static_cast<uint32_t>(v) << (8 * k);
    }
    return r;
}

uint64_t ZelImage::SamplePixel(int64_t x, int64_t y, uint32_t flags) const
{
    // Formats with up to 15 bits per channel are filtered as 8-bit ARGB and converted back, so
    // both branches return a pixel in this image's own format.
    if (format.GetBitsPerChannel() <= 15) return Argb32ToPixel(SampleArgb32(x, y, flags), format);
    int64_t ix = x >> 16, iy = y >> 16;
    int32_t fx = static_cast<int32_t>(x & 0xffff), fy = static_cast<int32_t>(y & 0xffff);
    int channels = format.GetChannelCount();
    // A 64-bit value holds four 16-bit channels, and sum has room for four.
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
            // Here the weights keep their full product of 28 bits. Multiplied by a 16-bit channel
            // this stays near 44 bits, well inside 64, and the shift by 28 below removes the
            // scale.
            for (int k = 0; k < channels; ++k)
                sum[k] += wy * wx * static_cast<int64_t>(L(v, k));
        }
    }
    uint64_t r = 0;
    for (int k = 0; k < channels; ++k)
    {
        int64_t v = sum[k] >> 28;
        v = v < 0 ? 0 : (v > 65535 ? 65535 : v);
        r |= static_cast<uint64_t>(v) << (16 * k);
    }
    return r;
}

void ZelImage::FillRect(int x, int y, int w, int h, Argb32 colour, uint32_t flags)
{
    if (!HasPixels()) return;
    // An outline is drawn as four filled strips that share no pixel, so blending does not hit the
    // corners twice. For w = 5 and h = 4 the strips are 5, 3, 4 and 2 pixels, 14 in all.
    if (!(flags & DrawFill))
    {
        if (w == 0 || h == 0) return;
        // DrawFill is added so that the calls below take the solid path and do not come back to
        // this branch.
        uint32_t f = flags | DrawFill;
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
    // The far edges are added in 64 bits, so a large offset plus a large size cannot overflow
    // before it is cut to the image.
    int64_t x1 = Min64(static_cast<int64_t>(x) + w, width), y1 = Min64(static_cast<int64_t>(y) + h, height);
    if (x0 >= x1 || y0 >= y1) return;
    int64_t cw = x1 - x0, ch = y1 - y0;
    // The low five flag bits choose this path, and they alone are handed on to the blit. Clipping
    // has already been done, so the block is no larger than the visible area.
    if (flags & 0x1f)
    {
        // Blended fills draw a solid block of the colour, in bands of at most 65536 pixels.
        bool perRow = cw * ch > 65536;
        ZelImage block(static_cast<int>(cw), perRow ? 1 : static_cast<int>(ch), PixelFormat(22));
        // Without memory for the block nothing is drawn.
        if (!block.data) return;
        // The fill runs over the block as one span, so its rows must lie back to back without
        // padding.
        ZelFill32(block.data, colour, static_cast<uint64_t>(cw) * block.height);
        if (perRow)
            for (int64_t r = y0; r < y1; ++r)
                block.BlitTo(*this, static_cast<int>(x0), static_cast<int>(r), flags & 0x1f);
        else
            block.BlitTo(*this, static_cast<int>(x0), static_cast<int>(y0), flags & 0x1f);
        return;
    }
    int bpp = format.GetBitsPerPixel();
    // The colour is converted once and then reused for each row. Deep formats need the 64-bit
    // conversion, as their pixels do not fit in 32 bits.
    uint64_t value =
        bpp <= 32 ? Argb32ToPixel(colour, format) : ConvertPixel(colour, PixelFormat(22), format);
    for (int64_t r = y0; r < y1; ++r)
    {
        uint8_t* row = Row(r);
        // The start is a byte offset from the row, x0 times the pixel size, while the count passed
        // on is cw, the width in pixels.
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
            // Packed pixels are written one at a time, because the first and last byte of the span
            // may also hold pixels outside the rectangle.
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
    // Both ends belong to the line and may come in either order. From 7 to 3 gives a = 3 and a
    // width of 5. DrawFill is forced so that FillRect treats the line as a solid strip.
    int a = x1 < x2 ? x1 : x2, b = x1 < x2 ? x2 : x1;
    FillRect(a, y, b - a + 1, 1, colour, flags | DrawFill);
}

void ZelImage::DrawVLine(int x, int y1, int y2, Argb32 colour, uint32_t flags)
{
    // Same ordering as the horizontal line, with both end rows included.
    int a = y1 < y2 ? y1 : y2, b = y1 < y2 ? y2 : y1;
    FillRect(x, a, 1, b - a + 1, colour, flags | DrawFill);
}

void ZelImage::Fill(Argb32 colour, uint32_t flags)
{
    // DrawFill is forced here too; without it FillRect would draw just a frame around the image.
    FillRect(0, 0, static_cast<int>(width), static_cast<int>(height), colour, flags | DrawFill);
}

void ZelImage::Blit(const ZelImage& S, const IntRect& rect, ZelImage& D, int x, int y, uint32_t flags)
{
    if (!S.HasPixels() || !D.HasPixels()) return;
    uint32_t T = Transparency(flags);
    if (T >= 256) return;
    // The source rectangle is kept inside the source image; what falls outside is not drawn.
    int64_t rx = rect.x, ry = rect.y, rw = rect.width, rh = rect.height;
    int64_t dx = x, dy = y;
    // After this step rx and ry are not negative, so the subtraction from the source size below
    // measures the room left to the right and bottom.
    if (rx < 0) rw += rx, dx -= rx, rx = 0;
    if (ry < 0) rh += ry, dy -= ry, ry = 0;
    rw = Min64(rw, static_cast<int64_t>(S.width) - rx);
    rh = Min64(rh, static_cast<int64_t>(S.height) - ry);
    if (rw <= 0 || rh <= 0) return;
    if (dx >= D.width || dy >= D.height || dx + rw <= 0 || dy + rh <= 0) return;
    // Limits the width on both sides at once. With a target 10 wide, dx = -2 and rw = 20, the two
    // candidates are 10 and 18, so 10 columns are drawn, starting at source column rx + 2.
    int64_t vw = Min64(static_cast<int64_t>(D.width) - Max64(dx, 0), rw + Min64(dx, 0));
    int64_t vh = Min64(static_cast<int64_t>(D.height) - Max64(dy, 0), rh + Min64(dy, 0));
    int64_t sx = rx - Min64(dx, 0), sy = ry - Min64(dy, 0);
    dx = Max64(dx, 0);
    dy = Max64(dy, 0);

    uint32_t mode = flags & DrawBlendModeMask;
    bool alphaBlend = (flags & DrawUseSourceAlpha) && S.format.HasAlpha();
    bool plain = T == 0 && mode == 0 && !alphaBlend;
    int sbpp = S.format.GetBitsPerPixel(), dbpp = D.format.GetBitsPerPixel();

    if (S.format.EqualsIgnoringAlpha(D.format))
    {
        if (plain)
        {
            if (sbpp >= 8)
            {
                int64_t n = sbpp / 8;
                // Sizes are given in bytes, and the strides are passed separately because the two
                // images may pad their rows differently.
                ZelCopyRows(D.Row(dy) + dx * n, S.Row(sy) + sx * n, static_cast<uint64_t>(vw * n),
                            static_cast<uint64_t>(vh), D.stride, S.stride);
            }
            else
            {
                // Packed pixels go one by one so that neighbours sharing a byte stay intact.
                for (int64_t i = 0; i < vh; ++i)
                    for (int64_t j = 0; j < vw; ++j)
                        D.PutPixelRaw(dx + j, dy + i, S.GetPixelRaw(sx + j, sy + i));
            }
            return;
        }
        // These loops read and write whole 32-bit pixels, so both images must have the same
        // channel order, which the format comparison above ensures.
        if ((mode == 0 || mode == 1) && sbpp == 32)
        {
            for (int64_t i = 0; i < vh; ++i)
            {
                const uint8_t* srow = S.Row(sy + i) + 4 * sx;
                uint8_t* drow = D.Row(dy + i) + 4 * dx;
                for (int64_t j = 0; j < vw; ++j)
                {
                    uint32_t s = static_cast<uint32_t>(LoadLE(srow + 4 * j, 4));
                    uint32_t d = static_cast<uint32_t>(LoadLE(drow + 4 * j, 4));
                    StoreLE(drow + 4 * j, Blend32Fast(d, s, mode, alphaBlend, T), 4);
                }
            }
            return;
        }
    }
    // Handled before the general loop because that one would send blended deep sources through
    // 8-bit ARGB first. Here BlendPixelArgb64 gets the deep value and chooses the precision
    // itself.
    if (S.format.GetBitsPerChannel() == 16 && D.format.GetBitsPerChannel() == 8)
    {
        for (int64_t i = 0; i < vh; ++i)
            for (int64_t j = 0; j < vw; ++j)
            {
                uint64_t raw = S.GetPixelRaw64(sx + j, sy + i);
                if (plain)
                    D.PutPixelRaw(dx + j, dy + i,
                                  static_cast<uint32_t>(ConvertPixel(raw, S.format, D.format)));
                else
                    D.BlendPixelArgb64(dx + j, dy + i, ConvertPixel(raw, S.format, PixelFormat(27)), flags);
            }
        return;
    }
    // Limited to plain copies, since the three bytes are stored without looking at the old pixel
    // or the source alpha.
    if (plain && (S.format == 22 || S.format == 21) && D.format == 19)
    {
        for (int64_t i = 0; i < vh; ++i)
        {
            const uint8_t* srow = S.Row(sy + i) + 4 * sx;
            uint8_t* drow = D.Row(dy + i) + 3 * dx;
            for (int64_t j = 0; j < vw; ++j)
                StoreLE(drow + 3 * j, BgrxToRgb(static_cast<uint32_t>(LoadLE(srow + 4 * j, 4))), 3);
        }
        return;
    }
    bool viaArgb32 = (sbpp <= 32 && dbpp <= 32) || (flags & DrawBlendingBits) != 0;
    for (int64_t i = 0; i < vh; ++i)
        for (int64_t j = 0; j < vw; ++j)
        {
            // With no blending bits set, BlendPixelArgb32 just writes the pixel, so this branch
            // also serves simple conversions between shallow formats.
            if (viaArgb32)
                D.BlendPixelArgb32(dx + j, dy + i, S.GetPixelArgb32(sx + j, sy + i), flags);
            else
                D.PutPixelRaw64(dx + j, dy + i,
                                ConvertPixel(S.GetPixelRaw64(sx + j, sy + i), S.format, D.format));
        }
}

void ZelImage::Stretch(const ZelImage& S, const FloatRect& rect, ZelImage& D, int x, int y, int w, int h,
                       uint32_t flags)
{
    if (!S.HasPixels() || !D.HasPixels()) return;
    uint32_t T = Transparency(flags);
    if (T >= 256 || w <= 0 || h <= 0) return;
    int64_t dx = x, dy = y;
    // Targets entirely outside are turned away first, so vw and vh below are at least 1.
    if (dx >= D.width || dy >= D.height || dx + w <= 0 || dy + h <= 0) return;
    int64_t vw = Min64(static_cast<int64_t>(D.width) - Max64(dx, 0), w + Min64(dx, 0));
    int64_t vh = Min64(static_cast<int64_t>(D.height) - Max64(dy, 0), h + Min64(dy, 0));
    // Adding 0.5 before the cast rounds to the nearest unit, while the division by h drops any
    // remainder. Sample positions can therefore fall slightly short of the exact ones, but do not
    // run ahead of them through the step.
    int64_t stepY = static_cast<int64_t>(static_cast<double>(rect.height) * 65536.0 + 0.5) / h;
    int64_t stepX = static_cast<int64_t>(static_cast<double>(rect.width) * 65536.0 + 0.5) / w;
    int64_t sy0 = static_cast<int64_t>(static_cast<double>(rect.y) * 65536.0 + 0.5) - Min64(dy, 0) * stepY;
    int64_t sx0 = static_cast<int64_t>(static_cast<double>(rect.x) * 65536.0 + 0.5) - Min64(dx, 0) * stepX;
    dx = Max64(dx, 0);
    dy = Max64(dy, 0);

    uint32_t mode = flags & DrawBlendModeMask;
    uint32_t interp = flags & DrawInterpolationMask;
    bool alphaBlend = (flags & DrawUseSourceAlpha) && S.format.HasAlpha();
    bool plain = T == 0 && mode == 0 && !alphaBlend;
    int sbpp = S.format.GetBitsPerPixel();
    int64_t sw = S.width, sh = S.height;
    // Source positions are kept inside the source image.
    auto col = [sw](int64_t p)
    {
        int64_t c = p >> 16;
        return c < 0 ? 0 : (c >= sw ? sw - 1 : c);
    };
    auto rowOf = [sh](int64_t p)
    {
        int64_t r = p >> 16;
        return r < 0 ? 0 : (r >= sh ? sh - 1 : r);
    };

    if (interp == DrawInterpolateNearest && S.format.EqualsIgnoringAlpha(D.format))
    {
        if (plain && sbpp >= 8)
        {
            int n = sbpp / 8;
            for (int64_t i = 0; i < vh; ++i)
            {
                const uint8_t* srow = S.Row(rowOf(sy0 + i * stepY));
                uint8_t* drow = D.Row(dy + i) + dx * n;
                for (int64_t j = 0; j < vw; ++j)
                    std::memcpy(drow + j * n, srow + col(sx0 + j * stepX) * n, static_cast<size_t>(n));
            }
            return;
        }
        if ((mode == 0 || mode == 1) && sbpp == 32)
        {
            for (int64_t i = 0; i < vh; ++i)
            {
                const uint8_t* srow = S.Row(rowOf(sy0 + i * stepY));
                uint8_t* drow = D.Row(dy + i) + dx * 4;
                for (int64_t j = 0; j < vw; ++j)
                {
                    uint32_t s = static_cast<uint32_t>(LoadLE(srow + col(sx0 + j * stepX) * 4, 4));
                    uint32_t d = static_cast<uint32_t>(LoadLE(drow + 4 * j, 4));
                    StoreLE(drow + 4 * j, Blend32Fast(d, s, mode, alphaBlend, T), 4);
                }
            }
            return;
        }
    }
    // Stays separate from the copy above because the pixel sizes differ: 4 bytes are read and 3
    // are written.
    if (plain && interp == DrawInterpolateNearest && (S.format == 22 || S.format == 21) && D.format == 19)
    {
        for (int64_t i = 0; i < vh; ++i)
        {
            const uint8_t* srow = S.Row(rowOf(sy0 + i * stepY));
            uint8_t* drow = D.Row(dy + i) + dx * 3;
            int64_t lastCol = -1;
            uint32_t rgb = 0;
            for (int64_t j = 0; j < vw; ++j)
            {
                int64_t c = col(sx0 + j * stepX);
                if (c != lastCol)
                {
                    rgb = BgrxToRgb(static_cast<uint32_t>(LoadLE(srow + 4 * c, 4)));
                    lastCol = c;
                }
                StoreLE(drow + 3 * j, rgb, 3);
            }
        }
        return;
    }
    for (int64_t i = 0; i < vh; ++i)
    {
        int64_t py = sy0 + i * stepY;
        for (int64_t j = 0; j < vw; ++j)
        {
            int64_t px = sx0 + j * stepX;
            if (sbpp <= 32)
            {
                // These calls handle positions outside the source themselves, using the flags, so
                // col and rowOf are not needed. They take the fixed-point position when filtering
                // and whole pixels otherwise.
                Argb32 c =
                    interp ? S.SampleArgb32(px, py, flags) : S.GetPixelArgb32(px >> 16, py >> 16, flags);
                D.BlendPixelArgb32(dx + j, dy + i, c, flags);
            }
            else
            {
                uint64_t raw =
                    interp ? S.SamplePixel(px, py, flags) : S.GetPixelRaw64(px >> 16, py >> 16, flags);
                D.BlendPixelArgb64(dx + j, dy + i, ConvertPixel(raw, S.format, PixelFormat(27)), flags);
            }
        }
    }
}

void ZelImage::StretchArea(const ZelImage& S, const FloatRect& rect, ZelImage& D, int x, int y, int w, int h,
                           uint32_t flags)
{
    if (w <= 0 || h <= 0 || !S.HasPixels() || !D.HasPixels()) return;
    // The rectangle's origin is rounded and compared with itself to see whether it sits on whole
    // pixels. The exact paths below index pixels directly and depend on that.
    int64_t rx = static_cast<int64_t>(rect.x + 0.5), ry = static_cast<int64_t>(rect.y + 0.5);
    bool integral = std::fabs(rect.x - rx) < 1e-5 && std::fabs(rect.y - ry) < 1e-5;
    // Equal sizes need no averaging, so the work goes to Blit.
    if (integral && rect.width == w && rect.height == h)
    {
        Blit(S,
             IntRect(static_cast<int32_t>(rx), static_cast<int32_t>(ry), static_cast<int32_t>(rect.width),
                     static_cast<int32_t>(rect.height)),
             D, x, y, flags);
        return;
    }
    // Enlarging in both directions is left to Stretch. If even one direction shrinks or stays the
    // same, averaging handles both.
    if (rect.width < w && rect.height < h)
    {
        Stretch(S, rect, D, x, y, w, h, flags);
        return;
    }
    // Dropped for formats without alpha, because the blending calls below look at the flag and not
    // at the source format.
    if (!S.format.HasAlpha()) flags &= ~static_cast<uint32_t>(DrawUseSourceAlpha);
    uint32_t T = Transparency(flags);
    if (T >= 256) return;
    int64_t dx = x, dy = y;
    if (dx >= D.width || dy >= D.height || dx + w <= 0 || dy + h <= 0) return;
    int64_t vw = Min64(static_cast<int64_t>(D.width) - Max64(dx, 0), w + Min64(dx, 0));
    int64_t vh = Min64(static_cast<int64_t>(D.height) - Max64(dy, 0), h + Min64(dy, 0));
    // The number of target rows and columns cut off at the top and left. Source areas are computed
    // from the unclipped index i0 + i, so a partly visible image gets the same pixels as a fully
    // visible one.
    int64_t i0 = -Min64(dy, 0), j0 = -Min64(dx, 0);
    dx = Max64(dx, 0);
    dy = Max64(dy, 0);
    uint32_t mode = flags & DrawBlendModeMask;
    bool alphaBlend = (flags & DrawUseSourceAlpha) != 0;

    // Reductions by 1, 2, 4 or 8 per direction cover whole source pixels, so sums and shifts
    // replace the weighted areas. Format, mode and transparency are restricted because the result
    // is stored directly.
    if (S.format.GetBytesPerPixel() == 4 && S.format.GetBitsPerChannel() == 8 && D.format == S.format &&
        mode == 0 && integral && T == 0)
    {
        int o = -1, m = -1;
        for (int k = 0; k <= 3 && o < 0; ++k)
            if (std::fabs(w - rect.width / static_cast<double>(1 << k)) < 1e-7) o = k;
        for (int k = 0; k <= 3 && m < 0; ++k)
            if (std::fabs(h - rect.height / static_cast<double>(1 << k)) < 1e-7) m = k;
        if (o >= 0 && m >= 0)
        {
            int64_t bw = int64_t(1) << o, bh = int64_t(1) << m;
            // A block holds 2 to the power o + m pixels, so a shift replaces the division: 4 by 2
            // pixels is a shift by 3.
            int shift = o + m;
            int64_t sw = S.width, sh = S.height;
            // The 2 by 2 loop reads memory without clamping, so the whole visible source area has
            // to lie inside the image.
            bool inside = rx >= 0 && ry >= 0 && rx + (j0 + vw) * bw <= sw && ry + (i0 + vh) * bh <= sh;
            if (o == 1 && m == 1 && inside && !alphaBlend)
            {
                // Two channels per 32-bit lane: red and blue in one word, alpha and green in the
                // other; four pixels' sums stay below 1024 per lane.
                for (int64_t i = 0; i < vh; ++i)
                {
                    const uint8_t* r0 = S.Row(ry + 2 * (i0 + i)) + 4 * (rx + 2 * j0);
                    const uint8_t* r1 = r0 + S.stride;
                    uint8_t* drow = D.Row(dy + i) + 4 * dx;
                    for (int64_t j = 0; j < vw; ++j)
                    {
                        uint32_t a = static_cast<uint32_t>(LoadLE(r0 + 8 * j, 4));
                        uint32_t b = static_cast<uint32_t>(LoadLE(r0 + 8 * j + 4, 4));
                        uint32_t c = static_cast<uint32_t>(LoadLE(r1 + 8 * j, 4));
                        uint32_t e = static_cast<uint32_t>(LoadLE(r1 + 8 * j + 4, 4));
                        uint32_t rb =
                            (a & 0x00ff00ffu) + (b & 0x00ff00ffu) + (c & 0x00ff00ffu) + (e & 0x00ff00ffu);
                        uint32_t ag = ((a >> 8) & 0x00ff00ffu) + ((b >> 8) & 0x00ff00ffu) +
                                      ((c >> 8) & 0x00ff00ffu) + ((e >> 8) & 0x00ff00ffu);
                        // The masks clear the fraction bits that slide down from the upper lane.
                        // The second word was shifted down by 8 before adding, so dividing by 4
                        // and moving it back is one shift left by 6. Channel values 10, 20, 30 and
                        // 41 sum to 101 and give 25.
                        uint32_t v = ((rb >> 2) & 0x00ff00ffu) | ((ag << 6) & 0xff00ff00u);
                        StoreLE(drow + 4 * j, v, 4);
                    }
                }
                return;
            }
            for (int64_t i = 0; i < vh; ++i)
            {
                uint8_t* drow = D.Row(dy + i) + 4 * dx;
                int64_t top = ry + (i0 + i) * bh;
                for (int64_t j = 0; j < vw; ++j)
                {
                    int64_t left = rx + (j0 + j) * bw;
                    uint64_t sums[4] = {0, 0, 0, 0};
                    for (int64_t u = 0; u < bh; ++u)
                    {
                        int64_t r = top + u;
                        // Outside positions repeat the edge pixel, so the number of samples stays
                        // at bw * bh and the shift remains the right divisor.
                        r = r < 0 ? 0 : (r >= sh ? sh - 1 : r);
                        const uint8_t* srow = S.Row(r);
                        for (int64_t v = 0; v < bw; ++v)
                        {
                            int64_t c = left + v;
                            c = c < 0 ? 0 : (c >= sw ? sw - 1 : c);
                            const uint8_t* p = srow + 4 * c;
                            sums[0] += p[0];
                            sums[1] += p[1];
                            sums[2] += p[2];
                            sums[3] += p[3];
                        }
                    }
                    uint32_t avg =
                        static_cast<uint32_t>((sums[0] >> shift) | ((sums[1] >> shift) << 8) |
                                              ((sums[2] >> shift) << 16) | ((sums[3] >> shift) << 24));
                    uint8_t* q = drow + 4 * j;
                    if (alphaBlend)
                    {
                        uint32_t a = avg >> 24;
                        // An average with zero alpha leaves the target pixel as it was, for the
                        // same reason as the early return in Blend32Fast.
                        if (a == 0) continue;
                        uint32_t d = static_cast<uint32_t>(LoadLE(q, 4));
                        // The target keeps its own alpha byte; only the three colour channels are
                        // mixed.
                        uint32_t r = d & 0xff000000u;
                        for (int k = 0; k < 3; ++k)
                            r |= ((B(d, k) * (255 - a) + B(avg, k) * (a + 1)) / 256) << (8 * k);
                        avg = r;
                    }
                    StoreLE(q, avg, 4);
                }
            }
            return;
        }
    }
    bool narrow = S.format.GetBitsPerChannel() <= 8;
    double fh = static_cast<double>(rect.height), fw = static_cast<double>(rect.width);
    // From here on source positions are counted in 1/1024 of a pixel, the unit that the SumRowSpan
    // and AreaAverage functions expect.
    int64_t baseY = static_cast<int64_t>(1024.0 * rect.y),
            baseX = static_cast<int64_t>(static_cast<double>(rect.x) * 1024.0);
    for (int64_t i = 0; i < vh; ++i)
    {
        int64_t ii = i0 + i;
        // Start and end come from the same formula with the index one apart, so neighbouring areas
        // meet without gaps or overlap. Reducing 10 rows to 3 gives borders at 0, 3413, 6826 and
        // 10240.
        int64_t t0 = static_cast<int64_t>(static_cast<double>(ii * 1024) * fh / h);
        int64_t t1 = static_cast<int64_t>(static_cast<double>(ii * 1024 + 1024) * fh / h);
        for (int64_t j = 0; j < vw; ++j)
        {
            int64_t jj = j0 + j;
            int64_t l0 = static_cast<int64_t>(static_cast<double>(jj * 1024) * fw / w);
            int64_t l1 = static_cast<int64_t>(static_cast<double>(jj * 1024 + 1024) * fw / w);
            if (narrow)
                D.BlendPixelArgb32(dx + j, dy + i,
                                   AreaAverageArgb32(S, baseX + l0, baseY + t0, l1 - l0, t1 - t0), flags);
            else
                D.BlendPixelArgb64(
                    dx + j, dy + i,
                    ConvertPixel(AreaAverageArgb64(S, baseX + l0, baseY + t0, l1 - l0, t1 - t0), S.format,
                                 PixelFormat(27)),
                    flags);
        }
    }
}

uint64_t ZelImage::SumRowSpanArgb32(const ZelImage& img, int64_t x, int64_t w, int64_t row, uint64_t sums[4])
{
    if (w <= 0) return 0;
    uint64_t total = 0;
    // The last pixel is found from x + w - 1, so a span that ends exactly on a pixel border does
    // not touch the next one. FloorDiv keeps this right for positions left of the image.
    int64_t p0 = FloorDiv(x, 1024), p1 = FloorDiv(x + w - 1, 1024);
    int bpp = img.format.GetBitsPerPixel();
    // Whole-byte pixels inside the image are read straight from the row.
    bool direct = img.HasPixels() && (bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32) && p0 >= 0 &&
                  p1 < static_cast<int64_t>(img.width) && row >= 0 && row < static_cast<int64_t>(img.height);
    const uint8_t* line = direct ? img.Row(row) : nullptr;
    int n = bpp / 8;
    for (int64_t p = p0; p <= p1; ++p)
    {
        // The part of pixel p that lies inside the span, from 1 to 1024. A span from 512 with
        // width 1024 takes 512 from pixel 0 and 512 from pixel 1.
        uint64_t ov = static_cast<uint64_t>(Min64((p + 1) * 1024, x + w) - Max64(p * 1024, x));
        Argb32 c = direct ? PixelToArgb32(static_cast<uint32_t>(LoadLE(line + p * n, n)), img.format)
                          : img.GetPixelArgb32(p, row);
        for (int k = 0; k < 4; ++k)
            sums[k] += ov * B(c, k);
        total += ov;
    }
    // The overlaps add up to w, which serves as the weight of the row. The sums are added to what
    // the caller's array already holds, so it has to start at zero.
    return total;
}

uint64_t ZelImage::SumRowSpanArgb64(const ZelImage& img, int64_t x, int64_t w, int64_t row, uint64_t sums[4])
{
    if (w <= 0) return 0;
    uint64_t total = 0;
    int64_t p0 = FloorDiv(x, 1024), p1 = FloorDiv(x + w - 1, 1024);
    for (int64_t p = p0; p <= p1; ++p)
    {
        uint64_t ov = static_cast<uint64_t>(Min64((p + 1) * 1024, x + w) - Max64(p * 1024, x));
        // Takes the raw 16-bit lanes without converting to ARGB, so the sums keep the image's own
        // channel order.
        uint64_t v = img.GetPixelRaw64(p, row);
        for (int k = 0; k < 4; ++k)
            sums[k] += ov * L(v, k);
        total += ov;
    }
    return total;
}

namespace
{

template <typename SumRow>
void AreaSums(const ZelImage& img, int64_t x, int64_t y, int64_t w, int64_t h, SumRow sumRow, uint64_t tot[4],
              uint64_t& weight)
{
    // Does for rows what the span functions do for columns, with sumRow supplying the 8-bit or
    // 16-bit version.
    int64_t r0 = FloorDiv(y, 1024), r1 = FloorDiv(y + h - 1, 1024);
    for (int64_t r = r0; r <= r1; ++r)
    {
        uint64_t ov = static_cast<uint64_t>(Min64((r + 1) * 1024, y + h) - Max64(r * 1024, y));
        uint64_t rs[4] = {0, 0, 0, 0};
        uint64_t rw = sumRow(img, x, w, r, rs);
        // Scaling colour and weight by the same row coverage keeps their ratio. Dividing by 1024
        // straight away brings the totals back to the units of one full row and keeps them small.
        for (int k = 0; k < 4; ++k)
            tot[k] += (rs[k] * ov) / 1024;
        weight += (rw * ov) / 1024;
    }
}

} // namespace

Argb32 ZelImage::AreaAverageArgb32(const ZelImage& img, int64_t x, int64_t y, int64_t w, int64_t h)
{
    if (w <= 0 || h <= 0) return 0;
    uint64_t tot[4] = {0, 0, 0, 0}, weight = 0;
    AreaSums(img, x, y, w, h, &ZelImage::SumRowSpanArgb32, tot, weight);
    // A tiny area can round down to no weight: one unit by one unit gives 1 * 1 / 1024 = 0. The
    // replacement avoids dividing by zero.
    if (weight == 0) weight = 1;
    uint32_t r = 0;
    for (int k = 0; k < 4; ++k)
    {
        uint64_t v = tot[k] / weight;
        // The weight loses its fraction separately from the sums, so the quotient can exceed the
        // range. A white area 3 units wide and 500 high sums to 373 with weight 1, and is held at
        // 255.
        r |= static_cast<uint32_t>(v > 255 ? 255 : v) << (8 * k);
    }
    return r;
}

uint64_t ZelImage::AreaAverageArgb64(const ZelImage& img, int64_t x, int64_t y, int64_t w, int64_t h)
{
    if (w <= 0 || h <= 0) return 0;
    uint64_t tot[4] = {0, 0, 0, 0}, weight = 0;
    AreaSums(img, x, y, w, h, &ZelImage::SumRowSpanArgb64, tot, weight);
    if (weight == 0) weight = 1;
    uint64_t r = 0;
    for (int k = 0; k < 4; ++k)
    {
        uint64_t v = tot[k] / weight;
        // The limit has the same purpose with 16-bit channels, where a larger value would run into
        // the next lane. The result is still in the raw layout of img.
        r |= (v > 65535 ? 65535 : v) << (16 * k);
    }
    return r;
}

void ZelImage::ConvertTo(int w, int h, const PixelFormat& fmt, int rowStride, uint32_t flags)
{
    if (static_cast<int64_t>(w) == width && static_cast<int64_t>(h) == height && fmt == format)
    {
        // The other steps are skipped entirely, so the image keeps its current pixels and size.
        Detach(0);
        return;
    }
    ZelImage view(format);
    view.width = width;
    view.height = height;
    view.stride = stride;
    view.data = data;
    // The old block stays alive until the new pixels are drawn from it.
    void* oldBlock = ownedBuffer;
    ownedBuffer = nullptr;
    data = nullptr;
    bool sizeChanged = static_cast<int64_t>(w) != width || static_cast<int64_t>(h) != height;
    // fmt is a reference and may name this image's own format, so the requested value is copied
    // before Allocate sets the image up again.
    PixelFormat f = fmt;
    Allocate(w, h, f, rowStride);
    if (HasPixels() && view.HasPixels())
    {
        if (sizeChanged)
            view.StretchTo(*this, 0, 0, w, h, flags);
        else
            view.BlitTo(*this, 0, 0, 0);
    }
    // Released even when the new pixels could not be allocated; the old image is not put back.
    if (oldBlock) ZelFree(oldBlock);
}

void ZelImage::Resample(int w, int h, uint32_t flags)
{
    // Passes a copy and not the member itself, since ConvertTo changes this object while it still
    // uses its arguments.
    PixelFormat f = format;
    ConvertTo(w, h, f, 0, flags);
}

void ZelImage::ConvertFormat(const PixelFormat& fmt, int rowStride)
{
    ConvertTo(static_cast<int>(width), static_cast<int>(height), fmt, rowStride, 0);
}

void ZelImage::StretchTo(ZelImage& dst, int x, int y, int w, int h, uint32_t flags) const
{
    Stretch(*this, FloatRect(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height)), dst, x, y, w,
            h, flags);
}

void ZelImage::BlitTo(ZelImage& dst, int x, int y, uint32_t flags) const
{
    // The whole image is the source, so Blit has nothing to cut on the source side and clips
    // against the target alone.
    Blit(*this, IntRect(0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)), dst, x, y, flags);
}

void ZelImage::ScaleTo(ZelImage& dst, int x, int y, int w, int h, uint32_t flags) const
{
    // Unlike StretchTo this averages the source area behind each target pixel when reducing.
    // StretchArea still hands equal sizes to Blit and enlargements in both directions to Stretch.
    StretchArea(*this, FloatRect(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height)), dst, x,
                y, w, h, flags);
}
