// The output of one sub-filter, as its consumers see it. Rows are never stored here: a read
// runs the producer for that row into the reader's own buffer through the write side. The
// producer starts when its last consumer registers, over the union of what they all asked
// for, and stops when the last one leaves.
#pragma once

#include "libs/gfxlib/imageaccessor.h"

class SubFilterImageAccessor;

// What the producer writes into: it copies (or converts) each row into the buffer the
// current pull is waiting on.
class SubFilterWriteImageAccessor : public ImageAccessor
{
public:
    SubFilterImageAccessor* owner = nullptr;
    uint8_t* target = nullptr;

    explicit SubFilterWriteImageAccessor(SubFilterImageAccessor* owner) : owner(owner) {}

    int32_t GetWidth() override;
    int32_t GetHeight() override;
    void ReadRowData(int32_t, int32_t, int32_t, uint8_t*, GfxFilter*) override {}
    void WriteRowData(int32_t x, int32_t y, int32_t count, const uint8_t* src, GfxFilter* writer) override;
    int GetFormatMatch(const PixelFormat& other) override;
};

class SubFilterImageAccessor : public ImageAccessor
{
public:
    IntRect extent;
    bool followArea = true;
    bool followFormat = true;
    PixelFormat assignedFormat;
    int32_t fullWidth = 0, fullHeight = 0;
    SubFilterWriteImageAccessor* writeSide = nullptr;
    GfxFilter* producer = nullptr;
    IntRect requestedUnion{0, 0, 0, 0};
    int32_t readers = 0;
    int32_t expectedReaders = 0;
    // Set while the producer runs, so a stop never reaches a producer that was not started.
    bool producerStarted = false;

    explicit SubFilterImageAccessor(GfxFilter* producer);
    ~SubFilterImageAccessor() override;

    int32_t GetWidth() override { return extent.x + extent.width; }
    int32_t GetHeight() override { return extent.y + extent.height; }
    void AddReader(const IntRect* area, GfxFilter* reader) override;
    void RemoveReader(GfxFilter* reader) override;
    void ReadRowData(int32_t x, int32_t y, int32_t count, uint8_t* dst, GfxFilter* reader) override;
    void WriteRowData(int32_t, int32_t, int32_t, const uint8_t*, GfxFilter*) override {}
    int GetFormatMatch(const PixelFormat&) override { return 0; }
};
