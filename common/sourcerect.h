// A rectangle of a source image, either in fractions of the image (unit 0) or in pixels
// (unit 1), with a flag telling whether it was set at all.
#pragma once

#include <cstdint>

#include "zel/zelgeometry.h"

struct SourceRect
{
    enum
    {
        kFractions = 0,
        kPixels = 1
    };

    FloatRect rect;
    int32_t unit = kPixels;
    bool valid = false;

    // {0, 0, -1, -1} in pixels, not set.
    SourceRect() = default;
    // The whole image in fractions, not set.
    static SourceRect WholeImage() { return SourceRect(FloatRect(0, 0, 1, 1), kFractions, false); }
    // A set rectangle in fractions.
    explicit SourceRect(const FloatRect& r) : rect(r), unit(kFractions), valid(true) {}
    SourceRect(const FloatRect& r, int32_t u, bool v) : rect(r), unit(u), valid(v) {}

    bool operator==(const SourceRect& o) const
    {
        return rect == o.rect && unit == o.unit && valid == o.valid;
    }
};
