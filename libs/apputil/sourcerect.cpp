#include "libs/apputil/sourcerect.h"

#include <algorithm>

namespace
{
// Per orientation: X' = K0 (Sx - 1) + L0 x + M0 y and Y' = K1 (Sy - 1) + L1 x + M1 y, indexed
// by (-turns & 3) + 4 * mirror, where S is the turned image size.
struct Orientation
{
    int32_t k0, k1, l0, l1, m0, m1;
};

constexpr Orientation kOrientations[8] = {
    {0, 0, 1, 0, 0, 1},  {0, 1, 0, -1, 1, 0},  {1, 1, -1, 0, 0, -1}, {1, 0, 0, 1, -1, 0},
    {1, 0, -1, 0, 0, 1}, {1, 1, 0, -1, -1, 0}, {0, 1, 1, 0, 0, -1},  {0, 0, 0, 1, 1, 0},
};
} // namespace

SourceRect SourceRect::Transform(uint32_t width, uint32_t height, int32_t quarterTurns, bool mirror) const
{
    FloatRect r = rect;
    if (unit == kUnitFractions)
    {
        r.x *= static_cast<float>(width);
        r.width *= static_cast<float>(width);
        r.y *= static_cast<float>(height);
        r.height *= static_cast<float>(height);
    }
    const bool odd = (quarterTurns & 1) != 0;
    const int32_t sx = static_cast<int32_t>(odd ? height : width);
    const int32_t sy = static_cast<int32_t>(odd ? width : height);

    const int32_t x0 = static_cast<int32_t>(r.x);
    const int32_t y0 = static_cast<int32_t>(r.y);
    const int32_t x1 = static_cast<int32_t>(r.x + r.width - 1);
    const int32_t y1 = static_cast<int32_t>(r.y + r.height - 1);

    const Orientation& o = kOrientations[((-quarterTurns) & 3) + (mirror ? 4 : 0)];
    // Unsigned arithmetic wraps like the two's-complement sums intended, without overflow.
    auto mapX = [&](int32_t x, int32_t y)
    {
        return static_cast<int32_t>(uint32_t(o.k0) * uint32_t(sx - 1) + uint32_t(o.l0) * uint32_t(x) +
                                    uint32_t(o.m0) * uint32_t(y));
    };
    auto mapY = [&](int32_t x, int32_t y)
    {
        return static_cast<int32_t>(uint32_t(o.k1) * uint32_t(sy - 1) + uint32_t(o.l1) * uint32_t(x) +
                                    uint32_t(o.m1) * uint32_t(y));
    };
    const int32_t ax = mapX(x0, y0), bx = mapX(x1, y1);
    const int32_t ay = mapY(x0, y0), by = mapY(x1, y1);

    SourceRect result;
    result.rect.x = static_cast<float>(std::min(ax, bx));
    result.rect.y = static_cast<float>(std::min(ay, by));
    result.rect.width = static_cast<float>(std::max(ax, bx) - std::min(ax, bx) + 1);
    result.rect.height = static_cast<float>(std::max(ay, by) - std::min(ay, by) + 1);
    if (unit == kUnitFractions)
    {
        result.rect.x /= static_cast<float>(sx);
        result.rect.width /= static_cast<float>(sx);
        result.rect.y /= static_cast<float>(sy);
        result.rect.height /= static_cast<float>(sy);
    }
    result.unit = kUnitPixels;
    result.valid = valid;
    return result;
}
