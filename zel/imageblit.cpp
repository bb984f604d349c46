// Copying between ZelImages: blits at one scale and nearest-pixel stretching, with the
// conversions and blend modes of the drawing flags, and the size and format changes built on
// them.
#include <cstdint>
#include <cstring>

#include "zel/imagedrawshared.h"
#include "zel/zelimage.h"
#include "zel/zelmem.h"

using namespace zeldraw;

namespace
{

// Per-pixel rules shared by the 32-bit blits of blend modes 0 and 1 on matching layouts.
inline uint32_t Blend32Fast(uint32_t d, uint32_t s, uint32_t mode, bool alphaBlend, uint32_t T)
{
    // T is the weight kept by the destination and dp the weight given to the source. They add up
    // to 256, so the divisions by 256 below cannot push a channel past 255. With T = 64, d = 100
    // and s = 200, a channel becomes (100 * 64 + 200 * 192) / 256 = 175.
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
        // Source alpha is scaled by dp first, then used as a + 1 against 255 - a. The extra one
        // makes a = 255 copy the source colour exactly. The destination keeps its own top byte on
        // this path.
        uint32_t a = (B(s, 3) * dp) / 256;
        if (a == 0) return d;
        for (int i = 0; i < 3; ++i)
            r |= ((B(d, i) * (255 - a) + B(s, i) * (a + 1)) / 256) << (8 * i);
        return r | (d & 0xff000000u);
    }
    // From here the mode is additive: the scaled source is added to the destination and held at
    // 255. The top byte of the sum is left zero, as BlendMode leaves it for mode 1.
    uint32_t k = dp;
    if (alphaBlend)
    {
        if (B(s, 3) == 0) return d;
        k = ((B(s, 3) + 1) * dp) / 256;
    }
    for (int i = 0; i < 3; ++i)
    {
        uint32_t c = B(d, i) + (B(s, i) * k) / 256;
        r |= (c > 255 ? 255 : c) << (8 * i);
    }
    return r;
}

// Swaps bytes 0 and 2 and drops byte 3, so 0x00112233 becomes 0x332211. The result is ready to be
// stored as three bytes.
inline uint32_t BgrxToRgb(uint32_t v)
{
    return B(v, 2) | (B(v, 1) << 8) | (B(v, 0) << 16);
}

} // namespace

// Clips both rectangles, then takes the first path that fits: row copy, direct 32-bit blend,
// reduction from 16 to 8 bits per channel, the 24-bit shortcut, and finally a loop over pixels.
// The later paths rely on the earlier ones having returned.
void ZelImage::Blit(const ZelImage& S, const IntRect& rect, ZelImage& D, int x, int y, uint32_t flags)
{
    if (!S.HasPixels() || !D.HasPixels()) return;
    uint32_t T = Transparency(flags);
    if (T >= 256) return;
    // The source rectangle is kept inside the source image; what falls outside is not drawn.
    int64_t rx = rect.x, ry = rect.y, rw = rect.width, rh = rect.height;
    int64_t dx = x, dy = y;
    // Cutting the source on the left or top moves the destination by the same amount, so the
    // remaining pixels land where they would have landed anyway. With rx = -3, rw = 10 and dx = 5
    // this gives rx = 0, rw = 7 and dx = 8.
    if (rx < 0) rw += rx, dx -= rx, rx = 0;
    if (ry < 0) rh += ry, dy -= ry, ry = 0;
    rw = Min64(rw, static_cast<int64_t>(S.width) - rx);
    rh = Min64(rh, static_cast<int64_t>(S.height) - ry);
    if (rw <= 0 || rh <= 0) return;
    if (dx >= D.width || dy >= D.height || dx + rw <= 0 || dy + rh <= 0) return;
    // Min64(dx, 0) is the negative overhang past the left edge. It shortens the visible width here
    // and moves the source start below, so both must be worked out before dx is clamped to zero.
    int64_t vw = Min64(static_cast<int64_t>(D.width) - Max64(dx, 0), rw + Min64(dx, 0));
    int64_t vh = Min64(static_cast<int64_t>(D.height) - Max64(dy, 0), rh + Min64(dy, 0));
    int64_t sx = rx - Min64(dx, 0), sy = ry - Min64(dy, 0);
    dx = Max64(dx, 0);
    dy = Max64(dy, 0);

    uint32_t mode = flags & DrawBlendModeMask;
    bool alphaBlend = (flags & DrawUseSourceAlpha) && S.format.HasAlpha();
    // A plain copy needs no destination read. The source alpha flag counts only when the source
    // format has alpha, so an image without it can still take the copying paths.
    bool plain = T == 0 && mode == 0 && !alphaBlend;
    int sbpp = S.format.GetBitsPerPixel(), dbpp = D.format.GetBitsPerPixel();

    if (S.format.EqualsIgnoringAlpha(D.format))
    {
        if (plain)
        {
            if (sbpp >= 8)
            {
                int64_t n = sbpp / 8;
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
        // Other blend modes and other depths are not handled by Blend32Fast and fall through to
        // the general code below, even when the two formats match.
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
    // The plain case converts the raw deep pixel straight into the target format. The other cases
    // widen it to 64-bit ARGB so that BlendPixelArgb64 can apply the flags.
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
                    D.BlendPixelArgb64(dx + j, dy + i, ConvertPixel(raw, S.format, PixelFormat(kPixelArgb64)), flags);
            }
        return;
    }
    if (plain && (S.format == kPixelArgb32 || S.format == kPixelRgb32) && D.format == kPixelBgr24)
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
    // A deep image on either side with no blending bits is converted raw to raw, which keeps
    // channel bits that an 8-bit step would drop. Blending bits send the pixel through
    // BlendPixelArgb32 whatever the depth.
    bool viaArgb32 = (sbpp <= 32 && dbpp <= 32) || (flags & DrawBlendingBits) != 0;
    for (int64_t i = 0; i < vh; ++i)
        for (int64_t j = 0; j < vw; ++j)
        {
            if (viaArgb32)
                D.BlendPixelArgb32(dx + j, dy + i, S.GetPixelArgb32(sx + j, sy + i), flags);
            else
                D.PutPixelRaw64(dx + j, dy + i,
                                ConvertPixel(S.GetPixelRaw64(sx + j, sy + i), S.format, D.format));
        }
}

// Source positions are fixed-point numbers with 16 fractional bits. Each target pixel finds its
// position from the start plus its index times the step, so rounding does not build up from one
// addition to the next.
void ZelImage::Stretch(const ZelImage& S, const FloatRect& rect, ZelImage& D, int x, int y, int w, int h,
                       uint32_t flags)
{
    if (!S.HasPixels() || !D.HasPixels()) return;
    uint32_t T = Transparency(flags);
    if (T >= 256 || w <= 0 || h <= 0) return;
    int64_t dx = x, dy = y;
    if (dx >= D.width || dy >= D.height || dx + w <= 0 || dy + h <= 0) return;
    int64_t vw = Min64(static_cast<int64_t>(D.width) - Max64(dx, 0), w + Min64(dx, 0));
    int64_t vh = Min64(static_cast<int64_t>(D.height) - Max64(dy, 0), h + Min64(dy, 0));
    // The step is the source distance covered by one target pixel. Stretching 100 source pixels
    // over 200 gives 100 * 65536 / 200 = 32768, half a pixel, so source pixels are used twice.
    int64_t stepY = static_cast<int64_t>(static_cast<double>(rect.height) * 65536.0 + 0.5) / h;
    int64_t stepX = static_cast<int64_t>(static_cast<double>(rect.width) * 65536.0 + 0.5) / w;
    // Target rows cut off above the image still use up source, so the start moves on by one step
    // for each of them. This has to happen before dy is clamped.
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

    // The direct paths need nearest sampling and matching layouts. Packed formats below 8 bits,
    // and blend modes above 1, go on to the general loop at the end.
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
    if (plain && interp == DrawInterpolateNearest && (S.format == kPixelArgb32 || S.format == kPixelRgb32) && D.format == kPixelBgr24)
    {
        for (int64_t i = 0; i < vh; ++i)
        {
            const uint8_t* srow = S.Row(rowOf(sy0 + i * stepY));
            uint8_t* drow = D.Row(dy + i) + dx * 3;
            // Remembers the converted colour while neighbouring target pixels fall on the same
            // source column, as they do when enlarging. Clamped columns start at 0, so -1 forces
            // the first load.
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
            // The source depth picks the working precision: up to 32 bits per pixel goes through
            // 8-bit ARGB, deeper sources through 64-bit ARGB. A non-zero interpolation field
            // switches from reading one pixel to filtered sampling.
            if (sbpp <= 32)
            {
                Argb32 c =
                    interp ? S.SampleArgb32(px, py, flags) : S.GetPixelArgb32(px >> 16, py >> 16, flags);
                D.BlendPixelArgb32(dx + j, dy + i, c, flags);
            }
            else
            {
                uint64_t raw =
                    interp ? S.SamplePixel(px, py, flags) : S.GetPixelRaw64(px >> 16, py >> 16, flags);
                D.BlendPixelArgb64(dx + j, dy + i, ConvertPixel(raw, S.format, PixelFormat(kPixelArgb64)), flags);
            }
        }
    }
}

void ZelImage::ConvertTo(int w, int h, const PixelFormat& fmt, int rowStride, uint32_t flags)
{
    // With nothing to change no pixels are redrawn, and rowStride and flags have no effect.
    if (static_cast<int64_t>(w) == width && static_cast<int64_t>(h) == height && fmt == format)
    {
        Detach(0);
        return;
    }
    // The view describes the old pixels without being given the block. They stay readable through
    // it while this object is set up again, and the block is released through oldBlock at the end.
    ZelImage view(format);
    view.width = width;
    view.height = height;
    view.stride = stride;
    view.data = data;
    // The old block stays alive until the new pixels are drawn from it.
    void* oldBlock = ownedBuffer;
    // Both members are cleared before Allocate so that it starts without a block and cannot touch
    // the pixels the view still reads.
    ownedBuffer = nullptr;
    data = nullptr;
    // Compared before Allocate, because afterwards width and height describe the new image.
    bool sizeChanged = static_cast<int64_t>(w) != width || static_cast<int64_t>(h) != height;
    PixelFormat f = fmt;
    Allocate(w, h, f, rowStride);
    // If either side has no pixels nothing is drawn, but the old block is still released below.
    if (HasPixels() && view.HasPixels())
    {
        // The caller's flags matter only for stretching. A pure format change is a blit with flags
        // 0, so source pixels replace the target without blending.
        if (sizeChanged)
            view.StretchTo(*this, 0, 0, w, h, flags);
        else
            view.BlitTo(*this, 0, 0, 0);
    }
    if (oldBlock) ZelFree(oldBlock);
}

void ZelImage::Resample(int w, int h, uint32_t flags)
{
    PixelFormat f = format;
    ConvertTo(w, h, f, 0, flags);
}

void ZelImage::ConvertFormat(const PixelFormat& fmt, int rowStride)
{
    // The size stays the same, so ConvertTo ends in a blit. When the format matches as well,
    // rowStride is not applied.
    ConvertTo(static_cast<int>(width), static_cast<int>(height), fmt, rowStride, 0);
}

void ZelImage::StretchTo(ZelImage& dst, int x, int y, int w, int h, uint32_t flags) const
{
    // The whole image is the source rectangle. Its sides are passed as floats, which hold whole
    // numbers exactly up to 16777216.
    Stretch(*this, FloatRect(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height)), dst, x, y, w,
            h, flags);
}

void ZelImage::BlitTo(ZelImage& dst, int x, int y, uint32_t flags) const
{
    Blit(*this, IntRect(0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)), dst, x, y, flags);
}
