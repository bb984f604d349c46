#include "libs/gfxlib/multihelperaccessor.h"

#include <cstring>
#include <new>

#include "libs/gfxlib/multithreadgfxfiltermanager.h"

namespace
{
// Every row read from a shared source, process-wide: the sources of this system (decoders,
// sub-filter outputs) are not made for concurrent reads.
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
    for (int32_t i = 0; i < pieceCount; i++)
        pieces.Add(new PieceInfo());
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
    ZelLockGuard guard(piecesLock);
    PieceInfo* freePiece = nullptr;
    for (uint64_t i = 0; i < pieces.Count(); i++)
    {
        if (pieces[i]->writer == writer) return pieces[i];
        if (!pieces[i]->writer && !freePiece) freePiece = pieces[i];
    }
    // More writers than workers (a filter that writes on behalf of another): one more piece
    // rather than a lost row.
    if (!freePiece)
    {
        freePiece = new PieceInfo();
        pieces.Add(freePiece);
    }
    freePiece->writer = writer;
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
        int spins = 0;
        while (y >= windowStart.load() + windowRows)
        {
            if (manager->IsAborted())
            {
                aborted = true;
                break;
            }
            // Yield while the wait is short; then give the processor up for real, so that
            // waiting writers do not slow down the part they are waiting for.
            if (++spins < 64)
                ZelThread::Yield();
            else
                ZelThread::Sleep(1);
        }
        waiters.fetch_sub(1);
    }
    PieceInfo* piece = PieceOf(writer);
    ZelLockGuard guard(piece->lock);
    piece->x = x;
    piece->y = y;
    piece->width = width;
    const int32_t slot = y - windowStart.load();
    // A write outside the area, or onto a row already written out, has no window row: it
    // goes to the dump row instead of past the window's ends.
    const bool inside = width > 0 && x >= area.x && static_cast<int64_t>(x) + width <= area.Right() &&
                        y >= area.y && y < area.Bottom() && slot >= 0 && slot < windowRows;
    if (aborted || !inside)
    {
        if (!aborted) strayWrites.fetch_add(1);
        return DumpBuffer(piece, x, width);
    }
    piece->row = window[slot];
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
        piece->row->AddSpan(piece->x - area.x, piece->width);
        flush = piece->y == windowStart.load();
        piece->row = nullptr;
    }
    // The flush takes every piece lock, so this writer's own must be released first.
    if (flush) TryFlush();
}

void MultiHelperCollectingAccessor::TryFlush()
{
    ZelLockGuard guard(flushLock);
    while (windowStart.load() < area.Bottom() && window[0]->IsFull())
    {
        MultiHelperScanline* row = window[0];
        inner->SetPixelFormat(GetPixelFormat());
        inner->keepAlpha = keepAlpha;
        inner->WriteRowData(area.x, windowStart.load(), area.width, row->pixels.get(), nullptr);
        ZelLockGuard piecesGuard(piecesLock);
        const uint64_t n = pieces.Count();
        for (uint64_t i = 0; i < n; i++)
            pieces[i]->lock.Lock(nullptr, __LINE__, __FILE__);
        row->Clear();
        for (int32_t i = 1; i < windowRows; i++)
            window[i - 1] = window[i];
        window[windowRows - 1] = row;
        windowStart.fetch_add(1);
        for (uint64_t i = n; i-- > 0;)
            pieces[i]->lock.Unlock();
    }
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
