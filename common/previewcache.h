// The last 11 resized preview tiles, each keyed by a 32-bit hash of everything that
// decides its pixels (method, settings, source state, rectangles), most recently stored
// or used first. A tile may hold only the upper rows of its rectangle when a render was
// interrupted; a later run copies those and resumes below them. Used by the navigator's
// rendering thread alone, so it has no lock.
#pragma once

#include <cstdint>

#include "zel/ptrlist.h"
#include "zel/zelgeometry.h"

class ImageAccessor;
class ZelImage;

// h = ((h xor v) rotated left by 11) + 666.
inline uint32_t MixHashValue(uint32_t h, uint32_t v)
{
    const uint32_t x = h ^ v;
    return ((x << 11) | (x >> 21)) + 666u;
}
// The same step with v = HashData of the block.
uint32_t MixHashData(uint32_t h, const void* data, uint64_t size);

// The key of a preview tile: the method code, both rectangles (the source one as whole
// numbers), the source state hash and the settings hash.
uint32_t ComputePreviewCacheKey(uint32_t methodId, const FloatRect& sourceRect, const IntRect& destRect,
                                uint32_t sourceHash, uint32_t settingsHash);

class PreviewCache
{
public:
    static constexpr uint64_t kMaxTiles = 11;

    struct CacheImage
    {
        int32_t width = 0;
        int32_t rows = 0; // 0 when the copy could not be allocated
        int32_t rowBytes = 0;
        uint32_t key = 0;
        uint8_t* pixels = nullptr; // rows x rowBytes, owned
        uint64_t capacity = 0;     // bytes of the pixels' block

        ~CacheImage();
    };

    PreviewCache() = default;
    PreviewCache(const PreviewCache&) = delete;
    PreviewCache& operator=(const PreviewCache&) = delete;
    virtual ~PreviewCache();

    // Copies the stored rows of the tile into the destination image at the position and
    // answers their number; 0 without a tile.
    int32_t Lookup(ImageAccessor* dest, const IntPoint& pos, uint32_t key);
    // Keeps a copy of that rectangle of the destination image.
    void Store(ImageAccessor* dest, const IntRect& rect, uint32_t key);

    // The same on the image itself.
    int32_t Lookup(ZelImage* image, const IntPoint& pos, uint32_t key);
    void Store(ZelImage* image, const IntRect& rect, uint32_t key);

    uint64_t GetCount() const { return tiles.Count(); }
    bool Holds(uint32_t key) const;

    // A tile stored while a method writes its rows in order from the top: each Add copies the
    // rows written since the last one, while they are still in the writing thread's cache,
    // instead of the whole tile at the end. Finish keeps the tile exactly as Store would with
    // that height; a store that is not finished keeps nothing.
    class RowStore
    {
    public:
        RowStore(PreviewCache& cache, ImageAccessor* dest, const IntRect& rect, uint32_t key);
        ~RowStore();
        RowStore(const RowStore&) = delete;
        RowStore& operator=(const RowStore&) = delete;
        // Rows 0 .. end - 1 of the rectangle are in the destination and stay as they are.
        void Add(int32_t end);
        // Keeps the first rows of the rectangle as the tile of the key.
        void Finish(int32_t rows);

    private:
        PreviewCache& cache;
        ImageAccessor* dest;
        ZelImage* image = nullptr;
        IntRect rect;
        uint32_t key;
        int32_t rowBytes = 0;
        uint8_t* block = nullptr; // owned until Finish
        uint64_t capacity = 0;
        int32_t copied = 0;
    };

    // The in-memory image behind a destination accessor, or null.
    static ZelImage* GetTargetImage(ImageAccessor* dest);

private:
    // Makes room for a tile of the key: drops the tiles of that key and, when full, the oldest.
    // The first dropped block of the given size is handed back (owned by the caller), the
    // rest are freed.
    uint8_t* MakeRoom(uint32_t key, uint64_t bytes);
    // A block of that size: the spare one when it fits, else a new one (null when memory ran out).
    uint8_t* TakeBlock(uint64_t bytes);
    void KeepSpare(uint8_t* block, uint64_t bytes);

    DynList<CacheImage> tiles;
    // The block of the last tile that went, for the next tile stored as its rows come.
    uint8_t* spare = nullptr;
    uint64_t spareBytes = 0;
};
