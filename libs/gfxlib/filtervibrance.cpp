#include "libs/gfxlib/filtervibrance.h"

#include <cmath>
#include <cstring>

#include "libs/gfxlib/filterhost.h"
#include "libs/gfxlib/filterrows.h"
#include "zel/pixelconv.h"

const char* const FilterVibrance::kDescription = "\x01id\x02 0x101d"
                                                 "\x01name\x02 Vibrance"
                                                 "\x01params\x02 pct Intensity; def=30;";

namespace
{
constexpr int kLevels = 24; // rows: brightness levels
constexpr int kHues = 24;   // columns: hue sectors

struct Cell
{
    int32_t t; // reference saturation in 1/65536: where the boost is strongest
    int32_t u; // largest saturation increase in 16-bit units at full intensity
};

struct VibranceTable
{
    Cell cells[kLevels][kHues];
};

// The reference table. Its anchor cells are fixed: black (row 0) is left alone, the
// darkest levels (rows 1 and 2) get only a small boost, and the first hues of row 2 and of
// the brightest row carry reference values. The remaining cells follow one smooth recipe:
//  - every row is shaped across the hues by P(j) = (1 - cos(2 pi (j + 1/2) / 24)) / 2,
//    which is 0 at the red end of the circle (columns 0 and 23, so the wrap is seamless)
//    and 1 in the middle, putting the largest boosts on columns 4 to 20;
//  - the brightest row is u = 9544 + 7278 P, t = 42374 - 14480 P, which runs close to its
//    reference cells 3 and 4;
//  - the strongest profile, u = 9544 + 11956 P (up to 21500) and t = 42000 - 21000 P
//    (down to 21000), is reached in the middle rows; rows 3 to 22 blend from the brightest
//    row's profile towards it with the weight sin(pi (row - 2) / 21);
//  - row 1 is t = 16844 with u = 1543 + 46 P; row 2 after its reference cells keeps
//    t = 16844 up to column 19 and climbs back to 41058 over columns 20 to 23, while u
//    rises from 3590 to 3650 at column 12 and falls back linearly to 3108 at the wrap.
VibranceTable BuildTable()
{
    VibranceTable tab;
    const double pi = 3.14159265358979323846;
    auto P = [&](int j) { return 0.5 - 0.5 * std::cos(2 * pi * (j + 0.5) / kHues); };
    auto cell = [](double t, double u) {
        return Cell{static_cast<int32_t>(std::lround(t)), static_cast<int32_t>(std::lround(u))};
    };
    for (int j = 0; j < kHues; j++)
    {
        const double p = P(j);
        tab.cells[0][j] = Cell{32768, 0};
        tab.cells[1][j] = cell(16844, 1543 + 46 * p);
        double t2 = j <= 19 ? 16844 : 16844 + (41058.0 - 16844) * (j - 19) / 5;
        double u2 = j <= 12 ? 3590 + (3650.0 - 3590) * (j - 5) / 7 : 3650 + (3108.0 - 3650) * (j - 12) / 12;
        tab.cells[2][j] = cell(t2, u2);
        const double u23 = 9544 + 7278 * p, t23 = 42374 - 14480 * p;
        const double uC = 9544 + 11956 * p, tC = 42000 - 21000 * p;
        for (int r = 3; r < kLevels - 1; r++)
        {
            const double w = std::sin(pi * (r - 2) / 21);
            tab.cells[r][j] = cell(t23 + w * (tC - t23), u23 + w * (uC - u23));
        }
        tab.cells[kLevels - 1][j] = cell(t23, u23);
    }
    const Cell row2[6] = {{41058, 3108}, {41058, 3108}, {41058, 3119},
                          {41058, 3276}, {26582, 3588}, {16844, 3590}};
    const Cell row23[5] = {{42374, 9544}, {42374, 9620}, {42374, 9620}, {38163, 10768}, {37900, 11793}};
    for (int j = 0; j < 6; j++)
        tab.cells[2][j] = row2[j];
    for (int j = 0; j < 5; j++)
        tab.cells[kLevels - 1][j] = row23[j];
    return tab;
}

const VibranceTable& Table()
{
    static const VibranceTable table = BuildTable();
    return table;
}

// Cell (i, j) mixed with (i, j + 1) by a 14-bit fraction, the hue wrapping round.
void HueMix(int i, int j, int64_t fk, int64_t& t, int64_t& u)
{
    const Cell& a = Table().cells[i][j];
    const Cell& b = Table().cells[i][(j + 1) % kHues];
    t = (a.t * (16384 - fk) + b.t * fk) >> 14;
    u = (a.u * (16384 - fk) + b.u * fk) >> 14;
}
} // namespace

void FilterVibrance::AdjustPixel(uint16_t* ch, bool cmyk, double intensity)
{
    uint64_t c[3];
    for (int k = 0; k < 3; k++)
        c[k] = cmyk ? 65535u - ch[k] : ch[k];
    const uint64_t hsv = Argb64ToHsv64(c[0] | (c[1] << 16) | (c[2] << 32));
    const int64_t H = static_cast<int64_t>((hsv >> 32) & 0xFFFF);
    const int64_t S = static_cast<int64_t>((hsv >> 16) & 0xFFFF);
    const int64_t V = static_cast<int64_t>(hsv & 0xFFFF);
    if (V == 0 || S == 0 || S == 65535) return;
    const double e = V * 23.0 / 65535, k = H * 24.0 / 65536;
    const int i = static_cast<int>(std::floor(e)), j = static_cast<int>(std::floor(k));
    const int64_t fe = static_cast<int64_t>(std::floor((e - i) * 16384));
    const int64_t fk = static_cast<int64_t>(std::floor((k - j) * 16384));
    int64_t t, u;
    HueMix(i, j, fk, t, u);
    if (fe != 0 && i + 1 < kLevels)
    {
        int64_t t2, u2;
        HueMix(i + 1, j, fk, t2, u2);
        t = (t * (16384 - fe) + t2 * fe) >> 14;
        u = (u * (16384 - fe) + u2 * fe) >> 14;
    }
    const double gamma = -std::log(2.0) / std::log(t / 65536.0);
    const double B = std::pow(S / 65535.0, gamma);
    const int64_t C = static_cast<int64_t>(std::floor(u * 4 * intensity * (B - B * B)));
    if (C == 0) return;
    int64_t s2 = S + C;
    s2 = s2 < 0 ? 0 : s2 > 65535 ? 65535 : s2;
    const uint64_t rgb = Hsv64ToArgb64((hsv & ~(uint64_t(0xFFFF) << 16)) | (static_cast<uint64_t>(s2) << 16));
    for (int n = 0; n < 3; n++)
    {
        const uint64_t v = (rgb >> (16 * n)) & 0xFFFF;
        ch[n] = static_cast<uint16_t>(cmyk ? 65535 - v : v);
    }
}

void FilterVibrance::ProcessLine(int32_t x, int32_t y, int32_t width, ImageAccessor* dest)
{
    ImageAccessor* src = Source(0);
    const uint8_t* row;
    if (!dest || width <= 0 || !ReadInputRows(this, &src, 1, x, y, width, &row)) return;
    const PixelFormat f = src->GetPixelFormat();
    const int bpp = f.GetBytesPerPixel();
    if (dest->GetPixelFormat().GetBytesPerPixel() != bpp) return;
    uint8_t* out = dest->GetWriteBuffer(x, y, width, this);
    if (!out) return;
    std::memcpy(out, row, static_cast<size_t>(width) * bpp);
    const int model = f.GetColourModel(true);
    if ((model == 4 || model == 7) && f.GetBitsPerChannel() == 16 && f.GetChannelCount() >= 3)
    {
        const double intensity = host->params->GetInt("Intensity") / 100.0;
        const int step = bpp / 2 * 2;
        for (int32_t i = 0; i < width; i++)
            AdjustPixel(reinterpret_cast<uint16_t*>(out + static_cast<int64_t>(i) * step), model == 7,
                        intensity);
    }
    dest->FlushWriteBuffer(this);
}
