// Cutting the destination area of a multi-threaded run into parts that the workers take one
// at a time: side-by-side column strips over the full height, or row-major blocks of a fixed
// height for filters whose cost varies over the image.
#pragma once

#include <cstdint>

#include "zel/zelgeometry.h"

class Partitioner
{
public:
    IntRect area{0, 0, 0, 0};

    Partitioner() = default;
    Partitioner(const Partitioner&) = delete;
    Partitioner& operator=(const Partitioner&) = delete;
    virtual ~Partitioner() = default;

    // Prepares the cursor; returns the number of parts.
    virtual int32_t Begin() = 0;
    // Advances the cursor; true while it is on a part.
    virtual bool Next(int worker) = 0;
    virtual IntRect CurrentRect() { return PartRect(CurrentIndex()); }
    virtual int32_t CurrentIndex() = 0;
    // Any part's rectangle; reads only what Begin fixed, so workers may call it freely.
    virtual IntRect PartRect(int32_t part) = 0;
    virtual IntRect GetArea() { return area; }
    virtual bool IsValid() = 0;
    // Called once per worker after a threaded run with its milliseconds and pixels.
    virtual void ReportThreadStats(int, int32_t, int64_t) {}

    void SetArea(const IntRect& a) { area = a; }
};

class PartitionerHorizontalSplit : public Partitioner
{
public:
    // What the manager asks for: strips at least 50 pixels wide and 2500 pixels large.
    static constexpr int32_t kMinWidth = 50;
    static constexpr int32_t kMinPixels = 2500;

    bool begun = false;
    int32_t cursor = -1;
    int32_t parts = 0;
    int32_t requestedParts;
    int32_t minWidth;
    int32_t minPixels;

    PartitionerHorizontalSplit(int32_t parts, int32_t minWidth, int32_t minPixels);

    int32_t Begin() override;
    bool Next(int worker) override;
    int32_t CurrentIndex() override { return cursor; }
    IntRect PartRect(int32_t part) override;
    bool IsValid() override { return true; }
};

class PartitionerBlocks : public Partitioner
{
public:
    // Blocks are never lower than this, and one band wants at least this many window rows.
    static constexpr int32_t kMinBlockHeight = 32;

    int32_t blockHeight;
    int32_t columns;
    int32_t activeColumns = 0;
    int32_t blockRows = 0;
    int32_t cursor = -1;
    bool begun = false;

    PartitionerBlocks(int32_t blockHeight, int32_t columns);

    int32_t Begin() override;
    bool Next(int worker) override;
    int32_t CurrentIndex() override { return cursor; }
    IntRect PartRect(int32_t part) override;
    bool IsValid() override { return true; }
};
