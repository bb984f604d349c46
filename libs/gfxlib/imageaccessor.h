// Row access to an image of some width and height in one pixel format. Reads outside the
// image are folded back by the edge modes; every reading filter gets its own scanline
// cache, so a filter sliding down the image reads only the rows it has not seen; writers
// fill one row buffer at a time.
#pragma once

#include <cstdint>

#include "zel/edgefold.h"
#include "zel/pixelformat.h"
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

    struct ScanLineCache
    {
        ImageAccessor* accessor = nullptr;
        GfxFilter* reader = nullptr;
        uint32_t width = 0;
        int32_t count = 0;
        uint32_t cachedX = 0;
        int32_t cachedY = kNoRow;
        // count row pointers followed by the rows themselves, in one block.
        uint8_t** rows = nullptr;
        uint32_t capacity = 0;

        ~ScanLineCache();
    };

    int32_t edgeModeX = kEdgeClamp;
    int32_t edgeModeY = kEdgeClamp;
    PixelFormat format{22};
    DynList<ScanLineCache> caches;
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

    void ReadRow(int32_t x, int32_t y, int32_t width, uint8_t* dst, GfxFilter* reader);
    uint8_t** GetRows(const IntRect* rect, GfxFilter* reader);
    void WriteRow(int32_t x, int32_t y, int32_t width, const uint8_t* data, GfxFilter* writer);
    void DropAllCaches();
    PixelFormat GetPixelFormat();
    void SetPixelFormat(const PixelFormat& f);
    int32_t GetReaderCount();

private:
    ScanLineCache* FindCache(GfxFilter* reader);
};
