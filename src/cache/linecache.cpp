/*
 * Serves region rows either straight out of the source's pixels or from a buffer divided into line
 * slots. Setup fixes the line size and the slot count; GetLine tries direct rows first, then picks
 * a slot, lets Update narrow the request to what is missing and has Fill read that part. Setup
 * must run before any row is asked for, since lineCount is the slot modulus. No locks are taken:
 * each thread uses its own cache.
 */
#include "src/cache/linecache.h"

#include <new>

#include "src/cache/sourcepixels.h"

void LineCacheInfo::Reset()
{
    x = 0;
    y = -1;
    count = 0;
}

// The entry describes one contiguous span of one row, and each branch must leave it so. Update
// records the new span before anything is read, which makes the caller responsible for a Reset if
// the read fails.
bool LineCacheInfo::Update(LineRequest& request, bool& partial)
{
    const int32_t b = request.x, c = request.count;
    const int32_t d = x, n = count;
    if (y == -1 || y != request.y)
    {
        x = b;
        y = request.y;
        count = c;
        return true;
    }
    if (b >= d && b + c <= d + n) return false;
    if (b < d && b + c > d + n)
    {
        // The span grows to the left only; the caller reads the whole request again, so the
        // right overhang is delivered but not recorded.
        x = b;
        // Held 10..19, asked 5..29: the span becomes 5..19 and the request 5..9, then the caller
        // reads 5..29.
        count = d + n - b;
        request.count = d - b;
        partial = true;
        return true;
    }
    if (b + c <= d)
    {
        // Wholly left: the gap up to the span is read too, so the span stays contiguous.
        x = b;
        // Held 10..19, asked 2..4: the request widens to 2..9 and the span becomes 2..19.
        count = d + n - b;
        request.count = d - b;
        return true;
    }
    if (b >= d + n)
    {
        // Right of the span, even directly adjoining it, the old span is forgotten: held 10..19,
        // asked 20..24 leaves 20..24.
        x = b;
        count = c;
        return true;
    }
    if (b < d)
    {
        x = b;
        count = d + n - b;
        request.count = d - b;
        return true;
    }
    // Overlap on the right: held 10..19, asked 15..24 reads 20..24 and records 10..24.
    count = b + c - d;
    request.x = d + n;
    request.count = b + c - (d + n);
    return true;
}

void LineOrBlockCache::Setup(uint32_t lineWidth, const PixelFormat& format, uint32_t budget)
{
    // The pixels of the rows held directly are let go: the lines of the state before are not
    // used past its end.
    retired = DirectRows();
    direct = DirectRows();
    directChecked = false;
    if (format == kPixelNone)
    {
        width = 0;
        return;
    }
    // Done before the early return below, so even an unchanged set-up makes every row be read
    // again; only the buffer is reused.
    for (uint32_t i = 0; i < GetMaxEntries(); ++i)
        GetEntryAt(i)->Reset();
    if (budget != 0 && budget != byteBudget)
        byteBudget = budget;
    else if (format == lineFormat && lineWidth == width && lineCount != 0)
        return;
    lineFormat = format;
    bitsPerPixel = static_cast<uint32_t>(format.GetBitsPerPixel());
    if (lineWidth != 0) width = lineWidth;
    const uint64_t lineBytes = (static_cast<uint64_t>(bitsPerPixel) * width + 7) / 8;
    if (lineBytes == 0 || lineBytes > 0xFFFFFFFFull)
    {
        lineCount = 0;
        return;
    }
    // Rounds up, so the buffer may pass the budget by less than one line: 64 MiB with lines of
    // 48000 bytes gives 1399 slots.
    uint64_t count = (byteBudget + lineBytes - 1) / lineBytes;
    if (count > GetMaxEntries()) count = GetMaxEntries();
    if (count == 0) count = 1;
    const uint64_t needed = lineBytes * count;
    if (needed > 0xFFFFFFFFull)
    {
        lineCount = 0;
        return;
    }
    // The buffer only grows, and the old one is freed before the new one is requested, so the two
    // never coexist.
    if (bufferSize < needed)
    {
        bufferSize = static_cast<uint32_t>(needed);
        buffer.reset();
    }
    if (!buffer)
    {
        // Left uninitialised: pages are only touched by the rows actually read.
        buffer.reset(new (std::nothrow) uint8_t[bufferSize]);
        if (!buffer)
        {
            bufferSize = 0;
            lineCount = 0;
            return;
        }
    }
    lineCount = static_cast<uint32_t>(count);
}

LineCache::LineCache() : LineOrBlockCache(kDefaultBudget) {}

uint32_t LineCache::GetLineBytes() const
{
    return static_cast<uint32_t>((static_cast<uint64_t>(bitsPerPixel) * width + 7) / 8);
}

LineCacheInfo* LineCache::GetEntry(const LineRequest& request)
{
    // With 1399 slots, row 5000 lands in slot 803 and evicts whichever other row was there.
    const uint32_t slot = static_cast<uint32_t>(request.y) % lineCount;
    currentEntry = slot;
    LineCacheInfo& entry = entries[slot];
    if (entry.y != request.y)
    {
        // The address is worked out again on every change of row, because Setup may have changed
        // the line length or the buffer.
        entry.line = buffer.get() + static_cast<uint64_t>(slot) * GetLineBytes();
        entry.Reset();
    }
    return &entry;
}

bool LineCache::Fill(RegionRowReader& image, LineCacheInfo& entry, const LineRequest& request)
{
    // Pixels go to their own column within the line, so spans read at different times join up.
    return image.ReadRegionLine(request.x, request.y, request.count,
                                entry.line + static_cast<uint64_t>(request.x) * bitsPerPixel / 8);
}

const uint8_t* LineCache::GetLine(RegionRowReader& image, const LineRequest& request)
{
    if (lineCount == 0 || width == 0 || !buffer || request.y < 0 || request.x < 0 || request.count <= 0 ||
        static_cast<int64_t>(request.x) + request.count > static_cast<int64_t>(width))
        return nullptr;
    if (!directChecked)
    {
        // Set before asking, so a source without direct rows is asked once per set-up and not at
        // every row.
        directChecked = true;
        if (!image.FindDirectRows(direct) || !direct.pixels) direct = DirectRows();
    }
    // Rows in another sample order are only for callers that convert them themselves.
    if (direct.inLineFormat)
    {
        bool failed = false;
        const uint8_t* line = GetOwnFormatLine(image, request, failed);
        // Null without failed means the row is not available directly, and the slot path below
        // takes over.
        if (line || failed) return line;
    }
    LineCacheInfo* entry = GetEntry(request);
    bool partial = false;
    LineRequest narrowed = request;
    if (entry->Update(narrowed, partial))
    {
        bool ok = Fill(image, *entry, narrowed);
        if (ok && partial) ok = Fill(image, *entry, request);
        if (!ok)
        {
            entry->Reset();
            return nullptr;
        }
    }
    return entry->line + static_cast<uint64_t>(request.x) * bitsPerPixel / 8;
}

const uint8_t* LineCache::GetOwnFormatLine(RegionRowReader& image, const LineRequest& request, bool& failed)
{
    failed = false;
    if (lineCount == 0 || width == 0 || !buffer || request.y < 0 || request.x < 0 || request.count <= 0 ||
        static_cast<int64_t>(request.x) + request.count > static_cast<int64_t>(width))
        return nullptr;
    if (!directChecked)
    {
        directChecked = true;
        if (!image.FindDirectRows(direct) || !direct.pixels) direct = DirectRows();
    }
    if (!direct.pixels || request.y >= direct.rows) return nullptr;
    SourcePixels& pixels = *direct.pixels;
    const int64_t sy = direct.y0 + request.y;
    // WaitForRows takes a number of rows, so row sy needs sy + 1 of them.
    if (pixels.WaitForRows(sy + 1)) return pixels.GetPixelPtr(direct.x0 + request.x, sy);
    if (pixels.HasFailed())
    {
        failed = true;
        return nullptr;
    }
    // Stopped: the rows are read the usual way from now on, which selects the source again;
    // the lines handed out so far stay valid.
    retired = std::move(direct);
    // directChecked stays true, so direct rows are not looked for again before the next Setup.
    direct = DirectRows();
    return nullptr;
}

LineCache& LineCache::ForCurrentThread()
{
    // Only the pointer is thread-local; the 4096 entries live on the heap. Lines handed out from
    // the buffer end with their thread.
    thread_local std::unique_ptr<LineCache> cache;
    if (!cache) cache = std::make_unique<LineCache>();
    return *cache;
}
