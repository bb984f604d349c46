// Area-averaged reduction of ZelImages: every destination pixel is the mean of the source area
// it covers. Offsets are 64-bit so that strong reductions of large images stay exact.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "zel/imagedrawshared.h"
#include "zel/zelimage.h"

using namespace zeldraw;

namespace
{

// One tap of an averaging span: a source column or row, already clamped into the image, and
// how much of it the span covers in 1/1024 pixel.
struct AreaTap
{
    int64_t pos;
    uint32_t overlap;
};

// Appends the taps of the span [x, x + w) (1/1024 pixel) over positions 0 to size - 1.
inline void AppendTaps(std::vector<AreaTap>& taps, int64_t x, int64_t w, int64_t size)
{
    if (w <= 0) return;
    int64_t p0 = FloorDiv(x, 1024), p1 = FloorDiv(x + w - 1, 1024);
    for (int64_t p = p0; p <= p1; ++p)
    {
        int64_t ov = Min64((p + 1) * 1024, x + w) - Max64(p * 1024, x);
        taps.push_back({p < 0 ? 0 : (p >= size ? size - 1 : p), static_cast<uint32_t>(ov)});
    }
}

// Beyond this many column taps the reduction falls back to averaging pixel by pixel, which
// needs no memory for them.
constexpr uint64_t kMaxAreaTaps = uint64_t(1) << 22;

// floor(n / d) for a fixed d by one multiplication; exact while n and d are below 2^32, since
// the reciprocal's error then stays below 1 / d.
struct Divider
{
    uint64_t d = 0, m = 0;

    void Set(uint64_t divisor)
    {
        d = divisor;
        m = divisor > 1 ? UINT64_MAX / divisor + 1 : 0;
    }
    uint64_t operator()(uint64_t n) const
    {
        if (d == 1) return n;
        return static_cast<uint64_t>((static_cast<unsigned __int128>(n) * m) >> 64);
    }
};

// Exact 2 x 2 halving, inside the source, of a format whose N units (bytes or 16-bit words) per
// pixel are its channels, drawn plainly into the same format: every unit becomes the truncated
// mean of its four. This is what the area average comes to there: each destination pixel
// covers four whole pixels at 1024 each, a weight of 4096, and the channels pass unchanged
// through the colour conversions on both sides.
template <int N, int UnitBytes>
void HalveUnits(const ZelImage& S, ZelImage& D, int64_t sx, int64_t sy, int64_t vw, int64_t vh, int64_t dx,
                int64_t dy)
{
    constexpr int64_t P = N * UnitBytes;
    for (int64_t i = 0; i < vh; ++i)
    {
        const uint8_t* r0 = S.Row(sy + 2 * i) + P * sx;
        const uint8_t* r1 = r0 + S.stride;
        uint8_t* q = D.Row(dy + i) + P * dx;
        for (int64_t j = 0; j < vw; ++j, r0 += 2 * P, r1 += 2 * P, q += P)
            for (int k = 0; k < N; ++k)
            {
                const int64_t o = UnitBytes * k;
                uint32_t sum =
                    static_cast<uint32_t>(LoadLE(r0 + o, UnitBytes) + LoadLE(r0 + P + o, UnitBytes) +
                                          LoadLE(r1 + o, UnitBytes) + LoadLE(r1 + P + o, UnitBytes));
                StoreLE(q + o, sum >> 2, UnitBytes);
            }
    }
}

// Area reduction laid out once per call: the column spans become a table of taps, every source
// row needed is decoded once into four lanes per pixel and summed along the columns, and each
// destination row combines the row sums of its rows. The integer steps are those of
// AreaAverageArgb32 and AreaAverageArgb64 (overlap weights, per-row truncation, total weight,
// clamping), only shared between neighbouring destination pixels.
class AreaReducer
{
public:
    AreaReducer(const ZelImage& S, ZelImage& D, bool wide) : S(S), D(D), wide(wide) {}

    // Returns false, drawing nothing, when the column table would be too large.
    bool Run(const FloatRect& rect, int64_t w, int64_t h, int64_t i0, int64_t j0, int64_t vw, int64_t vh,
             int64_t dx, int64_t dy, uint32_t flags)
    {
        double fh = static_cast<double>(rect.height), fw = static_cast<double>(rect.width);
        int64_t baseY = static_cast<int64_t>(1024.0 * rect.y),
                baseX = static_cast<int64_t>(static_cast<double>(rect.x) * 1024.0);
        std::vector<int64_t> colX(static_cast<size_t>(vw));
        colW.resize(static_cast<size_t>(vw));
        uint64_t count = 0, maxW = 0;
        for (int64_t j = 0; j < vw; ++j)
        {
            int64_t jj = j0 + j;
            int64_t l0 = static_cast<int64_t>(static_cast<double>(jj * 1024) * fw / w);
            int64_t l1 = static_cast<int64_t>(static_cast<double>(jj * 1024 + 1024) * fw / w);
            colX[j] = baseX + l0;
            // An empty span averages to 0 and weighs nothing.
            colW[j] = l1 > l0 ? static_cast<uint64_t>(l1 - l0) : 0;
            if (colW[j] == 0) continue;
            count +=
                static_cast<uint64_t>(FloorDiv(colX[j] + colW[j] - 1, 1024) - FloorDiv(colX[j], 1024) + 1);
            maxW = colW[j] > maxW ? colW[j] : maxW;
            if (count > kMaxAreaTaps) return false;
        }
        taps.reserve(count);
        first.resize(static_cast<size_t>(vw) + 1);
        for (int64_t j = 0; j < vw; ++j)
        {
            first[j] = taps.size();
            if (colW[j] > 0) AppendTaps(taps, colX[j], static_cast<int64_t>(colW[j]), S.width);
        }
        first[vw] = taps.size();
        for (const AreaTap& t : taps)
        {
            cmin = t.pos < cmin ? t.pos : cmin;
            cmax = t.pos > cmax ? t.pos : cmax;
        }
        if (!taps.empty()) lanes.resize(2 * static_cast<size_t>(cmax - cmin + 1));
        limit = wide ? 65535 : 255;
        // A span's lane sum is at most limit x its width.
        if (maxW <= UINT32_MAX / limit)
            RunRows<uint32_t>(h, i0, vw, vh, dx, dy, flags, fh, baseY);
        else
            RunRows<uint64_t>(h, i0, vw, vh, dx, dy, flags, fh, baseY);
        return true;
    }

private:
    template <typename Sum> struct CachedRow
    {
        int64_t pos = -1;
        uint64_t stamp = 0;
        std::vector<Sum> sums;
    };

    template <typename Sum>
    void RunRows(int64_t h, int64_t i0, int64_t vw, int64_t vh, int64_t dx, int64_t dy, uint32_t flags,
                 double fh, int64_t baseY)
    {
        CachedRow<Sum> cache[2];
        for (auto& c : cache)
            c.sums.assign(4 * static_cast<size_t>(vw), 0);
        std::vector<uint64_t> tot(4 * static_cast<size_t>(vw)), weight(static_cast<size_t>(vw));
        std::vector<AreaTap> rowTaps;
        uint64_t clock = 0;
        for (int64_t i = 0; i < vh; ++i)
        {
            int64_t ii = i0 + i;
            int64_t t0 = static_cast<int64_t>(static_cast<double>(ii * 1024) * fh / h);
            int64_t t1 = static_cast<int64_t>(static_cast<double>(ii * 1024 + 1024) * fh / h);
            rowTaps.clear();
            AppendTaps(rowTaps, baseY + t0, t1 - t0, S.height);
            std::fill(tot.begin(), tot.end(), 0);
            std::fill(weight.begin(), weight.end(), 0);
            for (const AreaTap& r : rowTaps)
            {
                // The two most recent rows are kept: neighbouring destination rows share their
                // edge rows, and enlarging vertically repeats whole rows.
                CachedRow<Sum>* slot = &cache[0];
                ++clock;
                bool hit = false;
                for (auto& c : cache)
                {
                    if (c.pos == r.pos)
                    {
                        slot = &c;
                        hit = true;
                        break;
                    }
                    if (c.stamp < slot->stamp) slot = &c;
                }
                slot->stamp = clock;
                if (!hit)
                {
                    slot->pos = r.pos;
                    SumRow(r.pos, slot->sums.data());
                }
                const Sum* rs = slot->sums.data();
                uint64_t ov = r.overlap;
                for (size_t k = 0; k < tot.size(); ++k)
                    tot[k] += (static_cast<uint64_t>(rs[k]) * ov) / 1024;
                for (int64_t j = 0; j < vw; ++j)
                    weight[j] += (colW[j] * ov) / 1024;
            }
            Emit(tot.data(), weight.data(), vw, dx, dy + i, flags);
        }
    }

    // Weighted lane sums of every column span over source row y.
    template <typename Sum> void SumRow(int64_t y, Sum* out)
    {
        if (taps.empty()) return;
        DecodeRow(y);
        SumSpans(taps.data(), first.data(), first.size() - 1, lanes.data() - 2 * cmin, out);
    }

    // Kept out of line: inlined into the row loop its counters spill to the stack.
    template <typename Sum>
    [[gnu::noinline]] static void SumSpans(const AreaTap* t, const size_t* first, size_t nCols,
                                           const uint64_t* base, Sum* out)
    {
        const AreaTap* start = t;
        for (size_t j = 0; j < nCols; ++j)
        {
            const AreaTap* e = start + first[j + 1];
            if constexpr (sizeof(Sum) == 4)
            {
                // Two lanes per 64-bit word: a span's lane sum fits 32 bits here, so no carry
                // crosses into the upper lane.
                uint64_t s01 = 0, s23 = 0;
                for (; t < e; ++t)
                {
                    const uint64_t* c = base + 2 * t->pos;
                    uint64_t ov = t->overlap;
                    s01 += ov * c[0];
                    s23 += ov * c[1];
                }
                out[4 * j] = static_cast<Sum>(s01);
                out[4 * j + 1] = static_cast<Sum>(s01 >> 32);
                out[4 * j + 2] = static_cast<Sum>(s23);
                out[4 * j + 3] = static_cast<Sum>(s23 >> 32);
            }
            else
            {
                Sum s0 = 0, s1 = 0, s2 = 0, s3 = 0;
                for (; t < e; ++t)
                {
                    const uint64_t* c = base + 2 * t->pos;
                    Sum ov = t->overlap;
                    s0 += ov * (c[0] & 0xffffffffu);
                    s1 += ov * (c[0] >> 32);
                    s2 += ov * (c[1] & 0xffffffffu);
                    s3 += ov * (c[1] >> 32);
                }
                out[4 * j] = s0;
                out[4 * j + 1] = s1;
                out[4 * j + 2] = s2;
                out[4 * j + 3] = s3;
            }
        }
    }

    template <typename F> void DecodeWith(F lanesOf)
    {
        uint64_t* q = lanes.data();
        for (int64_t p = cmin; p <= cmax; ++p, q += 2)
        {
            uint16_t c[4];
            lanesOf(p, c);
            q[0] = c[0] | (static_cast<uint64_t>(c[1]) << 32);
            q[1] = c[2] | (static_cast<uint64_t>(c[3]) << 32);
        }
    }

    // Pixels of n bytes whose lanes 0 to 3 are bytes L0 to L3; L3 < 0 gives an opaque 255.
    template <int L0, int L1, int L2, int L3> void DecodeBytes(const uint8_t* row, int n)
    {
        DecodeWith(
            [&](int64_t p, uint16_t* q)
            {
                const uint8_t* s = row + n * p;
                q[0] = s[L0];
                q[1] = s[L1];
                q[2] = s[L2];
                if constexpr (L3 < 0)
                    q[3] = 255;
                else
                    q[3] = s[L3];
            });
    }

    // Source pixels cmin to cmax of row y as four lanes: the bytes of their Argb32 colours for
    // 8-bit channels, the 16-bit lanes of their raw values otherwise.
    void DecodeRow(int64_t y)
    {
        const uint8_t* row = S.Row(y);
        int bpp = S.format.GetBitsPerPixel();
        if (wide)
        {
            auto fromRaw = [](uint64_t v, uint16_t* q)
            {
                for (int k = 0; k < 4; ++k)
                    q[k] = static_cast<uint16_t>(v >> (16 * k));
            };
            switch (bpp)
            {
            case 16:
                DecodeWith([&](int64_t p, uint16_t* q) { fromRaw(LoadLE(row + 2 * p, 2), q); });
                return;
            case 32:
                DecodeWith([&](int64_t p, uint16_t* q) { fromRaw(LoadLE(row + 4 * p, 4), q); });
                return;
            case 48:
                // Two loads: six bytes copied into a word would stall on store forwarding.
                DecodeWith([&](int64_t p, uint16_t* q)
                           { fromRaw(LoadLE(row + 6 * p, 4) | (LoadLE(row + 6 * p + 4, 2) << 32), q); });
                return;
            case 64:
                DecodeWith([&](int64_t p, uint16_t* q) { fromRaw(LoadLE(row + 8 * p, 8), q); });
                return;
            default:
                DecodeWith([&](int64_t p, uint16_t* q) { fromRaw(S.GetPixelRaw64(p, y), q); });
                return;
            }
        }
        auto fromArgb = [](Argb32 c, uint16_t* q)
        {
            for (int k = 0; k < 4; ++k)
                q[k] = static_cast<uint16_t>(B(c, k));
        };
        const PixelFormat& f = S.format;
        // The common byte layouts are unpacked in place; the rest go through PixelToArgb32.
        if (f == kPixelRgb24 || f == kPixelRgb32)
            DecodeBytes<0, 1, 2, -1>(row, bpp / 8);
        else if (f == kPixelBgr24)
            DecodeBytes<2, 1, 0, -1>(row, 3);
        else if (f == kPixelArgb32)
            DecodeBytes<0, 1, 2, 3>(row, 4);
        else if (f == kPixelGray8)
            DecodeWith(
                [&](int64_t p, uint16_t* q)
                {
                    q[0] = q[1] = q[2] = row[p];
                    q[3] = 255;
                });
        else if (bpp == 8)
            DecodeWith([&](int64_t p, uint16_t* q) { fromArgb(PixelToArgb32(row[p], f), q); });
        else if (bpp == 16)
            DecodeWith([&](int64_t p, uint16_t* q)
                       { fromArgb(PixelToArgb32(static_cast<uint32_t>(LoadLE(row + 2 * p, 2)), f), q); });
        else if (bpp == 24)
            DecodeWith(
                [&](int64_t p, uint16_t* q) {
                    fromArgb(PixelToArgb32(row[3 * p] | (row[3 * p + 1] << 8) | (row[3 * p + 2] << 16), f),
                             q);
                });
        else if (bpp == 32)
            DecodeWith([&](int64_t p, uint16_t* q)
                       { fromArgb(PixelToArgb32(static_cast<uint32_t>(LoadLE(row + 4 * p, 4)), f), q); });
        else
            DecodeWith([&](int64_t p, uint16_t* q) { fromArgb(S.GetPixelArgb32(p, y), q); });
    }

    // Divides the sums of one destination row by their weights and draws the averages.
    void Emit(const uint64_t* tot, const uint64_t* weight, int64_t vw, int64_t dx, int64_t y, uint32_t flags)
    {
        bool plain = (flags & DrawBlendingBits) == 0;
        int dbpp = D.format.GetBitsPerPixel();
        int dn = dbpp / 8;
        bool direct = plain && !wide && (dbpp == 8 || dbpp == 16 || dbpp == 24 || dbpp == 32);
        // 16-bit gray, 48-bit BGR and RGB and 64-bit ARGB come back unchanged from type 27, so
        // a plain draw into the same format stores the averaged lanes as they are.
        bool lanesKept = plain && wide && D.format == S.format &&
                         (S.format == kPixelGray16 || S.format == kPixelBgr48 || S.format == kPixelRgb48 ||
                          S.format == kPixelArgb64);
        uint8_t* drow = D.Row(y);
        // Weights repeat along a row (spans have one or two widths), so their reciprocals are kept.
        Divider div[4];
        int next = 0;
        for (int64_t j = 0; j < vw; ++j)
        {
            uint64_t wt = weight[j] == 0 ? 1 : weight[j];
            const uint64_t* t = tot + 4 * j;
            uint64_t v[4];
            if (((t[0] | t[1] | t[2] | t[3] | wt) >> 32) == 0)
            {
                const Divider* dv = nullptr;
                for (const Divider& c : div)
                    if (c.d == wt) dv = &c;
                if (!dv)
                {
                    div[next].Set(wt);
                    dv = &div[next];
                    next = (next + 1) & 3;
                }
                for (int k = 0; k < 4; ++k)
                    v[k] = (*dv)(t[k]);
            }
            else
                for (int k = 0; k < 4; ++k)
                    v[k] = t[k] / wt;
            for (int k = 0; k < 4; ++k)
                v[k] = v[k] > limit ? limit : v[k];
            int64_t x = dx + j;
            if (!wide)
            {
                Argb32 c = static_cast<Argb32>(v[0] | (v[1] << 8) | (v[2] << 16) | (v[3] << 24));
                if (direct)
                    StoreRaw(drow + dn * x, Argb32ToPixel(c, D.format), dn);
                else
                    D.BlendPixelArgb32(x, y, c, flags);
                continue;
            }
            uint64_t avg = v[0] | (v[1] << 16) | (v[2] << 32) | (v[3] << 48);
            if (lanesKept)
            {
                StoreRaw(drow + dn * x, avg, dn);
                continue;
            }
            Argb64 c = ConvertPixel(avg, S.format, PixelFormat(kPixelArgb64));
            if (plain)
                D.PutPixelArgb64(x, y, c);
            else
                D.BlendPixelArgb64(x, y, c, flags);
        }
    }

    static void StoreRaw(uint8_t* q, uint64_t v, int n)
    {
        switch (n)
        {
        case 1:
            *q = static_cast<uint8_t>(v);
            break;
        case 2:
            StoreLE(q, v, 2);
            break;
        case 3:
            StoreLE(q, v, 3);
            break;
        case 4:
            StoreLE(q, v, 4);
            break;
        case 6:
            StoreLE(q, v, 6);
            break;
        default:
            StoreLE(q, v, 8);
            break;
        }
    }

    const ZelImage& S;
    ZelImage& D;
    bool wide;
    uint64_t limit = 255;
    std::vector<AreaTap> taps;
    std::vector<size_t> first;
    std::vector<uint64_t> colW;
    int64_t cmin = INT64_MAX, cmax = -1;
    std::vector<uint64_t> lanes; // per pixel lanes 0 and 1, then 2 and 3, 32 bits each
};

} // namespace

void ZelImage::StretchArea(const ZelImage& S, const FloatRect& rect, ZelImage& D, int x, int y, int w, int h,
                           uint32_t flags)
{
    if (w <= 0 || h <= 0 || !S.HasPixels() || !D.HasPixels()) return;
    int64_t rx = static_cast<int64_t>(rect.x + 0.5), ry = static_cast<int64_t>(rect.y + 0.5);
    bool integral = std::fabs(rect.x - rx) < 1e-5 && std::fabs(rect.y - ry) < 1e-5;
    if (integral && rect.width == w && rect.height == h)
    {
        Blit(S,
             IntRect(static_cast<int32_t>(rx), static_cast<int32_t>(ry), static_cast<int32_t>(rect.width),
                     static_cast<int32_t>(rect.height)),
             D, x, y, flags);
        return;
    }
    if (rect.width < w && rect.height < h)
    {
        Stretch(S, rect, D, x, y, w, h, flags);
        return;
    }
    if (!S.format.HasAlpha()) flags &= ~static_cast<uint32_t>(DrawUseSourceAlpha);
    uint32_t T = Transparency(flags);
    if (T >= 256) return;
    int64_t dx = x, dy = y;
    if (dx >= D.width || dy >= D.height || dx + w <= 0 || dy + h <= 0) return;
    int64_t vw = Min64(static_cast<int64_t>(D.width) - Max64(dx, 0), w + Min64(dx, 0));
    int64_t vh = Min64(static_cast<int64_t>(D.height) - Max64(dy, 0), h + Min64(dy, 0));
    int64_t i0 = -Min64(dy, 0), j0 = -Min64(dx, 0);
    dx = Max64(dx, 0);
    dy = Max64(dy, 0);
    uint32_t mode = flags & DrawBlendModeMask;
    bool alphaBlend = (flags & DrawUseSourceAlpha) != 0;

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
            int shift = o + m;
            int64_t sw = S.width, sh = S.height;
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
                        if (a == 0) continue;
                        uint32_t d = static_cast<uint32_t>(LoadLE(q, 4));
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
    if ((flags & DrawBlendingBits) == 0 && D.format == S.format && rect.x == static_cast<float>(rx) &&
        rect.y == static_cast<float>(ry) && static_cast<double>(rect.width) == 2.0 * w &&
        static_cast<double>(rect.height) == 2.0 * h && rx >= 0 && ry >= 0 &&
        rx + 2 * (j0 + vw) <= static_cast<int64_t>(S.width) &&
        ry + 2 * (i0 + vh) <= static_cast<int64_t>(S.height))
    {
        int64_t sx = rx + 2 * j0, sy = ry + 2 * i0;
        const PixelFormat& f = S.format;
        bool done = true;
        if (f == kPixelGray8)
            HalveUnits<1, 1>(S, D, sx, sy, vw, vh, dx, dy);
        else if (f == kPixelBgr24 || f == kPixelRgb24)
            HalveUnits<3, 1>(S, D, sx, sy, vw, vh, dx, dy);
        else if (f == kPixelGray16)
            HalveUnits<1, 2>(S, D, sx, sy, vw, vh, dx, dy);
        else if (f == kPixelBgr48 || f == kPixelRgb48)
            HalveUnits<3, 2>(S, D, sx, sy, vw, vh, dx, dy);
        else if (f == kPixelArgb64)
            HalveUnits<4, 2>(S, D, sx, sy, vw, vh, dx, dy);
        else
            done = false;
        if (done) return;
    }
    bool narrow = S.format.GetBitsPerChannel() <= 8;
    AreaReducer reducer(S, D, !narrow);
    if (reducer.Run(rect, w, h, i0, j0, vw, vh, dx, dy, flags)) return;
    double fh = static_cast<double>(rect.height), fw = static_cast<double>(rect.width);
    int64_t baseY = static_cast<int64_t>(1024.0 * rect.y),
            baseX = static_cast<int64_t>(static_cast<double>(rect.x) * 1024.0);
    for (int64_t i = 0; i < vh; ++i)
    {
        int64_t ii = i0 + i;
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
                                 PixelFormat(kPixelArgb64)),
                    flags);
        }
    }
}

uint64_t ZelImage::SumRowSpanArgb32(const ZelImage& img, int64_t x, int64_t w, int64_t row, uint64_t sums[4])
{
    if (w <= 0) return 0;
    uint64_t total = 0;
    int64_t p0 = FloorDiv(x, 1024), p1 = FloorDiv(x + w - 1, 1024);
    int bpp = img.format.GetBitsPerPixel();
    // Whole-byte pixels inside the image are read straight from the row.
    bool direct = img.HasPixels() && (bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32) && p0 >= 0 &&
                  p1 < static_cast<int64_t>(img.width) && row >= 0 && row < static_cast<int64_t>(img.height);
    const uint8_t* line = direct ? img.Row(row) : nullptr;
    int n = bpp / 8;
    for (int64_t p = p0; p <= p1; ++p)
    {
        uint64_t ov = static_cast<uint64_t>(Min64((p + 1) * 1024, x + w) - Max64(p * 1024, x));
        Argb32 c = direct ? PixelToArgb32(static_cast<uint32_t>(LoadLE(line + p * n, n)), img.format)
                          : img.GetPixelArgb32(p, row);
        for (int k = 0; k < 4; ++k)
            sums[k] += ov * B(c, k);
        total += ov;
    }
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
    int64_t r0 = FloorDiv(y, 1024), r1 = FloorDiv(y + h - 1, 1024);
    for (int64_t r = r0; r <= r1; ++r)
    {
        uint64_t ov = static_cast<uint64_t>(Min64((r + 1) * 1024, y + h) - Max64(r * 1024, y));
        uint64_t rs[4] = {0, 0, 0, 0};
        uint64_t rw = sumRow(img, x, w, r, rs);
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
    if (weight == 0) weight = 1;
    uint32_t r = 0;
    for (int k = 0; k < 4; ++k)
    {
        uint64_t v = tot[k] / weight;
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
        r |= (v > 65535 ? 65535 : v) << (16 * k);
    }
    return r;
}

void ZelImage::ScaleTo(ZelImage& dst, int x, int y, int w, int h, uint32_t flags) const
{
    StretchArea(*this, FloatRect(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height)), dst, x,
                y, w, h, flags);
}
