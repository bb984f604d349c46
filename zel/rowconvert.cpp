#include "zel/rowconvert.h"

#include <atomic>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <lcms2.h>
#include <lcms2_plugin.h>

#include "zel/zelhash.h"
#include "zel/zelimage.h"
#include "zel/zelmem.h"

ZelThreadLock globalLcmsLock("globalLcmsLock");
float HdrExposure = -100.0f;

namespace
{

// Mirrors sourceProfile != nullptr; written under the lock but read without it, so that rows
// which need no profile never wait for a thread that is running a colour transform.
std::atomic<bool> sourceProfileOpen{false};

// Everything below is used only with globalLcmsLock held.
cmsContext lcmsContext = nullptr;
cmsHTRANSFORM cachedTransform = nullptr;
uint32_t cachedFrom = 0;
uint32_t cachedTo = 0;
cmsHPROFILE cachedProfile = nullptr;
cmsHPROFILE sourceProfile = nullptr;
uint32_t sourceProfileHash = 0;
// Every profile opened gets a new serial, and the cached transform is keyed by it: a profile
// opened later may well land at the address of one closed before.
uint64_t sourceProfileSerial = 0;
uint64_t cachedSerial = 0;
cmsHPROFILE labProfile = nullptr;
cmsHPROFILE srgbProfile = nullptr;

constexpr uint32_t kWordRgb8 = 0x40019;
constexpr uint32_t kWordBgr8 = 0x40419;
constexpr uint32_t kWordBgra8 = 0x44499;
constexpr uint32_t kWordRgbaFloat = 0x44009c;
constexpr uint32_t kWordGrayAlpha16 = 0x3008a;

cmsUInt8Number* UnpackGrayAlpha16(struct _cmstransform_struct*, cmsUInt16Number values[],
                                  cmsUInt8Number* buffer, cmsUInt32Number)
{
    cmsUInt16Number gray;
    std::memcpy(&gray, buffer, 2);
    values[0] = values[1] = values[2] = gray;
    return buffer + 4;
}

cmsFormatter LcmsFormatterFactory(cmsUInt32Number type, cmsFormatterDirection dir, cmsUInt32Number flags)
{
    cmsFormatter f;
    f.Fmt16 = nullptr;
    if (dir == cmsFormatterInput && type == kWordGrayAlpha16 && !(flags & CMS_PACK_FLAGS_FLOAT))
        f.Fmt16 = UnpackGrayAlpha16;
    return f;
}

cmsPluginFormatters formatterPlugin = {
    {cmsPluginMagicNumber, 2000, cmsPluginFormattersSig, nullptr},
    LcmsFormatterFactory,
};

void EnsureContext()
{
    if (!lcmsContext) lcmsContext = cmsCreateContext(&formatterPlugin, nullptr);
}

void DropTransform()
{
    if (cachedTransform) cmsDeleteTransform(cachedTransform);
    cachedTransform = nullptr;
    cachedFrom = cachedTo = 0;
    cachedProfile = nullptr;
}

inline uint32_t ReadSample(const uint8_t* p, uint32_t bytes)
{
    if (bytes == 1) return *p;
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

inline void WriteSample(uint8_t* p, uint32_t bytes, uint32_t v)
{
    if (bytes == 1)
        *p = static_cast<uint8_t>(v);
    else
    {
        uint16_t s = static_cast<uint16_t>(v);
        std::memcpy(p, &s, 2);
    }
}

// The high byte of an 8- or 16-bit sample.
inline uint32_t HighByte(const uint8_t* p, uint32_t bytes, bool endian16)
{
    if (bytes == 1) return *p;
    return endian16 ? p[0] : p[1];
}

// Index of the first extra sample within a pixel of a word format: the library stores alpha
// first when exactly one of the swap bits is set.
inline uint32_t ExtraOffset(uint32_t word)
{
    return (CmsWordDoSwap(word) != CmsWordSwapFirst(word)) ? 0 : CmsWordChannels(word);
}

inline uint32_t ColourOffset(uint32_t word)
{
    return (CmsWordDoSwap(word) != CmsWordSwapFirst(word)) ? CmsWordExtra(word) : 0;
}

bool IsTableDepth(int bits)
{
    return bits == 8 || bits == 16;
}

// Each byte becomes the 16-bit sample byte x 257.
void WidenSamples(const uint8_t* src, uint8_t* dst, uint64_t samples)
{
    for (uint64_t i = 0; i < samples; ++i)
    {
        uint16_t v = static_cast<uint16_t>(src[i] * 257u);
        std::memcpy(dst + 2 * i, &v, 2);
    }
}

// The high byte of each 16-bit sample (the first one when big-endian). The work goes in blocks
// of a fixed length because at -O2 the compiler only vectorises loops that need no scalar
// remainder and no run-time alias check; the restrict pointers stand in for that check, and
// whole 16-bit loads (shift or mask, then pack) vectorise where strided byte loads do not.
template <bool BigEndian> inline uint8_t HighByteOf(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    if constexpr (std::endian::native == std::endian::little)
        return static_cast<uint8_t>(BigEndian ? v & 0xff : v >> 8);
    else
        return static_cast<uint8_t>(BigEndian ? v >> 8 : v & 0xff);
}

template <bool BigEndian>
void NarrowBlocks(const uint8_t* __restrict src, uint8_t* __restrict dst, uint64_t samples)
{
    constexpr uint64_t kBlock = 64;
    uint64_t i = 0;
    for (; i + kBlock <= samples; i += kBlock)
        for (uint64_t j = 0; j < kBlock; ++j)
            dst[i + j] = HighByteOf<BigEndian>(src + 2 * (i + j));
    for (; i < samples; ++i)
        dst[i] = HighByteOf<BigEndian>(src + 2 * i);
}

void NarrowSamples(const uint8_t* src, uint8_t* dst, uint64_t samples, bool bigEndian)
{
    if (dst + samples <= src || src + 2 * samples <= dst)
    {
        bigEndian ? NarrowBlocks<true>(src, dst, samples) : NarrowBlocks<false>(src, dst, samples);
        return;
    }
    // Overlapping rows (no caller hands those over today) keep the plain forward order.
    for (uint64_t i = 0; i < samples; ++i)
        dst[i] = src[2 * i + (bigEndian ? 0 : 1)];
}

// Same model at 8 or 16 bits: channels in memory order, depth widened or narrowed.
void CopyChannels(const PixelFormat& S, const uint8_t* src, uint8_t* dst, const PixelFormat& D, int n)
{
    int channels = S.GetChannelCount() < D.GetChannelCount() ? S.GetChannelCount() : D.GetChannelCount();
    uint32_t sb = static_cast<uint32_t>(S.GetBitsPerChannel() / 8),
             db = static_cast<uint32_t>(D.GetBitsPerChannel() / 8);
    int sp = S.GetBytesPerPixel(), dp = D.GetBytesPerPixel();
    if (sb == 1 && db == 2 && sp == channels && dp == 2 * channels)
    {
        WidenSamples(src, dst, static_cast<uint64_t>(n) * channels);
        return;
    }
    if (sb == 2 && db == 1 && sp == 2 * channels && dp == channels)
    {
        NarrowSamples(src, dst, static_cast<uint64_t>(n) * channels, false);
        return;
    }
    if (sb == 1 && db == 2 && channels == 3)
    {
        // x * 257 is the byte x twice.
        for (int i = 0; i < n; ++i, src += sp, dst += dp)
        {
            uint64_t v = src[0] | (uint64_t(src[1]) << 16) | (uint64_t(src[2]) << 32);
            v *= 257;
            std::memcpy(dst, &v, 6);
        }
        return;
    }
    for (int i = 0; i < n; ++i, src += sp, dst += dp)
        for (int c = 0; c < channels; ++c)
        {
            uint32_t v = ReadSample(src + c * sb, sb);
            if (sb == 1 && db == 2)
                v *= 257;
            else if (sb == 2 && db == 1)
                v >>= 8;
            WriteSample(dst + c * db, db, v);
        }
}

void GrayAlphaToArgb(const PixelFormat& S, const uint8_t* src, uint8_t* dst, const PixelFormat& D, int n)
{
    uint32_t sb = static_cast<uint32_t>(S.GetBitsPerChannel() / 8), db = D == 27 ? 2 : 1;
    int sp = S.GetBytesPerPixel();
    for (int i = 0; i < n; ++i, src += sp, dst += 4 * db)
    {
        uint32_t g = ReadSample(src, sb), a = ReadSample(src + sb, sb);
        if (sb == 2 && db == 1)
            g >>= 8, a >>= 8;
        else if (sb == 1 && db == 2)
            g *= 257, a *= 257;
        for (int c = 0; c < 3; ++c)
            WriteSample(dst + c * db, db, g);
        WriteSample(dst + 3 * db, db, a);
    }
}

bool IsNaiveRgbWord(uint32_t w)
{
    return w == kWordRgb8 || w == kWordBgr8 || w == kWordBgra8;
}

bool CmykToRgb(uint32_t sw, const uint8_t* src, uint8_t* dst, uint32_t dw, int n)
{
    uint32_t sb = CmsWordBytes(sw);
    if (sb != 1 && sb != 2) return false;
    bool e16 = CmsWordEndian16(sw);
    uint32_t sp = sb * (CmsWordChannels(sw) + CmsWordExtra(sw));
    uint32_t dp = dw == kWordBgra8 ? 4 : 3;
    bool hasExtra = CmsWordExtra(sw) > 0;
    for (int i = 0; i < n; ++i, src += sp, dst += dp)
    {
        int c = static_cast<int>(HighByte(src, sb, e16)), m = static_cast<int>(HighByte(src + sb, sb, e16));
        int y = static_cast<int>(HighByte(src + 2 * sb, sb, e16)),
            k = static_cast<int>(HighByte(src + 3 * sb, sb, e16));
        int r = 255 - c - k, g = 255 - m - k, b = 255 - y - k;
        r = r < 0 ? 0 : r;
        g = g < 0 ? 0 : g;
        b = b < 0 ? 0 : b;
        if (dw == kWordRgb8)
            dst[0] = static_cast<uint8_t>(r), dst[2] = static_cast<uint8_t>(b);
        else
            dst[0] = static_cast<uint8_t>(b), dst[2] = static_cast<uint8_t>(r);
        dst[1] = static_cast<uint8_t>(g);
        if (dw == kWordBgra8) dst[3] = static_cast<uint8_t>(hasExtra ? HighByte(src + 4 * sb, sb, e16) : 255);
    }
    return true;
}

bool RgbToCmyk(uint32_t sw, const uint8_t* src, uint8_t* dst, uint32_t dw, int n)
{
    uint32_t db = CmsWordBytes(dw);
    if (db != 1 && db != 2) return false;
    uint32_t sp = sw == kWordBgra8 ? 4 : 3;
    uint32_t dp = db * (CmsWordChannels(dw) + CmsWordExtra(dw));
    bool dExtra = CmsWordExtra(dw) > 0;
    for (int i = 0; i < n; ++i, src += sp, dst += dp)
    {
        uint32_t r = sw == kWordRgb8 ? src[0] : src[2];
        uint32_t b = sw == kWordRgb8 ? src[2] : src[0];
        uint32_t cmyk = Argb32ToCmyk32(0xff000000u | (r << 16) | (uint32_t(src[1]) << 8) | b);
        uint32_t scale = db == 2 ? 256 : 1;
        for (int c = 0; c < 4; ++c)
            WriteSample(dst + c * db, db, ((cmyk >> (8 * c)) & 0xff) * scale);
        if (dExtra) WriteSample(dst + 4 * db, db, (sw == kWordBgra8 ? src[3] : 255u) * scale);
    }
    return true;
}

void CopyExtraSamples(uint32_t sw, const uint8_t* src, uint8_t* dst, uint32_t dw, int n)
{
    uint32_t sb = CmsWordBytes(sw), db = CmsWordBytes(dw);
    uint32_t extra = CmsWordExtra(sw);
    uint32_t sp = sb * (CmsWordChannels(sw) + extra), dp = db * (CmsWordChannels(dw) + CmsWordExtra(dw));
    uint32_t so = ExtraOffset(sw) * sb, doff = ExtraOffset(dw) * db;
    bool isFloat = CmsWordFloat(sw);
    for (int i = 0; i < n; ++i, src += sp, dst += dp)
        for (uint32_t e = 0; e < extra; ++e)
        {
            uint32_t v;
            if (isFloat)
            {
                // Float alpha is scaled like the tone mapper does, so the slot is never left stale.
                float f;
                std::memcpy(&f, src + so + e * sb, 4);
                double s = static_cast<double>(f) * (db == 1 ? 255.4 : 65535.4);
                v = s <= 0 ? 0
                           : (s >= (db == 1 ? 255.0 : 65535.0) ? (db == 1 ? 255 : 65535)
                                                               : static_cast<uint32_t>(s));
            }
            else
            {
                v = ReadSample(src + so + e * sb, sb);
                if (sb == 2 && db == 1)
                    v >>= 8;
                else if (sb == 1 && db == 2)
                    v *= 257;
            }
            WriteSample(dst + doff + e * db, db, v);
        }
}

void FillExtraMax(uint32_t dw, uint8_t* dst, int n)
{
    uint32_t db = CmsWordBytes(dw), extra = CmsWordExtra(dw);
    uint32_t dp = db * (CmsWordChannels(dw) + extra), doff = ExtraOffset(dw) * db;
    for (int i = 0; i < n; ++i, dst += dp)
        for (uint32_t e = 0; e < extra; ++e)
        {
            uint8_t* p = dst + doff + e * db;
            if (CmsWordFloat(dw) && db == 4)
            {
                float one = 1.0f;
                std::memcpy(p, &one, 4);
            }
            else if (db == 1 || db == 2)
                WriteSample(p, db, db == 1 ? 255 : 65535);
        }
}

void ToneMapFloatRow(const uint8_t* src, uint8_t* dst, const PixelFormat& D, int n)
{
    double e = static_cast<double>(HdrExposure) + 2.4739299;
    e = e < -20 ? -20 : (e > 20 ? 20 : e);
    double scale = std::pow(2.0, e);
    int channels = D.GetChannelCount();
    bool swap = CmsWordDoSwap(D.cmsFormat);
    for (int i = 0; i < n; ++i, src += 16, dst += channels)
    {
        float px[4];
        std::memcpy(px, src, 16);
        for (int c = 0; c < 3; ++c)
        {
            double v = static_cast<double>(px[c]) * scale;
            v = v < 0 ? 0 : v;
            if (v > 1) v = std::log((v - 1) * 0.184874 + 1) / 0.184874 + 1;
            double b = std::pow(v, 0.4545) * 84.66;
            dst[c] = static_cast<uint8_t>(b <= 0 ? 0 : (b >= 255 ? 255 : b));
        }
        if (swap)
        {
            uint8_t t = dst[0];
            dst[0] = dst[2];
            dst[2] = t;
        }
        if (channels == 4)
        {
            double a = static_cast<double>(px[3]) * 255.4;
            dst[3] = static_cast<uint8_t>(a <= 0 ? 0 : (a >= 255 ? 255 : a));
        }
    }
}

void InvertSamples(const PixelFormat& D, uint8_t* dst, int n)
{
    uint32_t db = CmsWordBytes(D.cmsFormat);
    uint64_t samples = static_cast<uint64_t>(n) * static_cast<uint64_t>(D.GetChannelCount());
    if (db == 1)
        for (uint64_t i = 0; i < samples; ++i)
            dst[i] = static_cast<uint8_t>(~dst[i]);
    else if (db == 2)
        for (uint64_t i = 0; i < samples; ++i)
        {
            uint16_t v;
            std::memcpy(&v, dst + 2 * i, 2);
            v = static_cast<uint16_t>(~v);
            std::memcpy(dst + 2 * i, &v, 2);
        }
}

// Words that differ at most in sample size and the inversion flavour.
bool SampleResize(uint32_t sw, const uint8_t* src, uint8_t* dst, uint32_t dw, int n)
{
    uint32_t sb = CmsWordBytes(sw), db = CmsWordBytes(dw);
    if ((sb != 1 && sb != 2) || (db != 1 && db != 2) || CmsWordFloat(sw)) return false;
    uint32_t mask = CmsWordFlavor(sw) != CmsWordFlavor(dw) ? 0xffffffffu : 0;
    bool e16 = CmsWordEndian16(sw);
    uint64_t samples = static_cast<uint64_t>(n) * (CmsWordChannels(sw) + CmsWordExtra(sw));
    if (mask == 0 && sb == 1 && db == 2)
    {
        WidenSamples(src, dst, samples);
        return true;
    }
    if (mask == 0 && sb == 2 && db == 1)
    {
        NarrowSamples(src, dst, samples, e16);
        return true;
    }
    for (uint64_t i = 0; i < samples; ++i, src += sb, dst += db)
    {
        if (db == 2)
        {
            uint32_t v = sb == 2 ? (ReadSample(src, 2) ^ mask) & 0xffff : ((src[0] ^ mask) & 0xff) * 257;
            WriteSample(dst, 2, v);
        }
        else
            *dst = static_cast<uint8_t>((HighByte(src, sb, e16) ^ mask) & 0xff);
    }
    return true;
}

// Where red, green and blue sit in a pixel of an RGB word whose samples the colour library,
// without profiles, only unpacks to 16 bits and packs again: 8- or 16-bit integers in native
// byte order, interleaved, three colours and at most one extra sample, nothing premultiplied.
struct RgbOrder
{
    uint32_t bytes = 0;
    uint32_t pixel = 0;      // samples per pixel
    uint32_t colour[3] = {}; // sample index of red, green and blue
    uint32_t extra = 0;      // sample index of the extra sample, when pixel is 4
};

bool RgbOrderOf(uint32_t w, RgbOrder& order)
{
    // Sample size, channels, extra samples, the two swap bits and the colour space.
    constexpr uint32_t kPlainBits = 0x7u | 0x78u | 0x380u | 0x400u | 0x4000u | 0x1f0000u;
    if ((w & ~kPlainBits) != 0 || CmsWordColourSpace(w) != 4 || CmsWordChannels(w) != 3) return false;
    const uint32_t bytes = CmsWordBytes(w), extra = CmsWordExtra(w);
    if ((bytes != 1 && bytes != 2) || extra > 1) return false;
    // Without an extra sample the swap-first bit rotates the colours themselves; no format of
    // this system is laid out like that, so those words stay with the library.
    if (extra == 0 && CmsWordSwapFirst(w)) return false;
    const uint32_t first = ColourOffset(w);
    for (uint32_t i = 0; i < 3; ++i)
        order.colour[CmsWordDoSwap(w) ? 2 - i : i] = first + i;
    order.extra = ExtraOffset(w);
    order.bytes = bytes;
    order.pixel = 3 + extra;
    return true;
}

// One colour sample through the library's 16-bit intermediate: widening repeats the byte,
// narrowing rounds to the nearest 8-bit step (a multiple of 257) the way its packers do.
template <typename S, typename D> inline D RescaleColour(S v)
{
    if constexpr (sizeof(S) == sizeof(D))
        return v;
    else if constexpr (sizeof(S) == 1)
        return static_cast<D>(v * 257u);
    else
        return static_cast<D>((v * 65281u + 8388608u) >> 24);
}

// The extra sample as CopyExtraSamples carries it over: narrowing keeps the high byte.
template <typename S, typename D> inline D RescaleExtra(S v)
{
    if constexpr (sizeof(S) == sizeof(D))
        return v;
    else if constexpr (sizeof(S) == 1)
        return static_cast<D>(v * 257u);
    else
        return static_cast<D>(v >> 8);
}

enum class ExtraSample
{
    Leave,
    Copy,
    Fill,
};

template <typename S> inline S LoadSample(const uint8_t* pixel, uint32_t index)
{
    S v;
    std::memcpy(&v, pixel + index * sizeof(S), sizeof(S));
    return v;
}

template <typename D> inline void StoreSample(uint8_t* pixel, uint32_t index, D v)
{
    std::memcpy(pixel + index * sizeof(D), &v, sizeof(D));
}

template <typename S, typename D, uint32_t SP, uint32_t DP, ExtraSample X>
void PermuteRgbRow(const uint8_t* src, uint8_t* dst, const RgbOrder& from, const RgbOrder& to, int n)
{
    const uint32_t s0 = from.colour[0], s1 = from.colour[1], s2 = from.colour[2], se = from.extra;
    const uint32_t d0 = to.colour[0], d1 = to.colour[1], d2 = to.colour[2], de = to.extra;
    for (int i = 0; i < n; ++i, src += SP * sizeof(S), dst += DP * sizeof(D))
    {
        const D r = RescaleColour<S, D>(LoadSample<S>(src, s0));
        const D g = RescaleColour<S, D>(LoadSample<S>(src, s1));
        const D b = RescaleColour<S, D>(LoadSample<S>(src, s2));
        StoreSample<D>(dst, d0, r);
        StoreSample<D>(dst, d1, g);
        StoreSample<D>(dst, d2, b);
        if constexpr (X == ExtraSample::Copy)
            StoreSample<D>(dst, de, RescaleExtra<S, D>(LoadSample<S>(src, se)));
        else if constexpr (X == ExtraSample::Fill)
            StoreSample<D>(dst, de, static_cast<D>(sizeof(D) == 1 ? 0xff : 0xffff));
    }
}

template <typename S, typename D>
void PermuteRgbRowSized(const uint8_t* src, uint8_t* dst, const RgbOrder& from, const RgbOrder& to, bool keep,
                        int n)
{
    using X = ExtraSample;
    if (from.pixel == 3 && to.pixel == 3)
        PermuteRgbRow<S, D, 3, 3, X::Leave>(src, dst, from, to, n);
    else if (from.pixel == 4 && to.pixel == 3)
        PermuteRgbRow<S, D, 4, 3, X::Leave>(src, dst, from, to, n);
    else if (from.pixel == 4)
        PermuteRgbRow<S, D, 4, 4, X::Copy>(src, dst, from, to, n);
    else if (keep)
        PermuteRgbRow<S, D, 3, 4, X::Leave>(src, dst, from, to, n);
    else
        PermuteRgbRow<S, D, 3, 4, X::Fill>(src, dst, from, to, n);
}

// RGB words that differ in channel order, extra sample or depth. Without a profile the library
// would only move samples between slots, through the lock every row; the result here is the
// same byte for byte, the extra sample included: carried over as TransformRowLocked carries
// it, set opaque where the source has none, or left alone when the caller keeps it.
bool PermuteRgbWords(uint32_t sw, const uint8_t* src, uint8_t* dst, uint32_t dw, bool keep, int n)
{
    RgbOrder from, to;
    if (!RgbOrderOf(sw, from) || !RgbOrderOf(dw, to)) return false;
    if ((sw == kWordBgr8 && dw == kWordRgb8) || (sw == kWordRgb8 && dw == kWordBgr8))
    {
        // Every decoded JPEG row takes this one; fixed offsets let the compiler keep it tight.
        for (int i = 0; i < n; ++i, src += 3, dst += 3)
        {
            const uint8_t a = src[0], b = src[1], c = src[2];
            dst[0] = c;
            dst[1] = b;
            dst[2] = a;
        }
        return true;
    }
    if (from.bytes == 1)
        to.bytes == 1 ? PermuteRgbRowSized<uint8_t, uint8_t>(src, dst, from, to, keep, n)
                      : PermuteRgbRowSized<uint8_t, uint16_t>(src, dst, from, to, keep, n);
    else
        to.bytes == 1 ? PermuteRgbRowSized<uint16_t, uint8_t>(src, dst, from, to, keep, n)
                      : PermuteRgbRowSized<uint16_t, uint16_t>(src, dst, from, to, keep, n);
    return true;
}

enum class RowResult
{
    Done,
    Failed,
    NeedsLibrary,
};

RowResult Finished(bool ok)
{
    return ok ? RowResult::Done : RowResult::Failed;
}

// Pairs where one side is a table format. No profile applies to them and nothing here reads the
// colour library's state (the blitter works on the pixels alone), so no lock is needed.
bool ConvertTableRow(const PixelFormat& S, const uint8_t* src, uint8_t* dst, const PixelFormat& D, int n,
                     bool blitFallback)
{
    int sbits = S.GetBitsPerChannel(), dbits = D.GetBitsPerChannel();
    if (IsTableDepth(sbits) && IsTableDepth(dbits) && S.GetColourModel(true) == D.GetColourModel(true))
    {
        CopyChannels(S, src, dst, D, n);
        return true;
    }
    if (S.GetColourModel(true) == ColourModelGrayAlpha && (D == 22 || D == 27) && IsTableDepth(sbits))
    {
        GrayAlphaToArgb(S, src, dst, D, n);
        return true;
    }
    if (!blitFallback) return false;
    ZelImage sourceRow(const_cast<uint8_t*>(src), n, 1, S);
    ZelImage destRow(dst, n, 1, D);
    sourceRow.BlitTo(destRow, 0, 0, 0);
    return true;
}

// Word-format pairs converted by hand when no profile is in use; lock-free like the table paths.
RowResult ConvertWordRowWithoutProfile(const PixelFormat& S, const uint8_t* src, uint8_t* dst,
                                       const PixelFormat& D, bool keep, int n)
{
    if (S == D)
    {
        ZelMemcpy(dst, src, (static_cast<uint64_t>(n) * S.GetBitsPerPixel() + 7) / 8);
        return RowResult::Done;
    }
    uint32_t sw = S.cmsFormat, dw = D.cmsFormat;
    if (((sw ^ dw) & ~(7u | 0x2000u)) == 0 && SampleResize(sw, src, dst, dw, n)) return RowResult::Done;
    if (PermuteRgbWords(sw, src, dst, dw, keep, n)) return RowResult::Done;
    bool sCmyk = S.GetColourModel(true) == ColourModelCmyk && CmsWordChannels(sw) == 4;
    bool dCmyk = D.GetColourModel(true) == ColourModelCmyk && CmsWordChannels(dw) == 4;
    if (sCmyk && IsNaiveRgbWord(dw)) return Finished(CmykToRgb(sw, src, dst, dw, n));
    if (dCmyk && IsNaiveRgbWord(sw)) return Finished(RgbToCmyk(sw, src, dst, dw, n));
    return RowResult::NeedsLibrary;
}

// Word-format pairs that need the colour library; everything it uses is shared state.
bool TransformRowLocked(const PixelFormat& S, const uint8_t* src, uint8_t* dst, const PixelFormat& D,
                        bool keep, int n, cmsHPROFILE profile)
{
    uint32_t sw = S.cmsFormat, dw = D.cmsFormat;
    EnsureContext();
    if (!lcmsContext) return false;
    cmsHPROFILE input = profile;
    if (CmsWordColourSpace(sw) == 10 && CmsWordColourSpace(dw) == 4)
    {
        if (!labProfile) labProfile = cmsCreateLab2ProfileTHR(lcmsContext, nullptr);
        input = labProfile;
    }
    const uint64_t serial = input && input == sourceProfile ? sourceProfileSerial : 0;
    if (!cachedTransform || cachedFrom != sw || cachedTo != dw || cachedProfile != input || cachedSerial != serial)
    {
        DropTransform();
        cmsHPROFILE output = nullptr;
        if (input)
        {
            if (!srgbProfile) srgbProfile = cmsCreate_sRGBProfileTHR(lcmsContext);
            output = srgbProfile;
            if (!output) return false;
        }
        // Integer samples wider than 16 bits are read as 16-bit ones; float samples keep
        // their own size, which the library reads directly.
        uint32_t inWord = sw;
        if (!CmsWordFloat(sw) && CmsWordBytes(sw) > 2) inWord = (sw & ~7u) | 2;
        uint32_t flags = input ? 0x440 : 0x640;
        cmsHTRANSFORM t = cmsCreateTransformTHR(lcmsContext, input, inWord, output, dw, 0, flags);
        if (!t) return false;
        cachedTransform = t;
        cachedFrom = sw;
        cachedTo = dw;
        cachedProfile = input;
        cachedSerial = serial;
    }
    cmsDoTransform(cachedTransform, src, dst, static_cast<cmsUInt32Number>(n));

    uint32_t eS = CmsWordExtra(sw), eD = CmsWordExtra(dw);
    uint32_t sb = CmsWordBytes(sw), db = CmsWordBytes(dw);
    if (eS > 0 || keep)
    {
        bool copied = false;
        if (eD > 0 && eS == eD && (db == 1 || db == 2) && (sb == 1 || sb == 2 || sw == kWordRgbaFloat))
        {
            CopyExtraSamples(sw, src, dst, dw, n);
            copied = true;
        }
        if (!copied && !keep && eD > 0) FillExtraMax(dw, dst, n);
        ColourModel dm = D.GetColourModel(false);
        if (sw == kWordRgbaFloat && HdrExposure > -50 &&
            (dm == ColourModelRgb || dm == ColourModelBgr || dm == ColourModelRgbAlpha) && db == 1 &&
            (D.GetChannelCount() == 3 || D.GetChannelCount() == 4))
            ToneMapFloatRow(src, dst, D, n);
        if (!input && S.GetColourModel(true) == ColourModelCmyk && CmsWordFlavor(sw))
            InvertSamples(D, dst, n);
    }
    else if (eD > 0)
        FillExtraMax(dw, dst, n);
    return true;
}

} // namespace

bool ConvertPixelRow(const PixelFormat& from, const void* src, void* dst, const PixelFormat& to,
                     bool keepDestAlpha, int count, bool blitFallback, bool useSourceProfile)
{
    if (count <= 0) return true;
    if (!src || !dst) return false;
    const uint8_t* s = static_cast<const uint8_t*>(src);
    uint8_t* d = static_cast<uint8_t*>(dst);
    // Table formats carry no colour-space description, so no profile applies to them.
    if (!from.IsWordFormat() || !to.IsWordFormat())
    {
        if (from == to)
        {
            ZelMemcpy(dst, src, (static_cast<uint64_t>(count) * from.GetBitsPerPixel() + 7) / 8);
            return true;
        }
        return ConvertTableRow(from, s, d, to, count, blitFallback);
    }
    // A profile opened after this check is one the row did not see yet, just as if it had been
    // opened right after the row was converted.
    bool triedWithoutProfile = false;
    if (!useSourceProfile || !sourceProfileOpen.load(std::memory_order_acquire))
    {
        RowResult r = ConvertWordRowWithoutProfile(from, s, d, to, keepDestAlpha, count);
        if (r != RowResult::NeedsLibrary) return r == RowResult::Done;
        triedWithoutProfile = true;
    }
    ZelLockGuard guard(globalLcmsLock, __LINE__, __FILE__);
    cmsHPROFILE profile = useSourceProfile ? sourceProfile : nullptr;
    // The profile may have been closed while this thread waited for the lock.
    if (!profile && !triedWithoutProfile)
    {
        RowResult r = ConvertWordRowWithoutProfile(from, s, d, to, keepDestAlpha, count);
        if (r != RowResult::NeedsLibrary) return r == RowResult::Done;
    }
    return TransformRowLocked(from, s, d, to, keepDestAlpha, count, profile);
}

bool ConvertPixelRowThroughLibrary(const PixelFormat& from, const void* src, void* dst, const PixelFormat& to,
                                   bool keepDestAlpha, int count)
{
    if (count <= 0) return true;
    if (!src || !dst || !from.IsWordFormat() || !to.IsWordFormat()) return false;
    ZelLockGuard guard(globalLcmsLock, __LINE__, __FILE__);
    return TransformRowLocked(from, static_cast<const uint8_t*>(src), static_cast<uint8_t*>(dst), to,
                              keepDestAlpha, count, nullptr);
}

bool ConvertPixelRowPaletted(const void* src, void* dst, const PixelFormat& from, const PixelFormat& to,
                             bool keepDestAlpha, bool useSourceProfile, int count, const Argb32* palette)
{
    if (!palette) return ConvertPixelRow(from, src, dst, to, keepDestAlpha, count, true, useSourceProfile);
    if (count <= 0) return true;
    Argb32* row = static_cast<Argb32*>(ZelMalloc(static_cast<uint64_t>(count) * sizeof(Argb32)));
    if (!row) return false;
    const uint8_t* s = static_cast<const uint8_t*>(src);
    if (from == 5)
    {
        for (int i = 0; i < count; ++i)
            row[i] = palette[s[i]];
    }
    else
    {
        int bits = from.GetBitsPerPixel();
        if (bits != 1 && bits != 2 && bits != 4) bits = 8;
        uint32_t mask = (1u << bits) - 1;
        int pos = 0;
        uint32_t byte = 0;
        for (int i = 0; i < count; ++i)
        {
            if (pos == 0) byte = *s++;
            row[i] = palette[(byte >> pos) & mask];
            pos = (pos + bits) & 7;
        }
    }
    bool ok = ConvertPixelRow(PixelFormat(kPixelArgb32), row, dst, to, true, count, true, useSourceProfile);
    ZelFree(row);
    return ok;
}

void InitColourManagement()
{
    ZelLockGuard guard(globalLcmsLock, __LINE__, __FILE__);
    EnsureContext();
}

bool SetSourceIccProfile(const void* bytes, uint32_t length)
{
    uint32_t hash = (bytes && length) ? HashData(bytes, length) : 0;
    // Rows may be converting on other threads; the profile and the cache change under the lock.
    ZelLockGuard guard(globalLcmsLock, __LINE__, __FILE__);
    if (hash == sourceProfileHash) return false;
    sourceProfileHash = hash;
    DropTransform();
    if (sourceProfile) cmsCloseProfile(sourceProfile);
    sourceProfile = nullptr;
    if (hash != 0)
    {
        EnsureContext();
        if (lcmsContext) sourceProfile = cmsOpenProfileFromMemTHR(lcmsContext, bytes, length);
        ++sourceProfileSerial;
    }
    sourceProfileOpen.store(sourceProfile != nullptr, std::memory_order_release);
    return true;
}

void* GetSourceIccProfile()
{
    ZelLockGuard guard(globalLcmsLock, __LINE__, __FILE__);
    return sourceProfile;
}

void LcmsCleanup()
{
    DropTransform();
    if (sourceProfile) cmsCloseProfile(sourceProfile);
    if (labProfile) cmsCloseProfile(labProfile);
    if (srgbProfile) cmsCloseProfile(srgbProfile);
    sourceProfile = labProfile = srgbProfile = nullptr;
    sourceProfileOpen.store(false, std::memory_order_release);
    sourceProfileHash = 0;
    if (lcmsContext) cmsDeleteContext(lcmsContext);
    lcmsContext = nullptr;
}

void InitPixelFormatStatics()
{
    static bool done = false;
    if (done) return;
    done = true;
    std::atexit(LcmsCleanup);
}

namespace
{
struct StaticSetUp
{
    StaticSetUp() { InitPixelFormatStatics(); }
} staticSetUp;
} // namespace

void NarrowSamplesToHighBytes(const uint8_t* src, uint8_t* dst, uint64_t samples, bool bigEndian)
{
    NarrowSamples(src, dst, samples, bigEndian);
}
