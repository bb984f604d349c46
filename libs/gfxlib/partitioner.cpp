/*
 * Works out how a destination area is cut into strips or blocks. Begin fixes the counts from the
 * area and resets the cursor, so the area must be set before it. Next steps the cursor, while
 * PartRect computes a rectangle from the index alone; neighbouring parts use the same formula for
 * their common edge, which leaves no gaps or overlaps.
 */
#include "libs/gfxlib/partitioner.h"

PartitionerHorizontalSplit::PartitionerHorizontalSplit(int32_t n, int32_t w, int32_t p)
    : requestedParts(n), minWidth(w), minPixels(p)
{
}

int32_t PartitionerHorizontalSplit::Begin()
{
    // The rounded-down width is that of the narrowest strip. For 4 strips of a 180 x 100 area with
    // limits 50 and 2500, 4 gives 45 pixels and fails, while 3 gives 60 x 100 = 6000 pixels and
    // stays. One strip remains however small the area is.
    int32_t n = requestedParts > 1 ? requestedParts : 1;
    // Strips too narrow or too small cost more in overhead than they gain in parallelism.
    while (n > 1 && (area.width / n < minWidth ||
                     static_cast<int64_t>(area.width / n) * area.height < static_cast<int64_t>(minPixels)))
        n--;
    parts = n;
    cursor = -1;
    begun = true;
    return n;
}

bool PartitionerHorizontalSplit::Next(int)
{
    // Stopping at parts keeps later calls returning false without the cursor running on.
    if (cursor < parts) cursor++;
    return cursor < parts;
}

IntRect PartitionerHorizontalSplit::PartRect(int32_t i)
{
    if (parts <= 0) return IntRect(area.x, area.y, 0, area.height);
    // 64-bit products: a wide area times the strip index must not wrap.
    const int32_t left = area.x + static_cast<int32_t>(static_cast<int64_t>(i) * area.width / parts);
    const int32_t right = area.x + static_cast<int32_t>(static_cast<int64_t>(i + 1) * area.width / parts);
    return IntRect(left, area.y, right - left, area.height);
}

PartitionerBlocks::PartitionerBlocks(int32_t h, int32_t c)
    : blockHeight(h > 0 ? h : 1), columns(c > 0 ? c : 1)
{
}

int32_t PartitionerBlocks::Begin()
{
    // More columns than pixels would only make empty parts.
    activeColumns = area.width < columns ? (area.width > 1 ? area.width : 1) : columns;
    blockRows = area.height > 0 ? (area.height + blockHeight - 1) / blockHeight : 0;
    cursor = -1;
    begun = true;
    return activeColumns * blockRows;
}

bool PartitionerBlocks::Next(int)
{
    const int32_t count = activeColumns * blockRows;
    if (cursor < count) cursor++;
    return cursor < count;
}

IntRect PartitionerBlocks::PartRect(int32_t i)
{
    if (activeColumns <= 0) return IntRect(area.x, area.y, 0, 0);
    // With a 100 x 100 area, 3 columns and blocks 32 high, part 10 is column 1 of row 3: x 33 to
    // 66 and y 96 to 100, the last row being cut to 4 pixels.
    const int32_t c = i % activeColumns, r = i / activeColumns;
    const int32_t left = static_cast<int32_t>(static_cast<int64_t>(c) * area.width / activeColumns);
    const int32_t right = static_cast<int32_t>(static_cast<int64_t>(c + 1) * area.width / activeColumns);
    const int64_t top = static_cast<int64_t>(r) * blockHeight;
    int64_t bottom = top + blockHeight;
    if (bottom > area.height) bottom = area.height;
    return IntRect(area.x + left, area.y + static_cast<int32_t>(top), right - left,
                   static_cast<int32_t>(bottom - top));
}
