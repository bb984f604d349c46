// A window of consecutive source rows for a reader that slides down an image: asked for
// rows that overlap the ones it holds, it keeps their buffers (rotating the row pointers)
// and fills only the rows that are new.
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

protected:
    // Row pointers, a second pointer array for moving them, then the rows.
    uint8_t* buffer = nullptr;
    int32_t bufferSize = 0;
    int32_t firstRow = kNoRow;
    int32_t bytesPerLine = 0;
    int32_t lineCount = 0;
};
