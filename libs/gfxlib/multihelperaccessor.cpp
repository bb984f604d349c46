#include "libs/gfxlib/multihelperaccessor.h"

#include <cstring>
#include <new>

#include "libs/gfxlib/multithreadgfxfiltermanager.h"

namespace
{
// Every row read from a shared source that cannot be read concurrently, process-wide: the
// sources of this system (decoders, sub-filter outputs) are not made for concurrent reads.
ZelThreadLock& ReadLock()
{
    static ZelThreadLock* lock = new ZelThreadLock("MultiHelperReadAccessor::s_lock");
    return *lock;
}
[[maybe_unused]] ZelThreadLock& readLockAtLoad = ReadLock();
} // namespace

MultiHelperAccessor::MultiHelperAccessor(ImageAccessor* i, MultiThreadGfxFilterManager* m,
                                         ZelThreadLock* lock)
    : inner(i), manager(m)
{
    // Other workers may be setting the shared accessor's format for their transfers.
    if (lock) lock->Lock(nullptr, __LINE__, __FILE__);
    SetPixelFormat(inner->GetPixelFormat());
    keepAlpha = inner->keepAlpha;
    if (lock) lock->Unlock();
}

MultiHelperReadAccessor::MultiHelperReadAccessor(ImageAccessor* i, MultiThreadGfxFilterManager* m)
    : MultiHelperAccessor(i, m, &ReadLock())
{
}

void MultiHelperReadAccessor::ReadRowData(int32_t x, int32_t y, int32_t count, uint8_t* dst,
                                          GfxFilter* reader)
{
    // An in-memory source in the wanted format is copied from by every worker at once; only
    // sources that keep state per read take turns.
    if (inner->ReadRowDataConcurrently(GetPixelFormat(), x, y, count, dst)) return;
    ZelLockGuard guard(ReadLock());
    // Workers may read one source in different formats; the shared accessor delivers in
    // whatever format it is set to, so each transfer sets it first.
    inner->SetPixelFormat(GetPixelFormat());
    inner->keepAlpha = keepAlpha;
    inner->ReadRowData(x, y, count, dst, reader);
}

MultiHelperScanline::MultiHelperScanline(int32_t left, int32_t w, int32_t b)
    : SpanList(static_cast<uint32_t>(w > 0 ? w : 0)), x0(left), bytesPerPixel(b), width(w > 0 ? w : 0),
      pixels(new (std::nothrow) uint8_t[static_cast<size_t>(width) * static_cast<size_t>(b > 0 ? b : 1)])
{
}

MultiHelperCollectingAccessor::MultiHelperCollectingAccessor(ImageAccessor* dest,
                                                             MultiThreadGfxFilterManager* m, const IntRect& a,
                                                             int32_t rows, int32_t pieceCount)
    : MultiHelperAccessor(dest, m), windowStart(a.y), windowRows(rows > 0 ? rows : 1),
      window(new MultiHelperScanline*[static_cast<size_t>(rows > 0 ? rows : 1)]), area(a)
{
    const int32_t b = GetPixelFormat().GetBytesPerPixel();
    for (int32_t i = 0; i < windowRows; i++)
    {
        window[i] = new MultiHelperScanline(area.x, area.width, b);
        if (!window[i]->pixels) valid = false;
    }
    fixedPieceCount = pieceCount > 0 ? pieceCount : 0;
    fixedPieces.reset(new PieceInfo*[static_cast<size_t>(fixedPieceCount > 0 ? fixedPieceCount : 1)]);
    for (int32_t i = 0; i < fixedPieceCount; i++)
    {
        fixedPieces[i] = new PieceInfo();
        pieces.Add(fixedPieces[i]);
    }
}

MultiHelperCollectingAccessor::~MultiHelperCollectingAccessor()
{
    pieces.DeleteAll();
    for (int32_t i = 0; i < windowRows; i++)
        delete window[i];
    delete dumpRow;
    retiredDumpRows.DeleteAll();
}

PieceInfo* MultiHelperCollectingAccessor::PieceOf(GfxFilter* writer)
{
    // A writer belongs to one thread, and only that thread claims a piece for it: once it is
    // found here it stays found, and the lock is left to the first write of each writer.
    for (int32_t i = 0; i < fixedPieceCount; i++)
        if (fixedPieces[i]->writer.load(std::memory_order_acquire) == writer) return fixedPieces[i];
    return ClaimPiece(writer);
}

PieceInfo* MultiHelperCollectingAccessor::ClaimPiece(GfxFilter* writer)
{
    ZelLockGuard guard(piecesLock);
    PieceInfo* freePiece = nullptr;
    for (uint64_t i = 0; i < pieces.Count(); i++)
    {
        GfxFilter* w = pieces[i]->writer.load(std::memory_order_relaxed);
        if (w == writer) return pieces[i];
        if (!w && !freePiece) freePiece = pieces[i];
    }
    // More writers than workers (a filter that writes on behalf of another): one more piece
    // rather than a lost row.
    if (!freePiece)
    {
        freePiece = new PieceInfo();
        pieces.Add(freePiece);
    }
    freePiece->writer.store(writer, std::memory_order_release);
    return freePiece;
}

uint8_t* MultiHelperCollectingAccessor::DumpBuffer(PieceInfo* piece, int32_t x, int32_t width)
{
    ZelLockGuard guard(tmpDumpLock);
    // The dump row spans the area and whatever stray write came in, so any address fits.
    const int64_t needLeft = x < area.x ? x : area.x;
    const int64_t needRight =
        static_cast<int64_t>(x) + width > area.Right() ? static_cast<int64_t>(x) + width : area.Right();
    if (!dumpRow || dumpRow->x0 > needLeft || static_cast<int64_t>(dumpRow->x0) + dumpRow->width < needRight)
    {
        // Another writer may still be filling the old one; it goes when the window does.
        if (dumpRow) retiredDumpRows.Add(dumpRow);
        dumpRow = new MultiHelperScanline(static_cast<int32_t>(needLeft),
                                          static_cast<int32_t>(needRight - needLeft),
                                          GetPixelFormat().GetBytesPerPixel());
        if (!dumpRow->pixels)
        {
            delete dumpRow;
            dumpRow = nullptr;
            return nullptr;
        }
    }
    piece->row = dumpRow;
    piece->width = -(width > 0 ? width : 1);
    return dumpRow->pixels.get() + static_cast<int64_t>(x - dumpRow->x0) * dumpRow->bytesPerPixel;
}

uint8_t* MultiHelperCollectingAccessor::GetWriteBuffer(int32_t x, int32_t y, int32_t width, GfxFilter* writer)
{
    bool aborted = false;
    if (y >= windowStart.load() + windowRows)
    {
        waiters.fetch_add(1);
        while (y >= windowStart.load() + windowRows)
        {
            if (manager->IsAborted())
            {
                aborted = true;
                break;
            }
            // Asleep until rows go out: a waiting writer takes no processor time from the
            // part it waits for. The flusher posts after every batch of rows, and an abort
            // posts too; the time-out only bounds a wake-up that raced past.
            windowMoved.WaitTimeout(20);
        }
        waiters.fetch_sub(1);
    }
    PieceInfo* piece = PieceOf(writer);
    ZelLockGuard guard(piece->lock);
    piece->x = x;
    piece->y = y;
    piece->width = width;
    const int32_t start = windowStart.load();
    // A write outside the area, or onto a row already written out, has no window row: it
    // goes to the dump row instead of into a row of the ring that now holds another one.
    const bool inside = width > 0 && x >= area.x && static_cast<int64_t>(x) + width <= area.Right() &&
                        y >= area.y && y < area.Bottom() && y >= start && y < start + windowRows;
    if (aborted || !inside)
    {
        if (!aborted) strayWrites.fetch_add(1);
        return DumpBuffer(piece, x, width);
    }
    piece->row = RowOf(y);
    return piece->row->pixels.get() + static_cast<int64_t>(x - area.x) * piece->row->bytesPerPixel;
}

void MultiHelperCollectingAccessor::FlushWriteBuffer(GfxFilter* writer)
{
    PieceInfo* piece = PieceOf(writer);
    bool flush = false;
    {
        ZelLockGuard guard(piece->lock);
        if (!piece->row) return;
        if (piece->width < 0)
        {
            // Nothing of an aborted or stray write reaches the destination.
            piece->row = nullptr;
            return;
        }
        // The span goes in before windowStart is read, and the flusher advances windowStart
        // before it looks at the next row's spans (both under the row's span lock): either
        // the flusher sees this span or this writer sees its row at the window's start.
        piece->row->AddSpan(piece->x - area.x, piece->width);
        flush = piece->y == windowStart.load();
        // Only a complete row is worth waking the flushing thread for; the writer that
        // completes it sees it complete.
        if (flush && rowsReady) flush = piece->row->IsFull();
        piece->row = nullptr;
    }
    if (!flush) return;
    if (rowsReady)
        rowsReady->Post();
    else
        TryFlush();
}

void MultiHelperCollectingAccessor::TryFlush()
{
    int32_t written = 0;
    {
        ZelLockGuard guard(flushLock);
        const int32_t bottom = area.Bottom();
        int32_t start = windowStart.load();
        while (start < bottom && RowOf(start)->IsFull())
        {
            MultiHelperScanline* row = RowOf(start);
            inner->SetPixelFormat(GetPixelFormat());
            inner->keepAlpha = keepAlpha;
            inner->WriteRowData(area.x, start, area.width, row->pixels.get(), nullptr);
            // No writer holds this row: its spans are complete and every column is written
            // once. Cleared first, it is free for row start + windowRows once windowStart
            // has moved past it.
            row->Clear();
            windowStart.store(++start);
            written++;
        }
    }
    // One wake-up per batch rather than per row; each waiter checks its own row again.
    if (written > 0)
        for (int32_t n = waiters.load(); n > 0; n--)
            windowMoved.Post();
}

void MultiHelperCollectingAccessor::WakeWaiters()
{
    for (int32_t n = waiters.load(); n > 0; n--)
        windowMoved.Post();
}

void MultiHelperCollectingAccessor::WriteRowData(int32_t x, int32_t y, int32_t count, const uint8_t* src,
                                                 GfxFilter* writer)
{
    uint8_t* buffer = GetWriteBuffer(x, y, count, writer);
    if (buffer && src && count > 0)
        std::memcpy(buffer, src,
                    static_cast<size_t>(count) * static_cast<size_t>(GetPixelFormat().GetBytesPerPixel()));
    FlushWriteBuffer(writer);
}

void MultiHelperCollectingAccessor::GetWindowProgress(int32_t& written, int32_t& first, int32_t& end)
{
    written = windowStart.load() - area.y;
    first = area.y;
    end = area.y + area.height;
}
