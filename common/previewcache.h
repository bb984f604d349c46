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

    // The in-memory image behind a destination accessor, or null.
    static ZelImage* GetTargetImage(ImageAccessor* dest);

private:
    DynList<CacheImage> tiles;
};
