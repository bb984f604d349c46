/*
 * Implements the row access that image accessors share, on top of the subclass's ReadRowData and
 * WriteRowData. Reads pass through ReadRow, which folds positions outside the image back inside;
 * GetRows adds a cache of rows per reader that is filled through ReadRow. Writers fill the single
 * row buffer from GetWriteBuffer and hand it on with FlushWriteBuffer. cacheLock guards the cache
 * list and the reader count, formatLock the pixel format.
 */
#include "libs/gfxlib/imageaccessor.h"

#include <cstring>

#include "zel/zelmem.h"

ImageAccessor::~ImageAccessor()
{
    ZelFree(writeBuffer);
    writeBuffer = nullptr;
    ZelLockGuard guard(cacheLock);
    caches.DeleteAll();
}

PixelFormat ImageAccessor::GetPixelFormat()
{
    ZelLockGuard guard(formatLock);
    return format;
}

void ImageAccessor::SetPixelFormat(const PixelFormat& f)
{
    ZelLockGuard guard(formatLock);
    format = f;
}

int32_t ImageAccessor::GetReaderCount()
{
    ZelLockGuard guard(cacheLock);
    return readerCount;
}

int ImageAccessor::GetFormatMatch(const PixelFormat&)
{
    return 0;
}

void ImageAccessor::AddReader(const IntRect*, GfxFilter*)
{
    ZelLockGuard guard(cacheLock);
    readerCount++;
}

void ImageAccessor::RemoveReader(GfxFilter* reader)
{
    ZelLockGuard guard(cacheLock);
    readerCount--;
    // Runs backwards so that deleting an entry does not shift the ones still to be checked.
    for (uint64_t i = caches.Count(); i-- > 0;)
        if (caches[i]->reader == reader) caches.DeleteAt(i);
    // The last reader to leave also clears caches made for filters that did not register; the
    // count is held at 0 if removals outnumber additions.
    if (readerCount <= 0)
    {
        readerCount = 0;
        caches.DeleteAll();
    }
}

void ImageAccessor::DropAllCaches()
{
    ZelLockGuard guard(cacheLock);
    caches.DeleteAll();
}

uint8_t* ImageAccessor::GetWriteBuffer(int32_t x, int32_t y, int32_t width, GfxFilter*)
{
    uint64_t size = static_cast<uint64_t>(width > 0 ? width : 0) * GetPixelFormat().GetBytesPerPixel();
    // A buffer up to 65536 bytes is reused whenever it is big enough. A larger one must also be at
    // least an eighth used: 1048576 bytes are kept for a row of 131072 bytes but replaced for a
    // smaller one.
    bool keep = writeBuffer && writeBufferCapacity >= size &&
                (writeBufferCapacity <= 65536 || writeBufferCapacity / 8 <= size);
    if (!keep)
    {
        ZelFree(writeBuffer);
        uint64_t capacity = (size + 1023) / 1024 * 1024;
        // An empty row still gets a real buffer, so null means only that the allocation failed or
        // the size exceeds 32 bits.
        if (capacity == 0) capacity = 1024;
        writeBuffer = capacity <= 0xFFFFFFFFu ? static_cast<uint8_t*>(ZelMalloc(capacity)) : nullptr;
        writeBufferCapacity = writeBuffer ? static_cast<uint32_t>(capacity) : 0;
    }
    writeBufferX = x;
    writeBufferY = y;
    writeBufferWidth = width;
    return writeBuffer;
}

void ImageAccessor::FlushWriteBuffer(GfxFilter* writer)
{
    if (writeBuffer && writeBufferX != kNoRow)
        WriteRowData(writeBufferX, writeBufferY, writeBufferWidth, writeBuffer, writer);
    // Marks the buffer as handed over, so a second flush without a new GetWriteBuffer writes
    // nothing.
    writeBufferX = kNoRow;
}

void ImageAccessor::WriteRow(int32_t x, int32_t y, int32_t width, const uint8_t* data, GfxFilter* writer)
{
    WriteRowData(x, y, width, data, writer);
}

void ImageAccessor::ReadRow(int32_t x, int32_t y, int32_t w, uint8_t* dst, GfxFilter* reader)
{
    if (w <= 0) return;
    const int32_t W = GetWidth(), H = GetHeight();
    const int32_t b = GetPixelFormat().GetBytesPerPixel();
    if (W <= 0 || H <= 0)
    {
        // An empty image has no pixel to fold onto, so the row is filled with zero bytes.
        std::memset(dst, 0, static_cast<size_t>(w) * b);
        return;
    }
    if (y < 0 || y >= H) y = EdgeIndex(y, H, edgeModeY);
    int64_t x0 = x, end = static_cast<int64_t>(x) + w;
    // Splits the row into pixels before column 0, pixels inside and pixels past the end. For W =
    // 100, x = -3, w = 10 that is left 3, inside 7, right 0: columns 0 to 6 are read in one call
    // and land three pixels into dst.
    int64_t left = x0 < 0 ? (end < 1 ? w : -x0) : 0;
    int64_t right = x0 >= W ? w : (end > W ? end - W : 0);
    if (left + right > w) right = w - left;
    int64_t inside = w - left - right;
    int32_t start = x0 < 0 ? 0 : x;
    if (inside > 0) ReadRowData(start, y, static_cast<int32_t>(inside), dst + left * b, reader);
    for (int64_t i = 0; i < w; i++)
    {
        if (i >= left && i < left + inside) continue;
        int32_t o = EdgeIndex(static_cast<int32_t>(x0 + i), W, edgeModeX);
        uint8_t* place = dst + i * b;
        // An edge pixel whose folded column was just read is copied from dst. Others, such as
        // column 99 for position -1 when wrapping, or a row wholly outside, cost a read of one
        // pixel each.
        if (inside > 0 && o >= start && o < start + inside)
            std::memcpy(place, dst + (left + (o - start)) * b, static_cast<size_t>(b));
        else
            ReadRowData(o, y, 1, place, reader);
    }
}

// The lock covers only the search. The cache stays in the list and is used after the lock is
// released, so it is valid until RemoveReader or DropAllCaches deletes it.
ImageAccessor::ReaderLines* ImageAccessor::FindCache(GfxFilter* reader)
{
    ZelLockGuard guard(cacheLock);
    for (uint64_t i = 0; i < caches.Count(); i++)
        if (caches[i]->reader == reader) return caches[i];
    ReaderLines* c = new ReaderLines(this, reader);
    caches.Add(c);
    return c;
}

uint8_t** ImageAccessor::GetRows(const IntRect* rect, GfxFilter* reader)
{
    if (!rect || rect->width <= 0 || rect->height <= 0) return nullptr;
    ReaderLines* c = FindCache(reader);
    const uint64_t rowBytes = static_cast<uint64_t>(rect->width) * GetPixelFormat().GetBytesPerPixel();
    // GetLines takes the row size as a signed 32-bit number.
    if (rowBytes > 0x7FFFFFFFu) return nullptr;
    // Rows read from another first column are other pixels.
    if (c->x != rect->x || c->width != rect->width) c->Invalidate();
    c->x = rect->x;
    c->width = rect->width;
    return c->GetLines(rect->y, static_cast<int32_t>(rowBytes), rect->height);
}
