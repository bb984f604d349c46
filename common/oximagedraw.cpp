// Reading the region of a source image row by row and pixel by pixel, and drawing it.
#include <cmath>
#include <cstring>
#include <vector>

#include "common/oximage.h"
#include "src/cache/memcache.h"
#include "src/cache/sourcepixels.h"
#include "zel/edgefold.h"
#include "zel/orientation.h"
#include "zel/rowconvert.h"
#include "zel/zelimage.h"
#include "zel/zelthread.h"

namespace
{

// A four-byte pixel moves as one word. Going through memcpy and a local means neither pointer has
// to be aligned, which matters because rows and pixel offsets here start at arbitrary bytes.
inline void CopyPixel(uint8_t* dst, const uint8_t* src, int bytes)
{
    if (bytes == 4)
    {
        uint32_t v;
        std::memcpy(&v, src, 4);
        std::memcpy(dst, &v, 4);
    }
    else
    {
        for (int i = 0; i < bytes; ++i)
            dst[i] = src[i];
    }
}

// Copies count pixels in mirrored order while keeping the bytes inside each pixel in place. The
// reader starts on the last source pixel: with count 3 and 3 bytes it starts at byte 6, then takes
// 3 and 0. The two buffers must not overlap.
void ReverseCopy(uint8_t* dst, const uint8_t* src, int32_t count, int bytes)
{
    const uint8_t* s = src + static_cast<int64_t>(count - 1) * bytes;
    for (int32_t i = 0; i < count; ++i, dst += bytes, s -= bytes)
        CopyPixel(dst, s, bytes);
}

// Swaps pixels from both ends towards the middle, so the middle pixel of an odd count stays where
// it is and a count of 1 does nothing.
void ReverseInPlace(uint8_t* buffer, int32_t count, int bytes)
{
    uint8_t tmp[16];
    uint8_t* a = buffer;
    uint8_t* b = buffer + static_cast<int64_t>(count - 1) * bytes;
    for (; a < b; a += bytes, b -= bytes)
    {
        // The temporary holds 16 bytes, so wider pixels are swapped a byte at a time instead.
        if (bytes <= 16)
        {
            std::memcpy(tmp, a, bytes);
            std::memcpy(a, b, bytes);
            std::memcpy(b, tmp, bytes);
        }
        else
        {
            for (int i = 0; i < bytes; ++i)
                std::swap(a[i], b[i]);
        }
    }
}

// Reads a pixel narrower than a byte, with the first pixel in the lowest bits. Index 5 at 2 bits
// is bit 10: byte 1, shifted right by 2, masked with 3.
inline uint32_t GetBits(const uint8_t* row, int64_t index, int bits)
{
    const int64_t bit = index * bits;
    return (row[bit >> 3] >> (bit & 7)) & ((1u << bits) - 1);
}

// The counterpart of GetBits, with the same bit order. Only the pixel's own bits change, so
// neighbours already stored in the same byte survive.
inline void PutBits(uint8_t* row, int64_t index, int bits, uint32_t value)
{
    const int64_t bit = index * bits;
    const uint32_t mask = ((1u << bits) - 1) << (bit & 7);
    row[bit >> 3] = static_cast<uint8_t>((row[bit >> 3] & ~mask) | ((value << (bit & 7)) & mask));
}

} // namespace

const uint8_t* oxImage::GetLine(int32_t x, int32_t y, int32_t count)
{
    // The thread may not have prepared this image itself, so its line cache has to match the
    // recorded state before a row is asked of it. A row that is not cached comes back through this
    // object, as FindDirectRows or ReadRegionLine.
    if (!EnsureLineCache()) return nullptr;
    LineRequest request;
    request.x = x;
    request.y = y;
    request.count = count;
    return LineCache::ForCurrentThread().GetLine(*this, request);
}

// Tells the line cache whether it may point straight into the source's pixels. The tests run from
// format to colour to geometry before the lock is taken, and rows is cleared first, so a refusal
// made before the pixels are taken leaves it empty. False here means only that this shortcut is
// not available.
bool oxImage::FindDirectRows(DirectRows& rows)
{
    rows = DirectRows();
    const PixelFormat& from = imageInfo.GetPixelFormat();
    const int bits = from.GetBitsPerPixel();
    // Only rows that reading would copy unchanged (no turn or mirror, whole bytes, no exposure
    // and no colour profile applied), in the line format or in one that differs from it only
    // in the order of the samples or of their bytes, which the caller's own conversion to
    // another depth undoes without loss.
    const bool inLineFormat = from == lineFormat;
    // These bits are masked out of the comparison below: two word formats that differ in nothing
    // else carry the same samples at the same width, merely arranged differently.
    const uint32_t kOrderBits = 0x400u | 0x800u | 0x4000u; // swap, 16-bit endianness, swap first
    const bool reordered = from.IsWordFormat() && lineFormat.IsWordFormat() &&
                           ((from.cmsFormat ^ lineFormat.cmsFormat) & ~kOrderBits) == 0 &&
                           from.GetBitsPerPixel() == lineFormat.GetBitsPerPixel();
    if (!imageCache || !(inLineFormat || reordered) || bits < 8 || (bits & 7) != 0 || isFloat ||
        transform.GetOrientation() != 0)
        return false;
    // An embedded profile that is to be applied changes the sample values, so such rows have to go
    // through the converter even when both formats are equal.
    if (from.IsWordFormat() && useProfile && imageInfo.GetIccProfile() && imageInfo.GetIccProfileSize() != 0)
        return false;
    // Direct rows are plain offsets into the pixels with no zero filling, so the region has to lie
    // wholly inside the image. The sums are made in 64 bits so that a large offset plus a large
    // width cannot wrap past the test.
    const IntRect r = transform.GetRegionRect();
    if (r.x < 0 || r.y < 0 || r.width <= 0 || r.height <= 0 || static_cast<int64_t>(r.x) + r.width > GetWidth() ||
        static_cast<int64_t>(r.y) + r.height > GetHeight())
        return false;
    ZelLockGuard guard(GetSourceReadLock(), __LINE__, __FILE__);
    // Another thread may have switched the shared cache to its own image. Selecting ours again is
    // followed by a second check, because a successful selection alone does not prove that the
    // cache holds what this key describes.
    if (!imageCache->HoldsImageOf(GetSourceKey()) &&
        !(SelectInCache(false) && imageCache->HoldsImageOf(GetSourceKey())))
        return false;
    rows.pixels = imageCache->GetPixelsOf(GetSourceKey());
    if (!rows.pixels) return false;
    rows.x0 = r.x;
    rows.y0 = r.y;
    rows.rows = r.height;
    // The caller needs this to tell rows it can hand out as line-format rows from reordered ones,
    // which are fit only for a caller that converts them itself.
    rows.inLineFormat = inLineFormat;
    return true;
}

// Tries the pixels' own row first and falls back to the ordinary line. The format is preset to the
// line format, so it is already right for the fallback and is replaced only when an own-format row
// is returned.
const uint8_t* oxImage::GetLineInOwnFormat(int32_t x, int32_t y, int32_t count, PixelFormat& format)
{
    format = lineFormat;
    if (!EnsureLineCache()) return nullptr;
    LineRequest request;
    request.x = x;
    request.y = y;
    request.count = count;
    LineCache& lines = LineCache::ForCurrentThread();
    bool failed = false;
    if (const uint8_t* own = lines.GetOwnFormatLine(*this, request, failed))
    {
        format = lines.direct.pixels->GetPixelFormat();
        return own;
    }
    // A null from the first attempt has two meanings: the row cannot be served directly, or it
    // could not be had at all. Only the first goes on to GetLine; the second would fail there
    // again.
    if (failed) return nullptr;
    return lines.GetLine(*this, request);
}

void oxImage::StopDecoding()
{
    if (name.empty() || !imageCache) return;
    imageCache->StopIncompleteDecode(GetSourceKey());
}

// Fills buffer with count pixels of one displayed row in the line format. False means the
// arguments cannot be served or the source could not be read; a request outside the region is not
// an error and gives zeros with true. The line format must use whole bytes.
bool oxImage::ReadRegionLine(int32_t x0, int32_t y, int32_t count, void* buffer)
{
    const int lineBits = lineFormat.GetBitsPerPixel();
    if (lineBits <= 0 || (lineBits & 7) != 0 || count <= 0 || !buffer) return false;
    const int lineBytes = lineBits / 8;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    auto zero = [&] { std::memset(out, 0, static_cast<size_t>(count) * lineBytes); };

    const IntRect r = transform.GetRegionRect();
    const ImageOrientation shown = ImageOrientation::FromCode(transform.GetOrientation());
    const IntPoint shownSize = shown.MapSize(IntPoint(r.width, r.height));
    const int32_t wd = shownSize.x, hd = shownSize.y;
    // Requests outside the region and regions outside the image read as zero.
    const bool inside = x0 >= 0 && y >= 0 && y < hd && static_cast<int64_t>(x0) + count <= wd && r.x >= 0 &&
                        r.y >= 0 && r.width > 0 && r.height > 0 &&
                        static_cast<int64_t>(r.x) + r.width <= GetWidth() &&
                        static_cast<int64_t>(r.y) + r.height <= GetHeight();
    if (!inside || !imageCache)
    {
        zero();
        return true;
    }

    // The source pixel under displayed pixel (x0, y), and the source step of one displayed
    // pixel to the right.
    const ImageOrientation back = shown.Inverse();
    const IntPoint first = back.MapPoint(IntPoint(x0, y), shownSize);
    const IntPoint next = back.MapPoint(IntPoint(x0 + 1, y), shownSize);
    const int64_t X = r.x, Y = r.y;
    // The step along the source for one displayed pixel to the right: (1, 0) for an upright row,
    // (-1, 0) for a mirrored one, and dx 0 with dy 1 or -1 when the region is turned.
    const int64_t dx = next.x - first.x, dy = next.y - first.y;
    // The rows of the source that this row reads: one row, or a column's span when turned.
    const int64_t lastRow = Y + first.y + (dy > 0 ? dy * (count - 1) : 0);

    // The pixels are taken under the lock and waited for without it: the decoder delivers
    // rows without ever taking the lock. A decode that was stopped (the source was dropped
    // meanwhile) is selected and read again once.
    std::shared_ptr<SourcePixels> pixels;
    for (int attempt = 0; attempt < 2 && !pixels; ++attempt)
    {
        {
            ZelLockGuard guard(GetSourceReadLock(), __LINE__, __FILE__);
            if (!imageCache->HoldsImageOf(GetSourceKey()) &&
                !(SelectInCache(false) && imageCache->HoldsImageOf(GetSourceKey())))
                break;
            pixels = imageCache->GetPixelsOf(GetSourceKey());
        }
        // The wait takes a number of rows, hence the + 1. With Y 10, first.y 20, dy 1 and count
        // 100 the last row is 129, so 130 rows are needed. With dy -1 the first pixel is already
        // the lowest row and 31 are enough.
        if (pixels && !pixels->WaitForRows(lastRow + 1))
        {
            // A failed decode would fail again, so it ends the loop; a decode that was merely
            // stopped drops the pointer and gets the second attempt.
            if (pixels->HasFailed()) break;
            pixels.reset();
        }
    }
    if (!pixels)
    {
        // The buffer is cleared even on failure, so a caller that ignores the result does not show
        // an earlier row's content.
        zero();
        return false;
    }

    ZelLockGuard guard(GetSourceReadLock(), __LINE__, __FILE__);
    // The colour values are shared by the whole process and another reader may have replaced them
    // while this one waited. They have to be set after the lock is taken again and before the
    // first conversion.
    ApplyColourState();

    const PixelFormat& from = imageInfo.GetPixelFormat();
    const int srcBits = from.GetBitsPerPixel();
    const int srcBytes = srcBits / 8;
    const bool same = from == lineFormat;
    int64_t sx = X + first.x, sy = Y + first.y;
    // A pair the converter cannot handle reads as zero rather than as stale buffer bytes.
    auto convert = [&](const void* src, void* dst)
    {
        if (!ConvertPixelRow(from, src, dst, lineFormat, false, count, true, true))
            std::memset(dst, 0, static_cast<size_t>(count) * lineBytes);
    };

    // Without a quarter turn the row is one source row, read straight or reversed, when
    // pixels are whole bytes.
    if (!shown.SwapsSides() && srcBits >= 8 && (srcBits & 7) == 0)
    {
        if (dx > 0)
        {
            convert(pixels->GetPixelPtr(sx, sy), out);
            return true;
        }
        // A mirrored row runs leftwards from sx, so the lowest address is count - 1 pixels before
        // it: with sx 99 and count 100 the span starts at column 0.
        const uint8_t* src = pixels->GetPixelPtr(sx - (count - 1), sy);
        // The order of converting and reversing depends on the pixel sizes. When the line's pixels
        // are narrower, the row is converted first and the smaller result is reversed in place,
        // which needs no second buffer.
        if (lineBytes < srcBytes)
        {
            convert(src, out);
            ReverseInPlace(out, count, lineBytes);
        }
        else if (!same)
        {
            // The source row belongs to pixels that other threads may be reading, so it is
            // reversed into a copy and not where it lies.
            std::vector<uint8_t> tmp(static_cast<size_t>(count) * srcBytes);
            ReverseCopy(tmp.data(), src, count, srcBytes);
            convert(tmp.data(), out);
        }
        else
            ReverseCopy(out, src, count, srcBytes);
        return true;
    }

    // Pixel by pixel: the quarter turns, and every orientation of pixels narrower than a byte.
    std::vector<uint8_t> tmp;
    uint8_t* gather = out;
    if (!same)
    {
        // The size is rounded up to whole bytes, with 16 spare ones: 10 pixels of 1 bit take 2 +
        // 16 bytes. Starting from zero keeps the unused bits of the last byte defined.
        tmp.assign(static_cast<size_t>((static_cast<int64_t>(count) * srcBits + 7) / 8) + 16, 0);
        gather = tmp.data();
    }
    if (srcBits < 8)
    {
        // The pointer is taken at column 0 because a narrow pixel may start inside a byte; GetBits
        // then finds column sx from the start of the row.
        for (int32_t i = 0; i < count; ++i, sx += dx, sy += dy)
            PutBits(gather, i, srcBits, GetBits(pixels->GetPixelPtr(0, sy), sx, srcBits));
    }
    else if (dx == 0)
        pixels->GatherColumn(sx, sy, static_cast<int>(dy), count, srcBytes, gather);
    else
    {
        for (int32_t i = 0; i < count; ++i, sx += dx, sy += dy)
            CopyPixel(gather + static_cast<int64_t>(i) * srcBytes, pixels->GetPixelPtr(sx, sy), srcBytes);
    }
    if (!same) convert(gather, out);
    return true;
}

// Brings coordinates into the displayed region, so filters may ask for neighbours beyond its
// edges. Both stay 64-bit until here; after folding, the callers can narrow them to 32 bits.
void oxImage::WrapOrClamp(int64_t& x, int64_t& y, uint32_t flags) const
{
    const IntPoint size = GetRegionSize();
    const int32_t mode = (flags & DrawWrap) ? kFoldWrap : kFoldClamp;
    x = FoldIntoRange(x, size.x, mode);
    y = FoldIntoRange(y, size.y, mode);
}

// Returns the raw pixel in the line format, with the byte at the lowest address in the lowest bits
// whatever the host's byte order. A row that cannot be had and a width not listed below both give
// 0, which cannot be told from a pixel of value 0.
uint32_t oxImage::GetPixel32(int64_t x, int64_t y, uint32_t flags)
{
    WrapOrClamp(x, y, flags);
    const uint8_t* p = GetLine(static_cast<int32_t>(x), static_cast<int32_t>(y), 1);
    if (!p) return 0;
    const int bits = lineFormat.GetBitsPerPixel();
    switch (bits)
    {
    case 8:
        return p[0];
    case 16:
        return uint32_t(p[0]) | uint32_t(p[1]) << 8;
    case 24:
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    case 32:
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    case 1:
    case 2:
    case 4:
        // x is already folded here, so the shift belongs to the pixel really read: x 3 at 2 bits
        // gives a shift of 6.
        return (p[0] >> ((x * bits) & 7)) & ((1u << bits) - 1);
    default:
        return 0;
    }
}

uint64_t oxImage::GetPixel64(int64_t x, int64_t y, uint32_t flags)
{
    const int bits = lineFormat.GetBitsPerPixel();
    // Narrow formats leave before any folding because GetPixel32 folds the coordinates itself.
    if (bits <= 32) return GetPixel32(x, y, flags);
    if (bits != 48 && bits != 64) return 0;
    WrapOrClamp(x, y, flags);
    const uint8_t* p = GetLine(static_cast<int32_t>(x), static_cast<int32_t>(y), 1);
    if (!p) return 0;
    uint64_t v = 0;
    // Going from the last byte to the first puts p[0] in the lowest bits, as GetPixel32 does. A
    // 48-bit pixel reads six bytes and leaves the top 16 bits zero.
    for (int i = bits / 8 - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

Argb32 oxImage::GetPixelArgb(int64_t x, int64_t y, uint32_t flags)
{
    if (lineFormat.GetBitsPerPixel() > 32)
        return static_cast<Argb32>(
            ConvertPixel(GetPixel64(x, y, flags), lineFormat, PixelFormat(kPixelArgb32)));
    return PixelToArgb32(GetPixel32(x, y, flags), lineFormat);
}

// Filters a 4 by 4 block of pixels around a position given with 12 fractional bits. The kernel
// weights come from the flags, and the same flags decide how neighbours outside the region are
// folded.
Argb32 oxImage::SamplePixelArgb(int64_t x12, int64_t y12, uint32_t flags)
{
    const int64_t px = x12 >> 12, py = y12 >> 12;
    int32_t wx[4], wy[4];
    for (int k = 0; k < 4; ++k)
    {
        const int32_t off = k - 1;
        // Distances are handed to the kernel with 16 fractional bits, so the 12-bit fraction is
        // shifted up by 4. For x12 0x2800, which is 2.5, px is 2 and the four distances are -1.5,
        // -0.5, 0.5 and 1.5.
        wx[k] = FilterKernelWeight(static_cast<int32_t>((off << 16) - ((x12 << 4) & 0xFFFF)), flags);
        wy[k] = FilterKernelWeight(static_cast<int32_t>((off << 16) - ((y12 << 4) & 0xFFFF)), flags);
    }
    int64_t sum[4] = {0, 0, 0, 0};
    for (int j = 0; j < 4; ++j)
    {
        for (int k = 0; k < 4; ++k)
        {
            const int64_t w = (static_cast<int64_t>(wy[j]) * wx[k]) >> 10;
            // Skipping a zero weight also saves fetching and converting that pixel.
            if (w == 0) continue;
            const Argb32 c = GetPixelArgb(px + k - 1, py + j - 1, flags);
            for (int ch = 0; ch < 4; ++ch)
                sum[ch] += static_cast<int64_t>((c >> (ch * 8)) & 0xFF) * w;
        }
    }
    Argb32 result = 0;
    for (int ch = 0; ch < 4; ++ch)
    {
        int64_t v;
        // A total weight of 1 << 18 gives a colour back unchanged. 0x3FFFFFF is the largest sum
        // that still shifts down to 255; one more would give 256 and spill into the next channel,
        // and a negative sum is held at 0 for the same reason.
        if (sum[ch] > 0x3FFFFFF)
            v = 255;
        else if (sum[ch] < 0)
            v = 0;
        else
            v = sum[ch] >> 18;
        result |= static_cast<Argb32>(v) << (ch * 8);
    }
    return result;
}

namespace
{

// Blends one 0xAARRGGBB pixel over a 24-bit pixel whose red byte is at redIndex.
inline void BlendOver24(uint8_t* d, Argb32 c, int redIndex, bool exactOpaque)
{
    const uint32_t a = c >> 24;
    const uint32_t rgb[3] = {(c >> 16) & 255, (c >> 8) & 255, c & 255};
    // Red and blue sit at opposite ends with green in the middle: redIndex 0 gives bytes 0, 1, 2
    // and redIndex 2 gives 2, 1, 0.
    const int index[3] = {redIndex, 1, 2 - redIndex};
    if (exactOpaque && a == 255)
    {
        for (int i = 0; i < 3; ++i)
            d[index[i]] = static_cast<uint8_t>(rgb[i]);
        return;
    }
    for (int i = 0; i < 3; ++i)
    {
        const uint32_t dv = d[index[i]];
        // The two roundings differ slightly. For colour 200 over 100 at alpha 128 the first gives
        // 38500 >> 8 = 150 and the second 38300 >> 8 = 149, so a change of exactOpaque changes the
        // output of its caller.
        d[index[i]] = static_cast<uint8_t>(exactOpaque ? (rgb[i] * (a + 1) + dv * (255 - a)) >> 8
                                                       : (rgb[i] * a + dv * (255 - a)) >> 8);
    }
}

// Zero means fully opaque. Draw and DrawScaled treat 256 and above as invisible and draw nothing.
inline uint32_t Transparency(uint32_t flags)
{
    return (flags & DrawTransparencyMask) >> DrawTransparencyShift;
}

} // namespace

void oxImage::Draw(const IntRect& sourceRect, ZelImage& destination, int dx, int dy, uint32_t flags)
{
    // The line format is chosen to suit the destination but need not equal it, which is why the
    // paths below compare the two again. Preparing comes before any row is read.
    const PixelFormat format = GetLineFormat(destination.format);
    if (!PrepareRead(format, true)) return;
    const int64_t dw = destination.width, dh = destination.height;
    if (Transparency(flags) >= 256 || dx >= dw || dy >= dh || dx + sourceRect.width <= 0 ||
        dy + sourceRect.height <= 0)
        return;
    // The drawn size is cut to the destination; the source is read from its own origin.
    int64_t w = sourceRect.width, h = sourceRect.height;
    int64_t x0 = dx, y0 = dy;
    if (x0 < 0)
    {
        w += x0;
        x0 = 0;
    }
    if (y0 < 0)
    {
        h += y0;
        y0 = 0;
    }
    // The right and bottom cuts use the origin already moved to 0 and the size already reduced, so
    // they have to follow the left and top cuts.
    if (x0 + w > dw) w = dw - x0;
    if (y0 + h > dh) h = dh - y0;
    if (w <= 0 || h <= 0) return;
    // Rows and pixels outside the region are not there to be drawn.
    const IntPoint region = GetRegionSize();
    if (sourceRect.x < 0 || sourceRect.y < 0 || sourceRect.x >= region.x || sourceRect.y >= region.y) return;
    if (sourceRect.x + w > region.x) w = region.x - sourceRect.x;
    if (sourceRect.y + h > region.y) h = region.y - sourceRect.y;

    const PixelFormat& dest = destination.format;
    const bool sourceAlpha = (flags & DrawUseSourceAlpha) != 0;
    const int lineBits = lineFormat.GetBitsPerPixel();
    // Bytes may be copied only if nothing has to be mixed with the destination: no blend mode, no
    // transparency and no source alpha to honour. Whole-byte pixels are needed for the byte
    // offsets.
    if (lineFormat.EqualsIgnoringAlpha(dest) && (flags & DrawBlendModeMask) == 0 &&
        Transparency(flags) == 0 && (!sourceAlpha || !lineFormat.HasAlpha()) && (lineBits & 7) == 0)
    {
        const int bytes = lineBits / 8;
        for (int64_t row = 0; row < h; ++row)
        {
            const uint8_t* line =
                GetLine(sourceRect.x, static_cast<int32_t>(sourceRect.y + row), static_cast<int32_t>(w));
            // A row that cannot be read leaves the destination as it was, and the rows after it
            // are still tried.
            if (line)
                std::memcpy(destination.Row(y0 + row) + x0 * bytes, line, static_cast<size_t>(w * bytes));
        }
        return;
    }
    if (sourceAlpha && lineFormat == 22 && (dest == 19 || dest == 20))
    {
        const int redIndex = dest == 20 ? 2 : 0;
        for (int64_t row = 0; row < h; ++row)
        {
            const uint8_t* line =
                GetLine(sourceRect.x, static_cast<int32_t>(sourceRect.y + row), static_cast<int32_t>(w));
            if (!line) continue;
            uint8_t* d = destination.Row(y0 + row) + x0 * 3;
            for (int64_t i = 0; i < w; ++i, d += 3, line += 4)
            {
                Argb32 c;
                std::memcpy(&c, line, 4);
                BlendOver24(d, c, redIndex, true);
            }
        }
        return;
    }
    const bool narrow = lineBits <= 32 && dest.GetBitsPerPixel() <= 32;
    for (int64_t row = 0; row < h; ++row)
    {
        for (int64_t i = 0; i < w; ++i)
        {
            const int64_t sx = sourceRect.x + i, sy = sourceRect.y + row;
            // Blending works on 8-bit channels, so any flag takes that route. Without flags, a
            // wide format on either side goes through the 64-bit value instead, so that samples
            // deeper than 8 bits are not cut down on the way.
            if (flags != 0 || narrow)
                destination.BlendPixelArgb32(x0 + i, y0 + row, GetPixelArgb(sx, sy, 0), flags);
            else
                destination.PutPixelRaw64(x0 + i, y0 + row,
                                          ConvertPixel(GetPixel64(sx, sy, 0), lineFormat, dest));
        }
    }
}

// Maps the source rectangle onto dw by dh destination pixels in fixed point with 12 fractional
// bits. Matching formats without interpolation, and the source-alpha case, sample whole rows by
// precomputed offsets; everything else goes pixel by pixel.
void oxImage::DrawScaled(const FloatRect& sourceRect, ZelImage& destination, int dx, int dy, int dw, int dh,
                         uint32_t flags)
{
    const PixelFormat format = GetLineFormat(destination.format);
    if (!PrepareRead(format, true)) return;
    const int64_t iw = destination.width, ih = destination.height;
    if (Transparency(flags) >= 256 || dw <= 0 || dh <= 0 || dx >= iw || dy >= ih || dx + dw <= 0 ||
        dy + dh <= 0)
        return;
    // The source distance per destination column: 100 source pixels over 400 columns give 409600 /
    // 400 = 1024, a quarter pixel. The division is possible because dw and dh were checked to be
    // positive above, and it rounds down, so the steps do not overrun the rectangle's width.
    const uint32_t stepX =
        static_cast<uint32_t>(std::floor(sourceRect.width * 4096.0 + 0.5)) / static_cast<uint32_t>(dw);
    const uint32_t stepY =
        static_cast<uint32_t>(std::floor(sourceRect.height * 4096.0 + 0.5)) / static_cast<uint32_t>(dh);
    int64_t startX = static_cast<int64_t>(std::floor(sourceRect.x * 4096.0 + 0.5));
    int64_t startY = static_cast<int64_t>(std::floor(sourceRect.y * 4096.0 + 0.5));
    int64_t x0 = dx, y0 = dy, w = dw, h = dh;
    if (x0 < 0)
    {
        // Columns cut off on the left still use up source: with dx -10 and a step of 1024 the
        // start moves on by 10240, which is 2.5 source pixels, and the visible part keeps its
        // place in the picture.
        startX += -x0 * static_cast<int64_t>(stepX);
        w += x0;
        x0 = 0;
    }
    if (y0 < 0)
    {
        startY += -y0 * static_cast<int64_t>(stepY);
        h += y0;
        y0 = 0;
    }
    if (x0 + w > iw) w = iw - x0;
    if (y0 + h > ih) h = ih - y0;
    if (w <= 0 || h <= 0) return;

    const PixelFormat& dest = destination.format;
    const bool sourceAlpha = (flags & DrawUseSourceAlpha) != 0;
    const IntPoint region = GetRegionSize();
    const bool plain = (flags & DrawInterpolationMask) == 0 && lineFormat.EqualsIgnoringAlpha(dest) &&
                       (flags & DrawBlendModeMask) == 0 && (!sourceAlpha || !lineFormat.HasAlpha());
    const bool alpha = sourceAlpha && lineFormat == 22 && (dest == 19 || dest == 20);
    if (plain || alpha)
    {
        const int bytes = lineFormat.GetBitsPerPixel() / 8;
        if (plain && bytes != 3 && bytes != 4) return;
        // The fetched span starts at the (possibly clipped) start column and is cut to the
        // region, so it never leaves the cached line.
        const int64_t first = startX >> 12;
        // Counts every source column the rectangle touches, including partly covered ones: x 2.5
        // with width 4 gives 7 - 2 = 5.
        int64_t length = static_cast<int64_t>(std::ceil(sourceRect.x + sourceRect.width)) -
                         static_cast<int64_t>(std::floor(sourceRect.x));
        if (first < 0 || first >= region.x) return;
        if (first + length > region.x) length = region.x - first;
        if (length <= 0) return;
        const int redIndex = dest == 20 ? 2 : 0;
        // Every row samples the same columns: their byte offsets in the fetched span are
        // worked out once.
        std::vector<uint32_t> offsets(static_cast<size_t>(w));
        {
            // Only the fraction of the start is kept, since the fetched span begins at column
            // first. With startX 0x2800 and a step of 0x400 the positions 0x800, 0xC00 and 0x1000
            // give columns 0, 0 and 1 of the span.
            int64_t pos = startX & 0xFFF;
            for (int64_t i = 0; i < w; ++i, pos += stepX)
            {
                int64_t index = pos >> 12;
                // Positions that run past the span repeat its last column, which keeps each offset
                // inside the fetched line.
                if (index >= length) index = length - 1;
                offsets[static_cast<size_t>(i)] = static_cast<uint32_t>(index * bytes);
            }
        }
        const uint32_t* offset = offsets.data();
        // How many leading columns may be copied four bytes at a time (see below).
        int64_t fastPixels = w > 0 ? w - 1 : 0;
        // Offsets do not decrease from left to right, so stepping back from the end is enough to
        // find the limit. In a span of 5 three-byte pixels, offset 12 would read up to byte 16 of
        // 15 and is excluded, while offset 9 is allowed.
        while (fastPixels > 0 && offsets[static_cast<size_t>(fastPixels - 1)] + 4 > length * bytes)
            --fastPixels;
        const size_t rowBytes = static_cast<size_t>(w) * (alpha ? 3 : bytes);
        // An enlargement samples each source row for several destination rows in turn: a
        // plain copy repeats the row it made last instead of sampling it again.
        const uint8_t* lastRow = nullptr;
        int64_t lastSy = -1;
        for (int64_t row = 0; row < h; ++row)
        {
            int64_t sy = (startY + row * static_cast<int64_t>(stepY)) >> 12;
            if (sy >= region.y) sy = region.y - 1;
            uint8_t* d = destination.Row(y0 + row) + x0 * (alpha ? 3 : bytes);
            // lastRow points into the destination itself. The blending path does not set it,
            // because its result depends on what lies beneath each row.
            if (plain && lastRow && sy == lastSy)
            {
                std::memcpy(d, lastRow, rowBytes);
                continue;
            }
            const uint8_t* line =
                GetLine(static_cast<int32_t>(first), static_cast<int32_t>(sy), static_cast<int32_t>(length));
            // Cleared before the null test, so a source row that could not be read is not answered
            // by repeating an older one.
            lastRow = nullptr;
            if (!line) continue;
            if (alpha)
            {
                for (int64_t i = 0; i < w; ++i, d += 3)
                {
                    Argb32 c;
                    std::memcpy(&c, line + offset[i], 4);
                    BlendOver24(d, c, redIndex, false);
                }
                continue;
            }
            lastRow = d;
            lastSy = sy;
            if (bytes == 3)
            {
                // Four bytes at a time, the fourth overwritten by the next pixel; the last
                // destination pixel and any source pixel at the end of the span, whose fourth
                // byte lies past the line, go byte by byte.
                int64_t i = 0;
                for (; i < fastPixels; ++i, d += 3)
                    std::memcpy(d, line + offset[i], 4);
                for (; i < w; ++i, d += 3)
                {
                    const uint8_t* s = line + offset[i];
                    d[0] = s[0];
                    d[1] = s[1];
                    d[2] = s[2];
                }
            }
            else
            {
                for (int64_t i = 0; i < w; ++i, d += 4)
                    std::memcpy(d, line + offset[i], 4);
            }
        }
        return;
    }
    const bool interpolate = (flags & DrawInterpolationMask) != 0;
    for (int64_t row = 0; row < h; ++row)
    {
        const int64_t y12 = startY + row * static_cast<int64_t>(stepY);
        int64_t x12 = startX;
        for (int64_t i = 0; i < w; ++i, x12 += stepX)
        {
            const Argb32 c =
                interpolate ? SamplePixelArgb(x12, y12, flags) : GetPixelArgb(x12 >> 12, y12 >> 12, 0);
            destination.BlendPixelArgb32(x0 + i, y0 + row, c, flags);
        }
    }
}
