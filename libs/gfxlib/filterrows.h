// Row fetching shared by the pixel filters. Every input is read through this filter's own
// scanline cache; inputs that are one accessor read the same rectangle and so share rows.
#pragma once

#include <cstdint>

#include "libs/gfxlib/gfxfilter.h"
#include "libs/gfxlib/imageaccessor.h"

// Reads row (x, y, width) of each input into rows; false when an input is missing or
// memory runs out.
inline bool ReadInputRows(GfxFilter* filter, ImageAccessor* const* inputs, int count, int32_t x, int32_t y,
                          int32_t width, const uint8_t** rows)
{
    IntRect rect(x, y, width, 1);
    for (int i = 0; i < count; i++)
    {
        if (!inputs[i]) return false;
        uint8_t** r = inputs[i]->GetRows(&rect, filter);
        if (!r) return false;
        rows[i] = r[0];
    }
    return true;
}
