// Row access to an image of some width and height in one pixel format. Reads outside the
// image are folded back by the edge modes; every reading filter gets its own scanline
// cache, so a filter sliding down the image reads only the rows it has not seen; writers
// fill one row buffer at a time.
#pragma once

#include <cstdint>

#include "zel/edgefold.h"
#include "zel/pixelformat.h"
#include "zel/scanlinecache.h"
#include "zel/ptrlist.h"
#include "zel/zelgeometry.h"
#include "zel/zelthread.h"

class GfxFilter;

enum ImageEdgeMode : int32_t
{
    kEdgeMirror = kFoldMirror,
    kEdgeClamp = kFoldClamp,
    kEdgeWrap = kFoldWrap
};

// Folds a position outside [0, size) back into it.
inline int32_t EdgeIndex(int32_t position, int32_t size, int32_t mode)
{
    return static_cast<int32_t>(FoldIntoRange(position, size, mode));
}

class ImageAccessor
{
public:
    static constexpr int32_t kNoRow = static_cast<int32_t>(0x87654321u);

    // One reader's window of rows, filled through the accessor's edge handling. A buffer
    // much larger than the window goes back, so a reader that shrinks does not pin memory.
    class ReaderLines : public ScanLineCache
    {
    public:
        ReaderLines(ImageAccessor* owner, GfxFilter* filter) : accessor(owner), reader(filter) {}
        void FillLine(int32_t row, uint8_t* line) override { accessor->ReadRow(x, row, width, line, reader); }

        ImageAccessor* accessor;
        GfxFilter* reader;
        int32_t x = 0;
        int32_t width = 0;

    protected:
        bool KeepsBuffer(uint64_t capacity, uint64_t need) const override
        {
            return capacity >= need && (capacity <= 262144 || capacity / 8 <= need);
        }
        uint64_t BufferBytes(uint64_t need) const override { return (need + 1023) / 1024 * 1024; }
    };

    int32_t edgeModeX = kEdgeClamp;
    int32_t edgeModeY = kEdgeClamp;
    PixelFormat format{22};
    DynList<ReaderLines> caches;
    ZelThreadLock cacheLock{"ImageAccessor::cacheLock"};
    uint8_t* writeBuffer = nullptr;
    uint32_t writeBufferCapacity = 0;
    int32_t writeBufferWidth = 0;
    int32_t writeBufferX = kNoRow;
    int32_t writeBufferY = 0;
    bool keepAlpha = false;
    int32_t readerCount = 0;
    ZelThreadLock formatLock;

    ImageAccessor() = default;
    ImageAccessor(const ImageAccessor&) = delete;
    ImageAccessor& operator=(const ImageAccessor&) = delete;
    virtual ~ImageAccessor();

    virtual int32_t GetWidth() = 0;
    virtual int32_t GetHeight() = 0;
    virtual void AddReader(const IntRect* area, GfxFilter* reader);
    virtual void RemoveReader(GfxFilter* reader);
    virtual uint8_t* GetWriteBuffer(int32_t x, int32_t y, int32_t width, GfxFilter* writer);
    virtual void FlushWriteBuffer(GfxFilter* writer);
    virtual void ReservedHook() {}
    virtual void ReadRowData(int32_t x, int32_t y, int32_t count, uint8_t* dst, GfxFilter* reader) = 0;
    virtual void WriteRowData(int32_t x, int32_t y, int32_t count, const uint8_t* src, GfxFilter* writer) = 0;
    virtual int GetFormatMatch(const PixelFormat& other);
    // Reads like ReadRowData with the accessor set to format f, but without setting it and
    // safely alongside other such reads of the same accessor, so that the workers of a
    // threaded run need not take turns. False when this accessor cannot: the caller then
    // serializes a ReadRowData.
    virtual bool ReadRowDataConcurrently(const PixelFormat&, int32_t, int32_t, int32_t, uint8_t*)
    {
        return false;
    }

    // A threaded writer may split a row's write in two: the conversion of its pixels into what
    // the destination keeps, which touches nothing shared and so runs on the writer's workers,
    // in any order, into a buffer of the writer's; and the hand-over of the prepared row, in
    // row order on one thread. GetPreparedRowBytes gives the buffer size for a row of count
    // pixels, 0 when this accessor makes no such split (the writer then uses WriteRow).
    // PrepareRow may run on any thread at once with others and with reads; its result goes
    // to WritePreparedRow, which writes the row exactly as WriteRow would have written the
    // pixels (a failed preparation fails the write there).
    virtual uint64_t GetPreparedRowBytes(int32_t) { return 0; }
    virtual bool PrepareRow(int32_t, int32_t, int32_t, const uint8_t*, uint8_t*) { return false; }
    virtual void WritePreparedRow(int32_t, int32_t, int32_t, const uint8_t*, bool) {}

    void ReadRow(int32_t x, int32_t y, int32_t width, uint8_t* dst, GfxFilter* reader);
    uint8_t** GetRows(const IntRect* rect, GfxFilter* reader);
    void WriteRow(int32_t x, int32_t y, int32_t width, const uint8_t* data, GfxFilter* writer);
    void DropAllCaches();
    PixelFormat GetPixelFormat();
    void SetPixelFormat(const PixelFormat& f);
    int32_t GetReaderCount();

private:
    ReaderLines* FindCache(GfxFilter* reader);
};
