// A window of consecutive source rows for a reader that slides down an image: asked for
// rows that overlap the ones it holds, it keeps their buffers (rotating the row pointers)
// and fills only the rows that are new. The resamplers' source windows and the filter
// engine's per-reader row caches are both this one window; they differ only in how the rows
// are filled and in how eagerly an oversized buffer is given back.
#pragma once

#include <cstdint>

class ScanLineCache
{
public:
    static constexpr int32_t kNoRow = 0x12345678;

    ScanLineCache() = default;
    ScanLineCache(const ScanLineCache&) = delete;
    ScanLineCache& operator=(const ScanLineCache&) = delete;
    virtual ~ScanLineCache();

    // Fills one line buffer with the given row.
    virtual void FillLine(int32_t row, uint8_t* line) = 0;

    // The row pointers for rows y to y + n - 1, each of bytesPerLine bytes; null when
    // memory runs out.
    uint8_t** GetLines(int32_t y, int32_t bytesPerLine, int32_t n);
    // Forgets the rows but keeps the buffer.
    void Invalidate();

    int32_t GetFirstRow() const { return firstRow; }
    int32_t GetLineCount() const { return lineCount; }

protected:
    // Whether a buffer of capacity bytes may serve a window that needs need bytes; by default
    // any buffer that is large enough is kept.
    virtual bool KeepsBuffer(uint64_t capacity, uint64_t need) const { return capacity >= need; }
    // The size of a new buffer for a window that needs need bytes.
    virtual uint64_t BufferBytes(uint64_t need) const { return need; }

    // Row pointers, a second pointer array for moving them, then the rows.
    uint8_t* buffer = nullptr;
    uint64_t bufferSize = 0;
    int32_t firstRow = kNoRow;
    int32_t bytesPerLine = 0;
    int32_t lineCount = 0;
};
