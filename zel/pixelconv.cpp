/*
 * Converts one pixel at a time between storage layouts, on two paths. The 32-bit functions go
 * straight to or from Argb32 and give 0 for a format they have no case for, while ConvertPixel
 * runs Decode and then Encode with 16-bit channels in between. Both paths first reduce the format
 * to one key with LayoutKey, so a standard type and a custom word of the same layout share their
 * cases. The blends and the HSV pair work on packed ARGB values and need no format. Nothing is
 * stored between calls.
 */
#include "zel/pixelconv.h"

namespace
{

inline uint32_t Byte(uint64_t v, int i)
{
    return static_cast<uint32_t>((v >> (8 * i)) & 0xff);
}
inline uint64_t Lane(uint64_t v, int i)
{
    return (v >> (16 * i)) & 0xffff;
}

inline int32_t ClampPos(int32_t v)
{
    return v < 0 ? 0 : v;
}

Argb32 NaiveCmyk8ToArgb32(uint32_t c, uint32_t m, uint32_t y, uint32_t k)
{
    // Black is subtracted on top of each ink, so the result can fall below zero: c = 200 and k =
    // 100 give -45, which becomes 0. The signed casts keep that from wrapping to a huge channel.
    uint32_t r = static_cast<uint32_t>(ClampPos(255 - static_cast<int32_t>(c) - static_cast<int32_t>(k)));
    uint32_t g = static_cast<uint32_t>(ClampPos(255 - static_cast<int32_t>(m) - static_cast<int32_t>(k)));
    uint32_t b = static_cast<uint32_t>(ClampPos(255 - static_cast<int32_t>(y) - static_cast<int32_t>(k)));
    return 0xff000000u | (r << 16) | (g << 8) | b;
}

// A custom word with exactly the layout of a standard type converts like that type, so that
// formats which compare equal also convert alike.
int LayoutKey(const PixelFormat& f)
{
    if (!f.IsCustom()) return f.type;
    switch (f.cmsFormat)
    {
    case 0x30009:
        return kPixelGray8;
    case 0x40019:
        return kPixelBgr24;
    case 0x40419:
        return kPixelRgb24;
    case 0x44499:
        return kPixelArgb32;
    case 0x60021:
        return kPixelCmyk32;
    case 0x4001a:
        return kPixelBgr48;
    case 0x4041a:
        return kPixelRgb48;
    case 0x4449a:
        return kPixelArgb64;
    case 0x60022:
        return kPixelCmyk64;
    default:
        // No standard type has this layout; callers then test the word itself or give up.
        return -1;
    }
}

// Red, green, blue and alpha at 16 bits, the common ground of ConvertPixel.
struct Rgba16
{
    uint64_t r, g, b, a;
};

// Three 16-bit colour lanes, red or blue in the lowest, and alpha in the fourth when asked.
void DecodeLanes(Rgba16& c, uint64_t v, bool blueFirst, bool alpha)
{
    c.r = Lane(v, blueFirst ? 2 : 0);
    c.g = Lane(v, 1);
    c.b = Lane(v, blueFirst ? 0 : 2);
    if (alpha) c.a = Lane(v, 3);
}

Rgba16 Decode(uint64_t v, const PixelFormat& f)
{
    // Alpha starts opaque so that layouts without it need not set it; a key with no case leaves
    // opaque black.
    Rgba16 c{0, 0, 0, 65535};
    auto gray = [&c](uint64_t g) { c.r = c.g = c.b = g; };
    int key = LayoutKey(f);
    uint32_t word = key < 0 ? f.cmsFormat : 0;
    switch (key)
    {
    case kPixelPaletted1:
    case kPixelGray1:
        gray((v & 1) * 65535);
        return c;
    case kPixelPaletted2:
    case kPixelGray2:
        // Each depth is widened by 65535 divided by its largest value, so full scale stays full
        // scale: 3 x 21845 and 15 x 4369 both give 65535. Paletted types take the same path, which
        // reads the index as a gray level because no palette is passed in.
        gray((v & 3) * 21845);
        return c;
    case kPixelPaletted4:
    case kPixelGray4:
        gray((v & 15) * 4369);
        return c;
    case kPixelPaletted8:
    case kPixelGray8:
        gray((v & 0xff) * 257);
        return c;
    case kPixelGray16:
        gray(v & 0xffff);
        return c;
    case kPixelGrayAlpha8:
        gray(Byte(v, 0) * 257);
        c.a = Byte(v, 1) * 257;
        return c;
    case kPixelGrayAlpha16:
        gray(Lane(v, 0));
        c.a = Lane(v, 1);
        return c;
    case kPixelRgb444:
    case kPixelArgb4444:
        c.b = (v & 15) * 4369;
        c.g = ((v >> 4) & 15) * 4369;
        c.r = ((v >> 8) & 15) * 4369;
        if (key == kPixelArgb4444) c.a = ((v >> 12) & 15) * 4369;
        return c;
    case kPixelRgb555:
    case kPixelArgb1555:
        // 33825 repeats the five bits four times in a 20-bit number and the division keeps the top
        // 16: 31 gives 1048575 / 16 = 65535. The six-bit green of 565 does the same with 266305
        // over 24 bits.
        c.b = ((v & 31) * 33825) / 16;
        c.g = (((v >> 5) & 31) * 33825) / 16;
        c.r = (((v >> 10) & 31) * 33825) / 16;
        if (key == kPixelArgb1555) c.a = (v & 0x8000) ? 65535 : 0;
        return c;
    case kPixelRgb565:
        c.b = ((v & 31) * 33825) / 16;
        c.g = (((v >> 5) & 63) * 266305) / 256;
        c.r = (((v >> 11) & 31) * 33825) / 16;
        return c;
    case kPixelBgr24:
        c.r = Byte(v, 0) * 257;
        c.g = Byte(v, 1) * 257;
        c.b = Byte(v, 2) * 257;
        return c;
    case kPixelRgb24:
    case kPixelRgb32:
    case kPixelArgb32:
        c.b = Byte(v, 0) * 257;
        c.g = Byte(v, 1) * 257;
        c.r = Byte(v, 2) * 257;
        if (key == kPixelArgb32) c.a = Byte(v, 3) * 257;
        return c;
    case kPixelCmyk32:
    {
        Argb32 rgb = NaiveCmyk8ToArgb32(Byte(v, 0), Byte(v, 1), Byte(v, 2), Byte(v, 3));
        c.b = Byte(rgb, 0) * 257;
        c.g = Byte(rgb, 1) * 257;
        c.r = Byte(rgb, 2) * 257;
        return c;
    }
    case kPixelBgr48:
        DecodeLanes(c, v, false, false);
        return c;
    case kPixelRgb48:
    case kPixelRgb64:
    case kPixelArgb64:
        DecodeLanes(c, v, true, key == kPixelArgb64);
        return c;
    case kPixelCmyk64:
        break;
    case -1:
        break;
    default:
        return c;
    }
    if (key == -1)
    {
        switch (word)
        {
        // The other 16-bit RGB words share a standard layout and were decoded above.
        case 0x4009a:
            DecodeLanes(c, v, false, true);
            return c;
        case 0x60022:
            break;
        case 0x60422:
            // This word stores K in the lowest lane, so the lanes are reversed to reach the C, M,
            // Y, K order the code below expects.
            v = (Lane(v, 0) << 48) | (Lane(v, 1) << 32) | (Lane(v, 2) << 16) | Lane(v, 3);
            break;
        default:
            return c;
        }
    }
    // 16-bit naive CMYK: C, M, Y, K in the four lanes.
    int64_t k = static_cast<int64_t>(Lane(v, 3));
    auto ch = [k](uint64_t x)
    {
        int64_t r = 65535 - static_cast<int64_t>(x) - k;
        return static_cast<uint64_t>(r < 0 ? 0 : r);
    };
    c.r = ch(Lane(v, 0));
    c.g = ch(Lane(v, 1));
    c.b = ch(Lane(v, 2));
    return c;
}

uint64_t Encode(const Rgba16& c, const PixelFormat& f)
{
    int key = LayoutKey(f);
    // Of the words without a standard layout just this one can be written, red lowest and alpha on
    // top; the rest encode to 0.
    if (key < 0) return f.cmsFormat == 0x4009a ? c.r | (c.g << 16) | (c.b << 32) | (c.a << 48) : 0;
    // The weights add up to 64, so white gives 65535 x 64 = 4194240, just under 2 to the 22nd. A
    // shift by 6 removes the weight and a larger one also drops low bits: a shift by 14 leaves 8
    // bits, and white becomes 255.
    uint64_t g16 = 27 * c.g + 21 * c.r + 16 * c.b;
    uint64_t rh = c.r >> 8, gh = c.g >> 8, bh = c.b >> 8, ah = c.a >> 8;
    switch (key)
    {
    case kPixelPaletted1:
    case kPixelGray1:
        return g16 >> 21;
    case kPixelPaletted2:
    case kPixelGray2:
        return g16 >> 20;
    case kPixelPaletted4:
    case kPixelGray4:
        return g16 >> 18;
    case kPixelPaletted8:
    case kPixelGray8:
        return g16 >> 14;
    case kPixelGray16:
        return g16 >> 6;
    case kPixelGrayAlpha8:
        return (g16 >> 14) | (ah << 8);
    case kPixelGrayAlpha16:
        return (g16 >> 6) | (c.a << 16);
    case kPixelRgb444:
    case kPixelArgb4444:
    {
        uint64_t v = (c.b >> 12) | ((c.g >> 12) << 4) | ((c.r >> 12) << 8);
        if (key == kPixelArgb4444) v |= (c.a >> 12) << 12;
        return v;
    }
    case kPixelRgb555:
    case kPixelArgb1555:
    {
        uint64_t v = (c.b >> 11) | ((c.g >> 11) << 5) | ((c.r >> 11) << 10);
        if (key == kPixelArgb1555) v |= (c.a >> 15) << 15;
        return v;
    }
    case kPixelRgb565:
        return (c.b >> 11) | ((c.g >> 10) << 5) | ((c.r >> 11) << 11);
    case kPixelBgr24:
        return rh | (gh << 8) | (bh << 16);
    case kPixelRgb24:
    case kPixelRgb32:
    case kPixelArgb32:
        // Alpha goes into the top byte for all three types, so a 24-bit result still carries it
        // above its three bytes.
        return (ah << 24) | (rh << 16) | (gh << 8) | bh;
    case kPixelCmyk32:
        return Argb32ToCmyk32(static_cast<Argb32>((ah << 24) | (rh << 16) | (gh << 8) | bh));
    case kPixelBgr48:
        return c.r | (c.g << 16) | (c.b << 32);
    case kPixelRgb48:
    case kPixelRgb64:
        return c.b | (c.g << 16) | (c.r << 32);
    case kPixelArgb64:
        return c.b | (c.g << 16) | (c.r << 32) | (c.a << 48);
    case kPixelCmyk64:
    {
        // The largest channel fixes black and each ink is the distance to it. 60000, 40000, 10000
        // gives inks 0, 20000, 50000 and black 5535; Decode then finds green as 65535 - 20000 -
        // 5535 = 40000, so the colour comes back exactly.
        uint64_t m = c.r > c.g ? c.r : c.g;
        m = m > c.b ? m : c.b;
        return (m - c.r) | ((m - c.g) << 16) | ((m - c.b) << 32) | ((65535 - m) << 48);
    }
    default:
        return 0;
    }
}

} // namespace

// The raw value has 32 bits, so the 48 and 64-bit layouts have no case and give 0. Sixteen-bit
// grays keep just their high byte, and layouts without alpha come out opaque.
Argb32 PixelToArgb32(uint32_t v, const PixelFormat& f)
{
    int key = LayoutKey(f);
    switch (key)
    {
    case kPixelPaletted1:
    case kPixelGray1:
        return (v & 1) ? 0xffffffffu : 0xff000000u;
    case kPixelPaletted2:
    case kPixelGray2:
        return 0xff000000u | (v & 3) * 85 * 0x010101u;
    case kPixelPaletted4:
    case kPixelGray4:
        return 0xff000000u | (v & 15) * 17 * 0x010101u;
    case kPixelPaletted8:
    case kPixelGray8:
        return 0xff000000u | (v & 0xff) * 0x010101u;
    case kPixelGray16:
        return 0xff000000u | ((v >> 8) & 0xff) * 0x010101u;
    case kPixelGrayAlpha8:
        return (Byte(v, 1) << 24) | Byte(v, 0) * 0x010101u;
    case kPixelGrayAlpha16:
        return (Byte(v, 3) << 24) | Byte(v, 1) * 0x010101u;
    case kPixelRgb444:
    case kPixelArgb4444:
    {
        uint32_t a = key == kPixelArgb4444 ? ((v >> 12) & 15) * 17 : 255;
        return (a << 24) | ((((v >> 8) & 15) * 17) << 16) | ((((v >> 4) & 15) * 17) << 8) | ((v & 15) * 17);
    }
    case kPixelRgb555:
    case kPixelArgb1555:
    {
        uint32_t a = key == kPixelArgb1555 ? ((v & 0x8000) ? 255 : 0) : 255;
        // Multiplying by 33 repeats five bits into ten and the division by 4 keeps the top eight:
        // 31 gives 1023 / 4 = 255 and 16 gives 132.
        return (a << 24) | (((((v >> 10) & 31) * 33) / 4) << 16) | (((((v >> 5) & 31) * 33) / 4) << 8) |
               (((v & 31) * 33) / 4);
    }
    case kPixelRgb565:
        return 0xff000000u | (((((v >> 11) & 31) * 33) / 4) << 16) | (((((v >> 5) & 63) * 65) / 16) << 8) |
               (((v & 31) * 33) / 4);
    case kPixelBgr24:
        return 0xff000000u | (Byte(v, 0) << 16) | (Byte(v, 1) << 8) | Byte(v, 2);
    case kPixelRgb24:
    case kPixelRgb32:
        return 0xff000000u | (v & 0xffffff);
    case kPixelArgb32:
        return v;
    case kPixelCmyk32:
        return NaiveCmyk8ToArgb32(Byte(v, 0), Byte(v, 1), Byte(v, 2), Byte(v, 3));
    case -1:
        break;
    default:
        return 0;
    }
    switch (f.cmsFormat)
    {
    case 0x40019:
        return 0xff000000u | (Byte(v, 0) << 16) | (Byte(v, 1) << 8) | Byte(v, 2);
    case 0x40419:
        return 0xff000000u | (v & 0xffffff);
    case 0x44499:
        return v;
    case 0x40099:
        // Red is the low byte here, so green and alpha stay put while red and blue trade places.
        return (v & 0xff00ff00u) | (Byte(v, 0) << 16) | Byte(v, 2);
    case 0x44099:
        return (Byte(v, 0) << 24) | (Byte(v, 1) << 16) | (Byte(v, 2) << 8) | Byte(v, 3);
    case 0x60021:
        return NaiveCmyk8ToArgb32(Byte(v, 0), Byte(v, 1), Byte(v, 2), Byte(v, 3));
    case 0x60421:
        return NaiveCmyk8ToArgb32(Byte(v, 3), Byte(v, 2), Byte(v, 1), Byte(v, 0));
    default:
        return 0;
    }
}

// Alpha is dropped. Red 255, green 128, blue 0 has a maximum of 255 and gives inks 0, 127, 255
// with no black, packed as 0x00ff7f00. NaiveCmyk8ToArgb32 restores the same colour.
uint32_t Argb32ToCmyk32(Argb32 colour)
{
    uint32_t r = Byte(colour, 2), g = Byte(colour, 1), b = Byte(colour, 0);
    uint32_t m = r > g ? r : g;
    m = m > b ? m : b;
    return (m - r) | ((m - g) << 8) | ((m - b) << 16) | ((255 - m) << 24);
}

uint32_t Argb32ToPixel(Argb32 c, const PixelFormat& f)
{
    int key = LayoutKey(f);
    uint32_t a = Byte(c, 3), r = Byte(c, 2), gr = Byte(c, 1), b = Byte(c, 0);
    // The weights sum to 64, so white is 16320 and the divisors below leave the bits of each type:
    // 16320 / 1024 = 15 and 16320 / 64 = 255. Pure red gives 5355 / 64 = 83.
    uint32_t g = 21 * r + 27 * gr + 16 * b;
    switch (key)
    {
    case kPixelPaletted1:
    case kPixelGray1:
        return g / 8192;
    case kPixelPaletted2:
    case kPixelGray2:
        return g / 4096;
    case kPixelPaletted4:
    case kPixelGray4:
        return g / 1024;
    case kPixelPaletted8:
    case kPixelGray8:
        return g / 64;
    case kPixelGray16:
        // These weights sum to 257, which stretches 255 to 65535; four times g would stop at
        // 65280.
        return 84 * r + 108 * gr + 65 * b;
    // Gray with alpha keeps the same weights as the plain gray types.
    case kPixelGrayAlpha8:
        return (g / 64) | (a << 8);
    case kPixelGrayAlpha16:
        return (84 * r + 108 * gr + 65 * b) | ((a * 257) << 16);
    case kPixelRgb444:
        return (b >> 4) | ((gr >> 4) << 4) | ((r >> 4) << 8);
    case kPixelArgb4444:
        return (b >> 4) | ((gr >> 4) << 4) | ((r >> 4) << 8) | ((a >> 4) << 12);
    case kPixelRgb555:
        return (b >> 3) | ((gr >> 3) << 5) | ((r >> 3) << 10);
    case kPixelArgb1555:
        return (b >> 3) | ((gr >> 3) << 5) | ((r >> 3) << 10) | ((a >> 7) << 15);
    case kPixelRgb565:
        return (b >> 3) | ((gr >> 2) << 5) | ((r >> 3) << 11);
    case kPixelBgr24:
        return r | (gr << 8) | (b << 16);
    case kPixelRgb24:
    case kPixelRgb32:
    case kPixelArgb32:
        return c;
    case kPixelCmyk32:
        return Argb32ToCmyk32(c);
    default:
        return 0;
    }
}

uint64_t ConvertPixel(uint64_t raw, const PixelFormat& from, const PixelFormat& to)
{
    // Returning the raw bits keeps what Decode and Encode would change, such as the spare byte of
    // Rgb32, or 8-bit inks 10, 10, 10 with black 0, which would come back as black 10 alone.
    if (from == to) return raw;
    return Encode(Decode(raw, from), to);
}

// The weight w runs from 0 to 256, and 256 gives b exactly; more would make 256 - w wrap. The
// division rounds down, so going from 0 to 255 at w = 128 gives 127.
Argb32 LerpArgb32(Argb32 a, Argb32 b, uint32_t w)
{
    uint32_t out = 0;
    for (int i = 0; i < 4; ++i)
        out |= ((Byte(a, i) * (256 - w) + Byte(b, i) * w) / 256) << (8 * i);
    return out;
}

// Here w runs up to 65536. Lane returns 64 bits, so the products cannot overflow.
Argb64 LerpArgb64(Argb64 a, Argb64 b, uint32_t w)
{
    uint64_t out = 0;
    for (int i = 0; i < 4; ++i)
        out |= ((Lane(a, i) * (65536 - w) + Lane(b, i) * w) / 65536) << (16 * i);
    return out;
}

uint64_t Argb64ToHsv64(Argb64 colour)
{
    uint64_t alpha = colour & 0xffff000000000000ull;
    uint64_t r = Lane(colour, 2), g = Lane(colour, 1), b = Lane(colour, 0);
    // Grays leave here with hue and saturation 0, which also keeps mx - mn and mx from being zero
    // in the divisions below.
    if (r == g && g == b) return alpha | b;
    struct Sector
    {
        int number;
        int max, min, mid; // 0 red, 1 green, 2 blue
        bool backwards;
    };
    static const Sector sectors[8] = {
        {3, 2, 0, 1, true},  // s = 0
        {4, 2, 1, 0, false}, // s = 1
        {0, 0, 0, 0, false}, // s = 2 cannot occur
        {5, 0, 1, 2, true},  // s = 3
        {2, 1, 0, 2, false}, // s = 4
        {0, 0, 0, 0, false}, // s = 5 cannot occur
        {1, 1, 2, 0, true},  // s = 6
        {0, 0, 2, 1, false}, // s = 7
    };
    // The three comparisons order the channels. Pure green sets just b < g, so s = 4 picks sector
    // 2 with f = 0, and hue becomes 131072 / 6 = 21845, a third of a turn.
    int s = 4 * (b < g) + 2 * (b < r) + (g < r);
    const Sector& sec = sectors[s];
    uint64_t ch[3] = {r, g, b};
    uint64_t mx = ch[sec.max], mn = ch[sec.min], md = ch[sec.mid];
    uint64_t f = ((md - mn) * 65536) / (mx - mn);
    uint64_t hue = ((static_cast<uint64_t>(sec.number) * 65536) + (sec.backwards ? 65536 - f : f)) / 6;
    // Pure red lands at the end of sector 5, at 393216 / 6 = 65536, a full turn that must wrap to
    // 0 to fit its lane.
    hue &= 0xffff;
    uint64_t sat = (65535 - (mn * 65535) / mx) & 0xffff;
    return alpha | (hue << 32) | (sat << 16) | mx;
}

// Undoes Argb64ToHsv64 up to rounding: pure green has hue 21845, which gives sector 1 and t =
// 65534, so red comes back as 2 instead of 0.
Argb64 Hsv64ToArgb64(uint64_t hsv)
{
    uint64_t alpha = hsv & 0xffff000000000000ull;
    uint64_t hue = Lane(hsv, 2), sat = Lane(hsv, 1), val = Lane(hsv, 0);
    uint64_t h6 = hue * 6;
    uint64_t sector = h6 / 65536;
    uint64_t t = h6 % 65536;
    // p3 is the channel on the move between low p2 and high p1. It rises in even sectors and falls
    // in odd ones, so t is flipped in the even ones.
    if ((sector & 1) == 0) t = 65536 - t;
    uint64_t p1 = val;
    // Taking saturation from 65536 rather than 65535 makes saturation 0 return val unchanged, so
    // grays survive both directions exactly.
    uint64_t p2 = ((65536 - sat) * val) / 65536;
    uint64_t p3 = ((65536 - (t * sat) / 65536) * val) / 65536;
    uint64_t r = 0, g = 0, b = 0;
    switch (sector)
    {
    case 0:
        r = p1, b = p2, g = p3;
        break;
    case 1:
        g = p1, b = p2, r = p3;
        break;
    case 2:
        g = p1, r = p2, b = p3;
        break;
    case 3:
        b = p1, r = p2, g = p3;
        break;
    case 4:
        b = p1, g = p2, r = p3;
        break;
    default:
        r = p1, g = p2, b = p3;
        break;
    }
    auto clip = [](uint64_t x) { return x > 65535 ? 65535 : x; };
    return alpha | (clip(r) << 32) | (clip(g) << 16) | clip(b);
}
