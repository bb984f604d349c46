#include "libs/printsys/pagelayout.h"

#include <algorithm>

#include "libs/printsys/tcprinter.h"

namespace
{

struct Axis
{
    int32_t count = 1;
    int32_t offset = 0;
    int32_t overlap = 0;
};

// One axis of the layout: the number of pages and the offset, centred when negative.
Axis LayOutAxis(int32_t room, int32_t imageSize, int32_t offset, int32_t overlap, int32_t tolerance)
{
    Axis a;
    if (room <= 0)
    {
        a.count = 0;
        return a;
    }
    // An overlap as wide as the page would never move on to new image columns.
    if (overlap >= room) overlap = room - 1;
    a.overlap = overlap;
    const int64_t needed = int64_t(imageSize) + (offset > 0 ? offset : 0);
    int64_t leftover;
    if (needed > int64_t(room) + tolerance)
    {
        int64_t n = 2;
        const int64_t step = int64_t(room) - overlap;
        // The smallest n with needed - (n - 1) * step <= room + tolerance.
        const int64_t over = needed - room - tolerance;
        n = std::max<int64_t>(2, 1 + (over + step - 1) / step);
        a.count = int32_t(n);
        leftover = n * room - (n - 1) * overlap - needed;
    }
    else
    {
        leftover = int64_t(room) - imageSize;
    }
    a.offset = offset < 0 ? int32_t(leftover / 2) : offset;
    return a;
}

// The range of pages along one axis that hold v: from the first page at or after from that v
// has not passed yet, over the consecutive pages that have begun by v. When v lies before the
// next page (an image cut at its edge by a centred overflow), the range is empty but starts at
// that page, so the walk picks the page up when it reaches it.
void ResetAxis(const ValueArray<int>& starts, const ValueArray<int>& ends, int32_t count, int32_t from,
               int32_t v, int32_t& first, int32_t& last)
{
    first = count;
    for (int32_t i = std::max(from, 0); i < count; ++i)
        if (v < ends.data[i])
        {
            first = i;
            break;
        }
    last = first;
    while (last < count && starts.data[last] <= v)
        ++last;
}

} // namespace

void ComputePageLayout(PageLayout& layout, IntPoint pageSize, const IntRect& printable, IntPoint imageSize,
                       IntPoint offset, IntPoint overlap, IntPoint tolerance)
{
    layout.columns = 1;
    layout.rows = 1;
    layout.pageSize = pageSize;
    layout.printable = printable;
    layout.rowStarts.Clear();
    layout.rowEnds.Clear();
    layout.columnStarts.Clear();
    layout.columnEnds.Clear();
    layout.destRects.Clear();
    layout.sourceRects.Clear();

    const Axis ax = LayOutAxis(printable.width, imageSize.x, offset.x, overlap.x, tolerance.x);
    const Axis ay = LayOutAxis(printable.height, imageSize.y, offset.y, overlap.y, tolerance.y);
    if (ax.count == 0 || ay.count == 0)
    {
        layout.columns = 0;
        layout.rows = 0;
        return;
    }
    layout.columns = ax.count;
    layout.rows = ay.count;

    auto piece = [](int32_t i, int32_t room, const Axis& a, int32_t imageSize, int32_t& from, int32_t& size)
    {
        const int32_t s = i * (room - a.overlap) - a.offset;
        from = std::max(s, 0);
        const int32_t fits = room + std::min(s, 0);
        size = from + fits > imageSize ? imageSize - from : fits;
    };
    for (int32_t i = 0; i < ax.count; ++i)
    {
        int32_t sx, sw;
        piece(i, printable.width, ax, imageSize.x, sx, sw);
        layout.columnStarts.Append(sx);
        layout.columnEnds.Append(sx + sw);
    }
    for (int32_t j = 0; j < ay.count; ++j)
    {
        int32_t sy, sh;
        piece(j, printable.height, ay, imageSize.y, sy, sh);
        layout.rowStarts.Append(sy);
        layout.rowEnds.Append(sy + sh);
    }
    for (int32_t j = 0; j < ay.count; ++j)
        for (int32_t i = 0; i < ax.count; ++i)
        {
            const int32_t sx = layout.columnStarts.data[i];
            const int32_t sw = layout.columnEnds.data[i] - sx;
            const int32_t sy = layout.rowStarts.data[j];
            const int32_t sh = layout.rowEnds.data[j] - sy;
            layout.sourceRects.Append(IntRect(sx, sy, sw, sh));
            layout.destRects.Append(IntRect(printable.x + (i == 0 ? ax.offset : 0),
                                            printable.y + (j == 0 ? ay.offset : 0), sw, sh));
        }
}

IntRect GetPrintableRect(tcPrinter* printer)
{
    const IntPoint page = printer->GetPageSize();
    const IntPoint tl = printer->GetMarginsTopLeft(true);
    const IntPoint br = printer->GetMarginsBottomRight(true);
    return IntRect(tl.x, tl.y, page.x - tl.x - br.x, page.y - tl.y - br.y);
}

void PageCursor::Reset(int32_t column0, int32_t row0)
{
    ResetAxis(layout->columnStarts, layout->columnEnds, layout->columns, column0, x, firstColumn, lastColumn);
    ResetAxis(layout->rowStarts, layout->rowEnds, layout->rows, row0, y, firstRow, lastRow);
}

void PageCursor::Advance()
{
    ++x;
    if (x >= image.Right())
    {
        x = image.x;
        ++y;
        Reset(0, firstRow);
        return;
    }
    while (firstColumn < layout->columns && x >= layout->columnEnds.data[firstColumn])
        ++firstColumn;
    while (lastColumn < layout->columns && x >= layout->columnStarts.data[lastColumn])
        ++lastColumn;
}
