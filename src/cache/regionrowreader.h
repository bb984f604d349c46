// The one thing the line cache asks of a source: a row of its region, transformed into the
// line format, or where the source holds its region rows as they are. The source image
// (common/oximage.h) implements it.
#pragma once

#include <cstdint>
#include <memory>

class SourcePixels;

// Region rows that a source's pixels hold as they are: region pixel (x, y) is pixel
// (x0 + x, y0 + y) of the pixels, for y below rows. The line cache hands such rows out without
// copying them, and keeps the pixels alive while it may point into them. inLineFormat tells
// that the pixels are in the line format; else they differ from it only in the order of their
// samples (or bytes), and are handed out only to a caller that converts them itself.
struct DirectRows
{
    std::shared_ptr<SourcePixels> pixels;
    int64_t x0 = 0;
    int64_t y0 = 0;
    int32_t rows = 0;
    bool inLineFormat = false;
};

class RegionRowReader
{
public:
    virtual ~RegionRowReader() = default;
    // count pixels from x of region row y, in displayed orientation, into buffer. False when
    // the row cannot be had (the source's decode failed, or it cannot be selected); the
    // buffer then holds zeros.
    virtual bool ReadRegionLine(int32_t x, int32_t y, int32_t count, void* buffer) = 0;
    // Whether the region rows are the source's own rows without any transform; when so, rows
    // describes them. The default has none.
    virtual bool FindDirectRows(DirectRows& /*rows*/) { return false; }
};
