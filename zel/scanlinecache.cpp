/*
 * Serves a sliding window of rows from one allocation that holds two pointer arrays and then the
 * row data. GetLines returns the current pointers when the first row, width and count match,
 * rotates them when the windows overlap, and otherwise refills every row through FillLine.
 */
#include "zel/scanlinecache.h"

#include "zel/zelmem.h"

ScanLineCache::~ScanLineCache()
{
    ZelFree(buffer);
}

void ScanLineCache::Invalidate()
{
    firstRow = kNoRow;
    lineCount = 0;
}

uint8_t** ScanLineCache::GetLines(int32_t y, int32_t b, int32_t n)
{
    if (n <= 0 || b < 0) return nullptr;
    // The 16 covers two 8-byte pointers per row, one in each array.
    const uint64_t need = uint64_t(n) * (uint64_t(b) + 16);
    if (need > 0xFFFFFFFFu) return nullptr;
    if (!buffer || !KeepsBuffer(bufferSize, need))
    {
        ZelFree(buffer);
        const uint64_t bytes = BufferBytes(need);
        buffer = bytes <= 0xFFFFFFFFu ? static_cast<uint8_t*>(ZelMalloc(bytes)) : nullptr;
        bufferSize = buffer ? bytes : 0;
        Invalidate();
        if (!buffer) return nullptr;
    }
    // The row count fixes where the data starts and the width where each row starts, so rows held
    // under other values are useless.
    if (b != bytesPerLine || n != lineCount) Invalidate();

    auto** rows = reinterpret_cast<uint8_t**>(buffer);
    auto** spare = rows + n;
    if (firstRow != kNoRow && y == firstRow) return rows;

    const bool overlap = firstRow != kNoRow && int64_t(y) < int64_t(firstRow) + lineCount &&
                         int64_t(y) + n > int64_t(firstRow);
    if (overlap)
    {
        // Rows still held keep their buffers; the buffers of the rows that leave take the
        // new rows.
        const int32_t shift = y - firstRow; // > 0: moved down, < 0: moved up
        // Moving four rows from 10 to 12 gives shift 2 and order 2, 3, 0, 1, so only rows 14 and
        // 15 are filled.
        for (int32_t j = 0; j < n; ++j)
            spare[j] = rows[((j + shift) % n + n) % n];
        for (int32_t j = 0; j < n; ++j)
            rows[j] = spare[j];
        if (shift > 0)
            for (int32_t j = n - shift; j < n; ++j)
                FillLine(y + j, rows[j]);
        else
            for (int32_t j = 0; j < -shift; ++j)
                FillLine(y + j, rows[j]);
    }
    else
    {
        uint8_t* data = reinterpret_cast<uint8_t*>(spare + n);
        for (int32_t j = 0; j < n; ++j)
            rows[j] = data + int64_t(j) * b;
        for (int32_t j = 0; j < n; ++j)
            FillLine(y + j, rows[j]);
    }
    firstRow = y;
    bytesPerLine = b;
    lineCount = n;
    return rows;
}
