#include "common/previewcache.h"

#include "common/jobaccessorinterface.h"
#include "libs/gfxlib/zelimageaccessor.h"
#include "zel/zelhash.h"
#include "zel/zelimage.h"
#include "zel/zelmem.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{

// A stored tile is read again only when its area comes back, after other tiles: its rows go
// past the processor's caches, so that storing does not first read the old block into them
// (a 1200 x 800 tile is 2.9 MB, and the copy is part of every tile's render).
void StoreRow(uint8_t* dst, const uint8_t* src, uint64_t bytes)
{
#if defined(__SSE2__)
    uint64_t head = (16 - (reinterpret_cast<uintptr_t>(dst) & 15)) & 15;
    if (head > bytes) head = bytes;
    ZelMemcpy(dst, src, head);
    uint64_t i = head;
    for (; i + 16 <= bytes; i += 16)
        _mm_stream_si128(reinterpret_cast<__m128i*>(dst + i),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)));
    ZelMemcpy(dst + i, src + i, bytes - i);
#else
    ZelMemcpy(dst, src, bytes);
#endif
}

// The streamed rows are in memory before anything else this thread does.
void EndStoredRows()
{
#if defined(__SSE2__)
    _mm_sfence();
#endif
}

// Whether the image has pixels and holds the whole (non-empty) rectangle.
bool HoldsRect(const ZelImage* image, const IntRect& r)
{
    return image && image->data && r.width > 0 && r.height > 0 && r.x >= 0 && r.y >= 0 &&
           int64_t(r.x) + r.width <= int64_t(image->width) &&
           int64_t(r.y) + r.height <= int64_t(image->height);
}

} // namespace

uint32_t MixHashData(uint32_t h, const void* data, uint64_t size)
{
    return MixHashValue(h, HashData(data, size));
}

uint32_t ComputePreviewCacheKey(uint32_t methodId, const FloatRect& sourceRect, const IntRect& destRect,
                                uint32_t sourceHash, uint32_t settingsHash)
{
    uint32_t h = methodId;
    const int32_t src[4] = {int32_t(sourceRect.x), int32_t(sourceRect.y), int32_t(sourceRect.width),
                            int32_t(sourceRect.height)};
    h = MixHashData(h, src, sizeof src);
    const int32_t dst[4] = {destRect.x, destRect.y, destRect.width, destRect.height};
    h = MixHashData(h, dst, sizeof dst);
    h = MixHashValue(h, sourceHash);
    h = MixHashData(h, &settingsHash, sizeof settingsHash);
    return h;
}

PreviewCache::CacheImage::~CacheImage()
{
    ZelFree(pixels);
}

PreviewCache::~PreviewCache()
{
    tiles.DeleteAll();
    ZelFree(spare);
}

ZelImage* PreviewCache::GetTargetImage(ImageAccessor* dest)
{
    if (auto* za = dynamic_cast<ZelImageAccessor*>(dest)) return za->image;
    // A job that renders into an image in memory (the navigator's preview) is cached too.
    if (auto* job = dynamic_cast<JobAccessorInterface*>(dest)) return job->GetTargetImage();
    return nullptr;
}

int32_t PreviewCache::Lookup(ImageAccessor* dest, const IntPoint& pos, uint32_t key)
{
    auto* job = dynamic_cast<JobAccessorInterface*>(dest);
    // Only a tile that is there writes into the image; a miss lets the method start at once.
    if (job && Holds(key)) job->WaitForTarget();
    const int32_t rows = Lookup(GetTargetImage(dest), pos, key);
    // The rows are in the image now, though they never passed the accessor.
    if (job && rows > 0) job->NoteRowsInTarget(pos.y + rows);
    return rows;
}

void PreviewCache::Store(ImageAccessor* dest, const IntRect& rect, uint32_t key)
{
    if (auto* job = dynamic_cast<JobAccessorInterface*>(dest)) job->WaitForTarget();
    Store(GetTargetImage(dest), rect, key);
}

bool PreviewCache::Holds(uint32_t key) const
{
    for (uint64_t i = 0; i < tiles.Count(); ++i)
        if (tiles[i]->key == key) return true;
    return false;
}

int32_t PreviewCache::Lookup(ZelImage* image, const IntPoint& pos, uint32_t key)
{
    if (tiles.Count() == 0) return 0;
    uint64_t found = PtrList::kNotFound;
    for (uint64_t i = 0; i < tiles.Count(); ++i)
        if (tiles[i]->key == key)
        {
            found = i;
            break;
        }
    if (found == PtrList::kNotFound) return 0;
    tiles.Move(found, 0);
    CacheImage* t = tiles[0];
    if (t->rows <= 0 || !t->pixels || !image || !image->data || pos.x < 0 || pos.y < 0) return 0;

    // A tile of another shape under the same key is copied only as far as the image
    // reaches, never past its rows or their ends.
    const uint32_t bpp = image->format.GetBitsPerPixel();
    const int64_t xBytes = int64_t(pos.x) * bpp / 8;
    const int64_t rowSpace = (int64_t(image->width) * bpp + 7) / 8 - xBytes;
    if (rowSpace <= 0) return 0;
    const int64_t copyBytes = t->rowBytes < rowSpace ? t->rowBytes : rowSpace;
    int32_t rows = 0;
    for (int32_t i = 0; i < t->rows && int64_t(pos.y) + i < int64_t(image->height); ++i, ++rows)
    {
        uint8_t* dst = image->data + int64_t(pos.y + i) * image->stride + xBytes;
        ZelMemcpy(dst, t->pixels + int64_t(i) * t->rowBytes, uint64_t(copyBytes));
    }
    return rows;
}

uint8_t* PreviewCache::MakeRoom(uint32_t key, uint64_t bytes)
{
    // The pixels of a tile that goes are taken over by the new one when they are the same size
    // (a panning view stores tiles of one size): every render thread allocates afresh and its
    // heap gives freed blocks back to the system, so a new block costs a page fault every 4 KB.
    uint8_t* reused = nullptr;
    auto drop = [&](uint64_t i)
    {
        CacheImage* old = tiles[i];
        if (!reused && old->pixels && old->capacity == bytes)
        {
            reused = old->pixels;
            old->pixels = nullptr;
        }
        tiles.DeleteAt(i);
    };
    for (uint64_t i = tiles.Count(); i-- > 0;)
        if (tiles[i]->key == key) drop(i);
    if (tiles.Count() >= kMaxTiles) drop(tiles.Count() - 1);
    return reused;
}

uint8_t* PreviewCache::TakeBlock(uint64_t bytes)
{
    if (spare && spareBytes == bytes)
    {
        uint8_t* block = spare;
        spare = nullptr;
        spareBytes = 0;
        return block;
    }
    return static_cast<uint8_t*>(ZelMalloc(bytes));
}

void PreviewCache::KeepSpare(uint8_t* block, uint64_t bytes)
{
    ZelFree(spare);
    spare = block;
    spareBytes = block ? bytes : 0;
}

void PreviewCache::Store(ZelImage* image, const IntRect& rect, uint32_t key)
{
    if (rect.height <= 0 || rect.width <= 0) return;
    const uint32_t bytesPerPixel = image ? image->format.GetBytesPerPixel() : 0;
    const int32_t rowBytes = int32_t(bytesPerPixel * uint32_t(rect.width));
    const uint64_t bytes = uint64_t(rowBytes) * uint64_t(rect.height);
    uint8_t* reused = MakeRoom(key, bytes);

    auto* t = new CacheImage;
    t->key = key;
    t->width = rect.width;
    t->rows = rect.height;
    t->rowBytes = rowBytes;
    const bool inside = HoldsRect(image, rect);
    if (!inside)
        ZelFree(reused);
    else
    {
        t->pixels = reused ? reused : TakeBlock(bytes);
        t->capacity = t->pixels ? bytes : 0;
    }
    if (!t->pixels)
        t->rows = 0;
    else
    {
        const uint32_t bpp = image->format.GetBitsPerPixel();
        for (int32_t i = 0; i < t->rows; ++i)
            StoreRow(t->pixels + int64_t(i) * t->rowBytes,
                     image->data + int64_t(rect.y + i) * image->stride + int64_t(rect.x) * bpp / 8,
                     uint64_t(t->rowBytes));
        EndStoredRows();
    }
    tiles.Insert(0, t);
}

PreviewCache::RowStore::RowStore(PreviewCache& c, ImageAccessor* d, const IntRect& r, uint32_t k)
    : cache(c), dest(d), rect(r), key(k)
{
    ZelImage* target = GetTargetImage(dest);
    const bool inside = HoldsRect(target, r);
    if (!inside) return;
    rowBytes = int32_t(target->format.GetBytesPerPixel() * uint32_t(r.width));
    capacity = uint64_t(rowBytes) * uint64_t(r.height);
    block = cache.TakeBlock(capacity);
    if (block) image = target;
}

PreviewCache::RowStore::~RowStore()
{
    if (block) cache.KeepSpare(block, capacity);
}

void PreviewCache::RowStore::Add(int32_t end)
{
    if (!image) return;
    if (end > rect.height) end = rect.height;
    const int64_t xBytes = int64_t(rect.x) * image->format.GetBitsPerPixel() / 8;
    for (; copied < end; ++copied)
        StoreRow(block + int64_t(copied) * rowBytes,
                 image->data + int64_t(rect.y + copied) * image->stride + xBytes, uint64_t(rowBytes));
}

void PreviewCache::RowStore::Finish(int32_t rows)
{
    if (rows > rect.height) rows = rect.height;
    if (rows <= 0) return;
    // Whatever could not be copied as it came (no image in memory, or no block) is stored the
    // plain way, which keeps the tile's place in the cache all the same.
    if (!image)
    {
        cache.Store(dest, IntRect(rect.x, rect.y, rect.width, rows), key);
        return;
    }
    Add(rows);
    EndStoredRows();
    if (uint8_t* dropped = cache.MakeRoom(key, capacity)) cache.KeepSpare(dropped, capacity);
    auto* t = new CacheImage;
    t->key = key;
    t->width = rect.width;
    t->rows = rows;
    t->rowBytes = rowBytes;
    t->pixels = block;
    t->capacity = capacity;
    block = nullptr;
    image = nullptr;
    cache.tiles.Insert(0, t);
}
