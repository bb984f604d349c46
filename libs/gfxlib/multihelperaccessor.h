// The accessors between the workers of a threaded filter run and the run's shared images.
// A read wrapper gives each worker its own scanline caches over a shared source and
// serializes only the row transfers. The collecting accessor is the shared destination: a
// window of destination rows into which the workers write their column ranges directly, and
// from which complete rows go to the real destination strictly top to bottom.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "libs/gfxlib/imageaccessor.h"
#include "libs/gfxlib/spanlist.h"
#include "zel/ptrlist.h"

class MultiThreadGfxFilterManager;

class MultiHelperAccessor : public ImageAccessor
{
public:
    ImageAccessor* inner;
    MultiThreadGfxFilterManager* manager;

    // Copies the shared accessor's format, under lock when one is given.
    MultiHelperAccessor(ImageAccessor* inner, MultiThreadGfxFilterManager* manager,
                        ZelThreadLock* lock = nullptr);

    int32_t GetWidth() override { return inner->GetWidth(); }
    int32_t GetHeight() override { return inner->GetHeight(); }
    int GetFormatMatch(const PixelFormat& other) override { return inner->GetFormatMatch(other); }
};

class MultiHelperReadAccessor : public MultiHelperAccessor
{
public:
    MultiHelperReadAccessor(ImageAccessor* inner, MultiThreadGfxFilterManager* manager);

    void ReadRowData(int32_t x, int32_t y, int32_t count, uint8_t* dst, GfxFilter* reader) override;
    void WriteRowData(int32_t, int32_t, int32_t, const uint8_t*, GfxFilter*) override {}
};

// One destination row of the collecting window; its spans record the columns (relative to
// the area's left) that are in.
class MultiHelperScanline : public SpanList
{
public:
    int32_t x0;
    int32_t bytesPerPixel;
    int32_t width;
    std::unique_ptr<uint8_t[]> pixels;

    MultiHelperScanline(int32_t x0, int32_t width, int32_t bytesPerPixel);
};

// One writer's pending row. Only the writer's own thread touches the record once it is
// claimed, so its lock is never contended.
struct PieceInfo
{
    std::atomic<GfxFilter*> writer{nullptr}; // null: free
    int32_t x = 0, y = 0;
    MultiHelperScanline* row = nullptr;
    int32_t width = 0; // negative: the write goes to the dump row
    ZelThreadLock lock{"scanlinepieceinfolock (prevent flushing)"};
};

// The window is a ring: destination row y lives in window[(y - area.y) % windowRows] while
// windowStart <= y < windowStart + windowRows. Writing a row out therefore moves nothing; it
// clears the row and advances windowStart, which is what lets a writer waiting for the slot
// of a row windowRows further down take it over.
class MultiHelperCollectingAccessor : public MultiHelperAccessor
{
public:
    std::atomic<int32_t> windowStart;
    int32_t windowRows;
    std::unique_ptr<MultiHelperScanline*[]> window;
    MultiHelperScanline* dumpRow = nullptr;
    IntRect area;
    DynList<PieceInfo> pieces;
    ZelThreadLock tmpDumpLock{"MultiHelperCollectingAccessor::m_tmpDumpLock"};
    ZelThreadLock flushLock{"MultiHelperCollectingAccessor::m_flushLock"};
    ZelThreadLock piecesLock;
    // Writers waiting for the window to move on; the waiting thread uses it to tell a run
    // that stalls (a part that never writes some of its rows) from a slow one.
    std::atomic<int32_t> waiters{0};
    // Posted when rows have been written out while writers wait, and when the run is aborted.
    ZelSemaphore windowMoved;
    // Writes that fell outside the area or onto rows already written out.
    std::atomic<int64_t> strayWrites{0};

    MultiHelperCollectingAccessor(ImageAccessor* dest, MultiThreadGfxFilterManager* manager,
                                  const IntRect& area, int32_t windowRows, int32_t pieceCount);
    ~MultiHelperCollectingAccessor() override;

    // False when the window rows could not be had.
    bool IsValid() const { return valid; }

    uint8_t* GetWriteBuffer(int32_t x, int32_t y, int32_t width, GfxFilter* writer) override;
    void FlushWriteBuffer(GfxFilter* writer) override;
    void ReadRowData(int32_t, int32_t, int32_t, uint8_t*, GfxFilter*) override {}
    void WriteRowData(int32_t x, int32_t y, int32_t count, const uint8_t* src, GfxFilter* writer) override;

    // Rows written, the area's first row and the row past its end.
    void GetWindowProgress(int32_t& written, int32_t& first, int32_t& end);
    // True when every row of the area has reached the destination.
    bool IsComplete() { return windowStart.load() >= area.y + area.height; }
    // Wakes every waiting writer, so that it sees an abort at once.
    void WakeWaiters();
    // Writes out every complete row at the window's start, in order.
    void TryFlush();

    // When set, a writer that completes the row at the window's start posts it instead of
    // writing rows out itself, and the thread waiting for the run calls TryFlush: that
    // thread is idle anyway, and the workers keep computing while rows are copied out.
    ZelSemaphore* rowsReady = nullptr;

private:
    MultiHelperScanline* RowOf(int32_t y) const { return window[(y - area.y) % windowRows]; }
    PieceInfo* PieceOf(GfxFilter* writer);
    PieceInfo* ClaimPiece(GfxFilter* writer);
    uint8_t* DumpBuffer(PieceInfo* piece, int32_t x, int32_t width);

    bool valid = true;
    DynList<MultiHelperScanline> retiredDumpRows;
    // The pieces made with the accessor, one per worker; they never move, so a writer finds
    // its own without a lock. Pieces added for extra writers are looked up under piecesLock.
    std::unique_ptr<PieceInfo*[]> fixedPieces;
    int32_t fixedPieceCount = 0;
};
