// A rectangle of a source image as the user chose it (preview and crop rectangles): in
// pixels or as fractions of the image size, with whether it has been set at all. It follows
// the image through quarter turns and a mirror.
#pragma once

#include <cstdint>

#include "zel/zelgeometry.h"

class SourceRect
{
public:
    static constexpr int32_t kUnitFractions = 0;
    static constexpr int32_t kUnitPixels = 1;

    // Not set, in pixels.
    SourceRect() = default;
    // Not set, in the given unit.
    explicit SourceRect(int32_t unitCode) : unit(unitCode) {}
    // Set, in the given unit.
    SourceRect(const FloatRect& r, int32_t unitCode = kUnitPixels) : rect(r), unit(unitCode), valid(true) {}

    // Takes the rectangle and marks it set; the unit stays.
    SourceRect& operator=(const FloatRect& r)
    {
        rect = r;
        valid = true;
        return *this;
    }

    // The rectangle after the image (width x height pixels before the change) is turned by
    // quarter turns (positive: clockwise) and then mirrored left to right. The result is in
    // pixels of the turned image, or fractions of it when the input was in fractions, yet
    // always carries the pixel unit: callers working in fractions set it back themselves.
    SourceRect Transform(uint32_t width, uint32_t height, int32_t quarterTurns, bool mirror) const;

    FloatRect rect;
    int32_t unit = kUnitPixels;
    bool valid = false;
};
