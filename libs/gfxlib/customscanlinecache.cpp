/*
 * Row segments are kept in lines ordered by how recently they were filled. A request inside a held
 * segment gets an address within it; any other takes over a line, moves it to the front and queues
 * a job to fill it. Jobs and callers both hold raw pointers into the line buffers, so a line's
 * jobs are dropped before its buffer is resized or deleted, and returned addresses last only until
 * that line is reused.
 */
#include "libs/gfxlib/customscanlinecache.h"

CustomScanLineCache::CustomScanLineCache(int32_t b, int32_t n) : bytesPerPixel(b)
{
    SetLineCount(n);
}

CustomScanLineCache::~CustomScanLineCache()
{
    fillJobs.DeleteAll();
    lines.DeleteAll();
}

void CustomScanLineCache::QueueFillJob(uint8_t* buffer, int32_t x, int32_t y, int32_t width)
{
    FillJob* job = new FillJob();
    job->buffer = buffer;
    job->x = x;
    job->y = y;
    job->width = width;
    fillJobs.Add(job);
}

void CustomScanLineCache::SetLineCount(int32_t n)
{
    if (n < 0) n = 0;
    const uint64_t want = static_cast<uint64_t>(n);
    // Lines leave from the end, least recently filled first. Their jobs go before them, as those
    // would otherwise point to freed bytes.
    while (lines.Count() > want)
    {
        DropFillJobsFor(lines.Get(lines.Count() - 1)->buffer.data);
        lines.DeleteLast();
    }
    while (lines.Count() < want)
        lines.Add(new SingleScanLine());
    while (rowPointers.Count() > want)
        rowPointers.RemoveLast();
    while (rowPointers.Count() < want)
        rowPointers.Add(nullptr);
}

void CustomScanLineCache::SetPixelSize(int32_t b)
{
    if (b == bytesPerPixel) return;
    // Held rows are laid out in the old pixel size, so none can be kept. The line count drops to
    // zero and grows again on the next request.
    fillJobs.DeleteAll();
    lines.DeleteAll();
    rowPointers.Clear();
    bytesPerPixel = b;
}

void CustomScanLineCache::Clear()
{
    fillJobs.DeleteAll();
    lines.DeleteAll();
    rowPointers.Clear();
}

void CustomScanLineCache::DropFillJobsFor(const uint8_t* buffer)
{
    if (!buffer) return;
    // Going backwards keeps the remaining indices valid while entries are deleted.
    for (uint64_t i = fillJobs.Count(); i-- > 0;)
        if (fillJobs[i]->buffer == buffer) fillJobs.DeleteAt(i);
}

uint8_t* CustomScanLineCache::GetLine(int32_t x, int32_t y, int32_t width)
{
    return GetLine(x, y, width, 0, 0);
}

uint8_t* CustomScanLineCache::GetLine(int32_t x, int32_t y, int32_t width, int32_t protectFrom,
                                      int32_t protectTo)
{
    if (width <= 0 || bytesPerPixel <= 0) return nullptr;
    if (lines.Count() == 0) SetLineCount(1);
    uint64_t use = PtrList::kNotFound, freeLine = PtrList::kNotFound;
    for (uint64_t i = 0; i < lines.Count(); i++)
    {
        SingleScanLine* l = lines[i];
        if (l->width == 0)
        {
            if (freeLine == PtrList::kNotFound) freeLine = i;
            continue;
        }
        if (l->y != y) continue;
        // A line holding x 10, width 50 serves x 20, width 30 at byte offset 40 with 4 bytes per
        // pixel. Width 50 from x 20 would end at 70, past 60, so the line is refilled. A hit may
        // still have its job queued.
        if (x >= l->x && static_cast<int64_t>(x) + width <= static_cast<int64_t>(l->x) + l->width)
            return l->buffer.data + static_cast<int64_t>(x - l->x) * bytesPerPixel;
        // Taking over the line that already has this row keeps each y in at most one line.
        use = i;
        break;
    }
    if (use == PtrList::kNotFound) use = freeLine;
    if (use == PtrList::kNotFound)
    {
        // The least recently filled line, unless it holds a row of the same request: a
        // request for n rows must get n distinct lines.
        for (uint64_t i = lines.Count(); i-- > 0;)
        {
            const int32_t row = lines[i]->y;
            if (row < protectFrom || row >= protectTo)
            {
                use = i;
                break;
            }
        }
        if (use == PtrList::kNotFound) return nullptr;
    }
    SingleScanLine* l = lines[use];
    // A job still queued for this line would fill a buffer that now holds another row.
    DropFillJobsFor(l->buffer.data);
    lines.Move(use, 0);
    const uint64_t bytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(bytesPerPixel);
    if (bytes > 0xFFFFFFFFu || !l->buffer.Resize(static_cast<uint32_t>(bytes)))
    {
        // Width 0 marks the line free, so its former row is not served from a buffer that failed
        // to resize.
        l->width = 0;
        return nullptr;
    }
    l->x = x;
    l->y = y;
    l->width = width;
    QueueFillJob(l->buffer.data, x, y, width);
    return l->buffer.data;
}

uint8_t** CustomScanLineCache::GetLines(int32_t x, int32_t y, int32_t n, int32_t width)
{
    if (n <= 0) return nullptr;
    // With at least n lines, and at most n - 1 rows protected at any step, a line can always be
    // found for the next row. This also sizes rowPointers for the loop.
    if (lines.Count() < static_cast<uint64_t>(n)) SetLineCount(n);
    for (int32_t i = 0; i < n; i++)
    {
        // Only rows already handed out are protected: for rows 5 to 7, fetching row 7 protects 5
        // and 6. A later row of the request may be evicted and is then simply queued again.
        uint8_t* row = GetLine(x, y + i, width, y, y + i);
        if (!row) return nullptr;
        rowPointers.items[i] = row;
    }
    return reinterpret_cast<uint8_t**>(rowPointers.items);
}

CustomScanLineCache::FillJob** CustomScanLineCache::GetFillJobs(int32_t* count)
{
    if (count) *count = static_cast<int32_t>(fillJobs.Count());
    return fillJobs.Count() ? reinterpret_cast<FillJob**>(fillJobs.items) : nullptr;
}

void CustomScanLineCache::ClearFillJobs()
{
    fillJobs.DeleteAll();
}
