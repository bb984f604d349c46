// The eight ways an image can lie on the pixel grid after quarter turns and a mirror. An
// orientation mirrors left to right first (when mirrored) and then turns clockwise; its code
// is turns + 4 x mirrored, the numbering the image transform hands out. Points are whole
// pixels, so a mirror sends column x of a w-wide image to w - 1 - x.
#pragma once

#include <cstdint>

#include "zel/zelgeometry.h"

class ImageOrientation
{
public:
    constexpr ImageOrientation() = default;
    constexpr ImageOrientation(int32_t quarterTurns, bool mirrored)
        : turns(quarterTurns & 3), mirror(mirrored)
    {
    }

    static constexpr ImageOrientation FromCode(int32_t code)
    {
        return ImageOrientation(code & 3, (code & 4) != 0);
    }
    static constexpr ImageOrientation Turned(int32_t quarterTurns)
    {
        return ImageOrientation(quarterTurns, false);
    }
    static constexpr ImageOrientation Mirrored() { return ImageOrientation(0, true); }

    constexpr int32_t Code() const { return turns + (mirror ? 4 : 0); }
    constexpr int32_t QuarterTurns() const { return turns; }
    constexpr bool IsMirrored() const { return mirror; }
    // Odd turns exchange width and height.
    constexpr bool SwapsSides() const { return (turns & 1) != 0; }

    constexpr bool operator==(const ImageOrientation& o) const
    {
        return turns == o.turns && mirror == o.mirror;
    }

    // This orientation and then next. A mirror after a turn equals the opposite turn after a
    // mirror, which is what keeps every combination one of the eight.
    constexpr ImageOrientation Then(const ImageOrientation& next) const
    {
        return ImageOrientation(next.mirror ? next.turns - turns : next.turns + turns, mirror != next.mirror);
    }

    // Mirrored orientations undo themselves; plain turns are undone by the opposite turn.
    constexpr ImageOrientation Inverse() const { return mirror ? *this : ImageOrientation(-turns, false); }

    // The size of a size.x x size.y image once oriented.
    IntPoint MapSize(const IntPoint& size) const { return SwapsSides() ? IntPoint(size.y, size.x) : size; }

    // Where pixel p of a size.x x size.y image lands once oriented. The sums are taken wide
    // and wrapped back to 32 bits, so coordinates far outside the image stay well defined.
    IntPoint MapPoint(const IntPoint& p, const IntPoint& size) const
    {
        const int64_t w = size.x, h = size.y;
        const int64_t x = mirror ? w - 1 - p.x : p.x, y = p.y;
        int64_t nx = x, ny = y;
        switch (turns)
        {
        case 1:
            nx = h - 1 - y;
            ny = x;
            break;
        case 2:
            nx = w - 1 - x;
            ny = h - 1 - y;
            break;
        case 3:
            nx = y;
            ny = w - 1 - x;
            break;
        default:
            break;
        }
        return IntPoint(static_cast<int32_t>(nx), static_cast<int32_t>(ny));
    }

    // The pixels of r once oriented: its first and last pixel are mapped and the result
    // spans both.
    IntRect MapRect(const IntRect& r, const IntPoint& size) const
    {
        const IntPoint a = MapPoint(IntPoint(r.x, r.y), size);
        const IntPoint b = MapPoint(IntPoint(static_cast<int32_t>(int64_t(r.x) + r.width - 1),
                                             static_cast<int32_t>(int64_t(r.y) + r.height - 1)),
                                    size);
        const int32_t x0 = a.x < b.x ? a.x : b.x, x1 = a.x < b.x ? b.x : a.x;
        const int32_t y0 = a.y < b.y ? a.y : b.y, y1 = a.y < b.y ? b.y : a.y;
        return IntRect(x0, y0, static_cast<int32_t>(int64_t(x1) - x0 + 1),
                       static_cast<int32_t>(int64_t(y1) - y0 + 1));
    }

private:
    int32_t turns = 0;
    bool mirror = false;
};
