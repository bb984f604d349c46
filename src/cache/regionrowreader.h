// The one thing the line cache asks of a source: a row of its region, transformed into the
// line format. The source image (common/oximage.h) implements it.
#pragma once

#include <cstdint>

class RegionRowReader
{
public:
    virtual ~RegionRowReader() = default;
    // count pixels from x of region row y, in displayed orientation, into buffer.
    virtual void ReadRegionLine(int32_t x, int32_t y, int32_t count, void* buffer) = 0;
};
