// Folding a coordinate that lies outside an image back onto one of its pixels, the way every
// reader that samples past an edge needs to.
#pragma once

#include <cstdint>

enum EdgeFoldMode : int32_t
{
    // Reflected about the edge pixel, which is not repeated: ..., 2, 1, 0, 1, 2, ...
    kFoldMirror = 0,
    // The nearest edge pixel.
    kFoldClamp = 1,
    // The image repeats like a tile.
    kFoldWrap = 2
};

// The pixel of [0, size) that position folds to. An empty range, or a mode that is none of
// the above, gives 0, so a caller always gets an index it can at least bounds-check.
inline int64_t FoldIntoRange(int64_t position, int64_t size, int32_t mode)
{
    if (size <= 0) return 0;
    switch (mode)
    {
    case kFoldWrap:
    {
        const int64_t d = position % size;
        return d < 0 ? d + size : d;
    }
    case kFoldClamp:
        return position < 0 ? 0 : position > size - 1 ? size - 1 : position;
    case kFoldMirror:
    {
        const int64_t period = 2 * size - 2;
        if (period == 0) return 0;
        int64_t d = position % period;
        if (d < 0) d += period;
        return d < size ? d : period - d;
    }
    default:
        return 0;
    }
}
