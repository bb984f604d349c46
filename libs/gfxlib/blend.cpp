/*
 * Blends pixels channel by channel at 8 or 16 bits. BlendValue computes the raw result of a mode
 * in 64-bit integers, and BlendChannel8 and BlendChannel16 clamp it to the channel range; the
 * pixel, row and buffer functions go through those two. The packed ARGB functions blend alpha by
 * the same mode as the colours. The buffer functions take n interleaved samples per pixel, blend
 * the first c and copy the rest from one of the inputs, differing in where the mix factor comes
 * from.
 */
#include "libs/gfxlib/blend.h"

#include <cmath>
#include <cstring>

#include "zel/pixelconv.h"

namespace
{
// Needed because some modes leave the range: at 8 bits, adding 200 and 100 gives 300, stored as
// 255, and subtracting 200 from 100 gives -100, stored as 0.
int64_t Clamp(int64_t v, int64_t hi)
{
    return v < 0 ? 0 : v > hi ? hi : v;
}

int64_t Abs(int64_t v)
{
    return v < 0 ? -v : v;
}

// Both depths share one table; U is the full-scale value (255 or 65535).
int64_t BlendValue(int64_t a, int64_t b, int mode, int64_t U)
{
    const int64_t half = (U + 1) / 2; // 128 or 32768
    switch (mode)
    {
    case kBlendNormal:
        return b;
    case kBlendDarken:
        return a < b ? a : b;
    case kBlendLighten:
        return a > b ? a : b;
    case kBlendAdd:
        return a + b;
    case kBlendSubtract:
        return a - b;
    case kBlendMultiply:
        return a * b / U;
    case kBlendScreen:
        return U - (U - b) * (U - a) / U;
    case kBlendExclusion:
        return a + b - 2 * a * b / U;
    case kBlendDifference:
        return Abs(a - b);
    // With U 255, a 200 and b 100: 255 - |255 - 300| = 210.
    case kBlendNegative:
        return U - Abs(U - a - b);
    case kBlendColorDodge:
        // Returns early where the quotient would pass U, which also keeps b == U from dividing by
        // zero.
        if (b == U || U - b < a) return U;
        return a * U / (U - b);
    case kBlendColorBurn:
        // Guards the division by b below. With U 255, a 200 and b 100 the result is 255 - 55 * 255
        // / 100 = 115.
        if (b == 0) return 0;
        return b >= U - a ? U - (U - a) * U / b : 0;
    // Overlay is hard light with a and b swapped: here the base picks the branch, there the blend
    // value does.
    case kBlendOverlay:
        return a < half ? 2 * a * b / U : U - (U - b) * (2 * U - 2 * a) / U;
    case kBlendSoftLight:
        return a * (a + 2 * b) / U - 2 * a * a * b / (U * U);
    case kBlendHardLight:
        return b < half ? 2 * a * b / U : U - (U - b) * (2 * U - 2 * a) / U;
    case kBlendMediumLight:
    {
        // S is the normalising unit, 256 or 65536; the shifts are 16 and 32 bits.
        const int64_t S = U + 1;
        const int shift = U == 255 ? 16 : 32;
        // At b == half the first term vanishes and the second reduces to a, so a mid-grey blend
        // value leaves the base unchanged at both depths.
        if (b >= half)
            return b - half + (((S * S - (S - a) * (S - a)) * (b - half) + (S - b) * a * 2 * S) >> shift);
        return (2 * S * a * b + 2 * (half - b) * ((a * a * (b + half)) >> (shift / 2))) >> shift;
    }
    case kBlendGamma:
    {
        // b is brought to the 8-bit scale for the exponent, so both depths are one curve.
        double b8 = U == 255 ? static_cast<double>(b) : static_cast<double>(b) / 257.0;
        // A b8 of 128 gives exponent 1 and returns a; larger values brighten. The extra 0.4 keeps
        // truncation from losing a step when the product lands just under a whole number.
        return static_cast<int64_t>(std::pow(static_cast<double>(a) / U, std::exp((128 - b8) * 0.02)) *
                                    (U + 0.4));
    }
    // An unknown mode gives 0 in the blended channels, alpha included for packed pixels.
    default:
        return 0;
    }
}

// Copies samples c to n - 1 unblended; does nothing when c equals n.
template <class T> void CopyExtra(int n, int c, bool fromBlend, const T* base, const T* blend, T* dst)
{
    for (int j = c; j < n; j++)
        dst[j] = fromBlend ? blend[j] : base[j];
}
} // namespace

uint32_t BlendChannel8(uint32_t a, uint32_t b, int mode)
{
    return static_cast<uint32_t>(Clamp(BlendValue(a, b, mode, 255), 255));
}

uint32_t BlendChannel16(uint32_t a, uint32_t b, int mode)
{
    return static_cast<uint32_t>(Clamp(BlendValue(a, b, mode, 65535), 65535));
}

uint32_t BlendArgb32(uint32_t base, uint32_t blend, int mode)
{
    uint32_t r = 0;
    for (int s = 0; s < 32; s += 8)
        r |= BlendChannel8((base >> s) & 0xFF, (blend >> s) & 0xFF, mode) << s;
    return r;
}

uint64_t BlendArgb64(uint64_t base, uint64_t blend, int mode)
{
    // The channel result is 32 bits wide, so it must be widened before shifts of up to 48.
    uint64_t r = 0;
    for (int s = 0; s < 64; s += 16)
        r |= static_cast<uint64_t>(BlendChannel16((base >> s) & 0xFFFF, (blend >> s) & 0xFFFF, mode)) << s;
    return r;
}

void BlendRowArgb32(const uint32_t* base, const uint32_t* blend, uint32_t* dst, int count, int mode,
                    int opacity)
{
    if (opacity <= 0)
    {
        // memmove allows overlapping rows, and a negative count becomes 0 instead of a huge
        // size_t.
        if (base != dst) std::memmove(dst, base, static_cast<size_t>(count > 0 ? count : 0) * 4);
        return;
    }
    for (int i = 0; i < count; i++)
    {
        uint32_t blended = BlendArgb32(base[i], blend[i], mode);
        // Opacity counts in 256ths here and in 65536ths in the 64-bit row; full opacity skips the
        // interpolation.
        dst[i] = opacity >= 256 ? blended : LerpArgb32(base[i], blended, opacity);
    }
}

void BlendRowArgb64(const uint64_t* base, const uint64_t* blend, uint64_t* dst, int count, int mode,
                    int opacity)
{
    if (opacity <= 0)
    {
        if (base != dst) std::memmove(dst, base, static_cast<size_t>(count > 0 ? count : 0) * 8);
        return;
    }
    for (int i = 0; i < count; i++)
    {
        uint64_t blended = BlendArgb64(base[i], blend[i], mode);
        dst[i] = opacity >= 65536 ? blended : LerpArgb64(base[i], blended, opacity);
    }
}

void BlendPixels8Opacity(int n, int c, bool copyFromBlend, const uint8_t* base, const uint8_t* blend,
                         uint8_t* dst, int count, int mode, int opacity)
{
    // Opacity must lie in 0 to 256, or 256 - o wraps. At 128, base 100 and blended 200 give (25600
    // + 12800) >> 8 = 150.
    const uint32_t o = static_cast<uint32_t>(opacity);
    for (int i = 0; i < count; i++, base += n, blend += n, dst += n)
    {
        for (int j = 0; j < c; j++)
            dst[j] =
                static_cast<uint8_t>((o * BlendChannel8(base[j], blend[j], mode) + (256 - o) * base[j]) >> 8);
        CopyExtra(n, c, copyFromBlend, base, blend, dst);
    }
}

void BlendPixels16Opacity(int n, int c, bool copyFromBlend, const uint16_t* base, const uint16_t* blend,
                          uint16_t* dst, int count, int mode, int opacity)
{
    // Same mix in 65536ths, so opacity must lie in 0 to 65536.
    const uint64_t o = static_cast<uint64_t>(opacity);
    for (int i = 0; i < count; i++, base += n, blend += n, dst += n)
    {
        for (int j = 0; j < c; j++)
            dst[j] = static_cast<uint16_t>((static_cast<uint64_t>(base[j]) * (65536 - o) +
                                            o * BlendChannel16(base[j], blend[j], mode)) >>
                                           16);
        CopyExtra(n, c, copyFromBlend, base, blend, dst);
    }
}

void BlendPixels8Weighted(int n, int c, bool copyFromBlend, const uint8_t* base, const uint8_t* blend,
                          uint8_t* dst, int count, int mode, const uint8_t* weights)
{
    for (int i = 0; i < count; i++, base += n, blend += n, dst += n)
    {
        // One weight per pixel, shared by its c blended channels and used directly in 256ths: 0
        // keeps the base, 128 is an even mix.
        const uint32_t w = weights[i];
        for (int j = 0; j < c; j++)
            dst[j] =
                static_cast<uint8_t>(((256 - w) * base[j] + BlendChannel8(base[j], blend[j], mode) * w) >> 8);
        CopyExtra(n, c, copyFromBlend, base, blend, dst);
    }
}

void BlendPixels16Weighted(int n, int c, bool copyFromBlend, const uint16_t* base, const uint16_t* blend,
                           uint16_t* dst, int count, int mode, const uint16_t* weights)
{
    for (int i = 0; i < count; i++, base += n, blend += n, dst += n)
    {
        const uint64_t w = weights[i];
        for (int j = 0; j < c; j++)
            dst[j] =
                static_cast<uint16_t>(((65536 - w) * base[j] +
                                       static_cast<uint64_t>(BlendChannel16(base[j], blend[j], mode)) * w) >>
                                      16);
        CopyExtra(n, c, copyFromBlend, base, blend, dst);
    }
}

// The mask is laid out like the pixels, n samples each, so channels can have different weights;
// samples from c on are skipped.
void BlendPixels8Mask(int n, int c, bool copyFromBlend, const uint8_t* base, const uint8_t* blend,
                      uint8_t* dst, int count, int mode, const uint8_t* mask)
{
    for (int i = 0; i < count; i++, base += n, blend += n, dst += n, mask += n)
    {
        for (int j = 0; j < c; j++)
        {
            // 255 maps to 256, so a full mask gives the blend value exactly.
            const uint32_t g = (static_cast<uint32_t>(mask[j]) * 8421632u) >> 23;
            dst[j] =
                static_cast<uint8_t>(((256 - g) * base[j] + g * BlendChannel8(base[j], blend[j], mode)) >> 8);
        }
        CopyExtra(n, c, copyFromBlend, base, blend, dst);
    }
}

void BlendPixels16Mask(int n, int c, bool copyFromBlend, const uint16_t* base, const uint16_t* blend,
                       uint16_t* dst, int count, int mode, const uint16_t* mask)
{
    for (int i = 0; i < count; i++, base += n, blend += n, dst += n, mask += n)
    {
        for (int j = 0; j < c; j++)
        {
            // Adds one to the upper half of the range, so 65535 becomes 65536 and yields the blend
            // value exactly, while 0 keeps the base.
            const uint64_t g = static_cast<uint64_t>(mask[j]) + (mask[j] >> 15);
            dst[j] =
                static_cast<uint16_t>(((65536 - g) * base[j] +
                                       g * static_cast<uint64_t>(BlendChannel16(base[j], blend[j], mode))) >>
                                      16);
        }
        CopyExtra(n, c, copyFromBlend, base, blend, dst);
    }
}
