// A cache of single row segments for filters that produce their input rows in batches (the
// neural enlargement runs many rows through one network pass). A request returns buffers at
// once and queues a fill job for every row it did not already hold; the owner fills all
// queued buffers in one go before using the rows.
//
// Calling order: GetLines; fill every buffer of GetFillJobs; ClearFillJobs; use the rows.
#pragma once

#include <cstdint>

#include "zel/bytebuffer.h"
#include "zel/ptrlist.h"

class CustomScanLineCache
{
public:
    struct SingleScanLine
    {
        ByteBuffer buffer;
        int32_t x = 0, y = 0;
        int32_t width = 0; // 0: free
    };

    struct FillJob
    {
        uint8_t* buffer = nullptr; // the line's bytes, not owned
        int32_t x = 0, y = 0, width = 0;
    };

    int32_t bytesPerPixel;
    DynList<FillJob> fillJobs;
    DynList<SingleScanLine> lines; // most recently filled first
    PtrList rowPointers;

    CustomScanLineCache(int32_t bytesPerPixel, int32_t lineCount);
    virtual ~CustomScanLineCache();
    CustomScanLineCache(const CustomScanLineCache&) = delete;
    CustomScanLineCache& operator=(const CustomScanLineCache&) = delete;

    virtual void QueueFillJob(uint8_t* buffer, int32_t x, int32_t y, int32_t width);

    void SetLineCount(int32_t n);
    void SetPixelSize(int32_t bytesPerPixel);
    void Clear();

    // The address of column x of row y; null when memory runs out.
    uint8_t* GetLine(int32_t x, int32_t y, int32_t width);
    // n row addresses for rows y .. y + n - 1; null when memory runs out.
    uint8_t** GetLines(int32_t x, int32_t y, int32_t n, int32_t width);

    // The queued jobs, null when there are none.
    FillJob** GetFillJobs(int32_t* count);
    void ClearFillJobs();

private:
    // Rows [protectFrom, protectTo) belong to the request being served and are not evicted.
    uint8_t* GetLine(int32_t x, int32_t y, int32_t width, int32_t protectFrom, int32_t protectTo);
    void DropFillJobsFor(const uint8_t* buffer);
};
