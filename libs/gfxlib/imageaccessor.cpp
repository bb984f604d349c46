#include "libs/gfxlib/imageaccessor.h"

#include <cstring>

#include "libs/gfxlib/valuearray.h"
#include "zel/zelmem.h"

ImageAccessor::ScanLineCache::~ScanLineCache()
{
    ZelFree(rows);
}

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
    for (uint64_t i = caches.Count(); i-- > 0;)
        if (caches[i]->reader == reader) caches.DeleteAt(i);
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
    bool keep = writeBuffer && writeBufferCapacity >= size &&
                (writeBufferCapacity <= 65536 || writeBufferCapacity / 8 <= size);
    if (!keep)
    {
        ZelFree(writeBuffer);
        uint64_t capacity = (size + 1023) / 1024 * 1024;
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
        std::memset(dst, 0, static_cast<size_t>(w) * b);
        return;
    }
    if (y < 0 || y >= H) y = EdgeIndex(y, H, edgeModeY);
    int64_t x0 = x, end = static_cast<int64_t>(x) + w;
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
        if (inside > 0 && o >= start && o < start + inside)
            std::memcpy(place, dst + (left + (o - start)) * b, static_cast<size_t>(b));
        else
            ReadRowData(o, y, 1, place, reader);
    }
}

ImageAccessor::ScanLineCache* ImageAccessor::FindCache(GfxFilter* reader)
{
    ZelLockGuard guard(cacheLock);
    for (uint64_t i = 0; i < caches.Count(); i++)
        if (caches[i]->reader == reader) return caches[i];
    ScanLineCache* c = new ScanLineCache();
    c->accessor = this;
    c->reader = reader;
    caches.Add(c);
    return c;
}

uint8_t** ImageAccessor::GetRows(const IntRect* rect, GfxFilter* reader)
{
    if (!rect || rect->width <= 0 || rect->height <= 0) return nullptr;
    ScanLineCache* c = FindCache(reader);
    const int32_t h = rect->height;
    const uint64_t b = GetPixelFormat().GetBytesPerPixel();
    const uint64_t rowBytes = static_cast<uint64_t>(rect->width) * b;
    const uint64_t need = static_cast<uint64_t>(h) * (rowBytes + 8);

    bool keep = c->rows && c->capacity >= need && (c->capacity <= 262144 || c->capacity / 8 <= need);
    if (keep && c->width >= static_cast<uint32_t>(rect->width) && c->count == h)
        c->width = static_cast<uint32_t>(rect->width);
    else
    {
        if (!keep)
        {
            ZelFree(c->rows);
            uint64_t capacity = (need + 1023) / 1024 * 1024;
            c->rows = capacity <= 0xFFFFFFFFu ? static_cast<uint8_t**>(ZelMalloc(capacity)) : nullptr;
            c->capacity = c->rows ? static_cast<uint32_t>(capacity) : 0;
            if (!c->rows)
            {
                c->count = 0;
                c->cachedY = kNoRow;
                return nullptr;
            }
        }
        uint8_t* pixels = reinterpret_cast<uint8_t*>(c->rows + h);
        for (int32_t r = 0; r < h; r++)
            c->rows[r] = pixels + static_cast<uint64_t>(r) * rowBytes;
        c->width = static_cast<uint32_t>(rect->width);
        c->count = h;
        c->cachedY = kNoRow;
    }

    int32_t first = 0, last = h; // rows [first, last) are read
    const int32_t Y = c->cachedY;
    const int64_t ry = rect->y;
    if (Y == kNoRow || c->cachedX != static_cast<uint32_t>(rect->x))
    {
    }
    else if (Y == rect->y)
        last = 0;
    else if (ry < Y && Y < ry + h)
    {
        // The window moved up by k rows: row j takes the old row j - k.
        int32_t k = static_cast<int32_t>(Y - ry);
        if (k == 1)
        {
            uint8_t* p = c->rows[h - 1];
            std::memmove(c->rows + 1, c->rows, sizeof(uint8_t*) * static_cast<size_t>(h - 1));
            c->rows[0] = p;
        }
        else
        {
            ValueArray<uint8_t*> temp;
            temp.Reserve(static_cast<uint64_t>(h));
            for (int32_t j = 0; j < h; j++)
                temp.Append(c->rows[(j - k + h) % h]);
            std::memcpy(c->rows, temp.data, sizeof(uint8_t*) * static_cast<size_t>(h));
        }
        last = k;
    }
    else if (Y < ry && ry < static_cast<int64_t>(Y) + c->count)
    {
        // The window moved down by s rows: row j takes the old row j + s.
        int32_t s = static_cast<int32_t>(ry - Y);
        if (s == 1)
        {
            uint8_t* p = c->rows[0];
            std::memmove(c->rows, c->rows + 1, sizeof(uint8_t*) * static_cast<size_t>(h - 1));
            c->rows[h - 1] = p;
        }
        else
        {
            ValueArray<uint8_t*> temp;
            temp.Reserve(static_cast<uint64_t>(h));
            for (int32_t j = 0; j < h; j++)
                temp.Append(c->rows[(j + s) % h]);
            std::memcpy(c->rows, temp.data, sizeof(uint8_t*) * static_cast<size_t>(h));
        }
        first = h - s;
    }

    for (int32_t r = first; r < last; r++)
        ReadRow(rect->x, rect->y + r, rect->width, c->rows[r], reader);
    c->cachedX = static_cast<uint32_t>(rect->x);
    c->cachedY = rect->y;
    c->width = static_cast<uint32_t>(rect->width);
    c->count = h;
    return c->rows;
}
