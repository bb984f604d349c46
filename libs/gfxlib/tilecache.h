// A named cache of square tiles of one image, shared by every worker thread and kept between
// runs, so that a preview of a region already rendered copies its rows instead of running
// the filters upstream again. Its memory is bounded: once the bound is reached, tiles nobody
// uses are recycled, oldest first, and rows that find no free tile pass straight through.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <unordered_map>
#include <vector>

#include "zel/zelstring.h"
#include "zel/zelthread.h"

class GfxFilter;
class ImageAccessor;

// Where the cache's lock diagnostics say they come from.
extern const char* const kTileCacheSourceTag;

class CacheTile
{
public:
    ZelThreadLock lock{"CacheTile::lock"};
    int32_t x = 0, y = 0;
    int32_t size = 0; // S, the side in pixels
    int32_t bytesPerPixel = 0;
    int32_t lastUse = 0;
    int32_t rowStride = 0;
    uint8_t* pixels = nullptr; // S rows of rowStride bytes, then S row flags
    std::atomic<int32_t> readers{0};
    std::atomic<int32_t> fillCount{0};
    std::atomic<int32_t> status{0};
    // Under the cache lock: the tile's place in the cache's list of tiles that may be taken
    // over (-1 when not listed), and whether it left that list because a run holds it.
    int32_t candidateSlot = -1;
    bool parked = false;
    // Under the cache lock: whether the tile waits in the queue of held tiles, and its last
    // use when the clock hand last passed it.
    bool queued = false;
    int32_t clockUse = 0;

    CacheTile(int32_t size, int32_t bytesPerPixel);
    ~CacheTile();
    CacheTile(const CacheTile&) = delete;
    CacheTile& operator=(const CacheTile&) = delete;

    uint8_t* Row(int32_t r) { return pixels + static_cast<int64_t>(r) * rowStride; }
    uint8_t& RowFlag(int32_t r) { return pixels[static_cast<int64_t>(size) * rowStride + r]; }
    bool HasRow(int32_t r) { return pixels && r >= 0 && r < size && RowFlag(r) != 0; }
    // Marks image row y as no longer valid in this tile.
    void InvalidateRow(int32_t y);
    void Clear();
    uint64_t Bytes() const { return static_cast<uint64_t>(size) * static_cast<uint64_t>(rowStride + 1); }
};

class TileCache
{
public:
    // Tiles whose fill count one caller raised, with how often; handed back at its end.
    using FillCounts = std::unordered_map<CacheTile*, int32_t>;

    int32_t lastHandedOut = 0;
    int32_t sizePow2 = 0;
    ZelThreadLock lock{"TileCache::lock"};
    std::unordered_map<uint64_t, CacheTile*> tiles;
    int32_t accessCount = 0;
    int32_t tileLimit = 1;
    int32_t bytesPerPixel = 0, channelCount = 0;
    int32_t rangeStart = 0, rangeEnd = 0;
    ZelThreadLock tagLock{"TileCache::tagLock"};
    String tag;
    bool automaticLimit = false;
    bool handedOut = false;

    // Registry bookkeeping: the name it is filed under, how many running filters hold it
    // (guarded by the registry lock) and whether it was taken out of the registry while held.
    String name;
    int32_t holders = 0;
    bool orphaned = false;
    uint64_t memoryLimit = 0;

    TileCache(int32_t sizePow2, int32_t maxTiles, int32_t bytesPerPixel, int32_t channelCount,
              const char* tag, uint64_t memoryLimit);
    ~TileCache();
    TileCache(const TileCache&) = delete;
    TileCache& operator=(const TileCache&) = delete;

    int32_t TileSize() const { return 1 << sizePow2; }
    // The most tiles the memory bound allows, at least one.
    int32_t MaxTilesInMemory() const;
    int32_t TileCount();
    int32_t GetTileLimit();

    void SetMaxTiles(int32_t n, bool force);
    void GetTiles(int32_t x, int32_t y, int32_t width, std::vector<CacheTile*>& list);
    // Delivers columns x .. x + width - 1 of row y into out (null: only fill the tiles),
    // from the tiles where they hold the row, else read once from the source and kept.
    void ReadTilesInto(ImageAccessor* source, uint8_t* out, int32_t x, int32_t y, int32_t width,
                       GfxFilter* reader, std::vector<CacheTile*>& list, FillCounts* fills);
    void ReadTiles(ImageAccessor* source, ImageAccessor* dest, int32_t x, int32_t y, int32_t width,
                   GfxFilter* reader, std::vector<CacheTile*>& list, FillCounts* fills);
    void ReleaseRow(int32_t x, int32_t y, int32_t width, std::vector<CacheTile*>& list);
    void ReleaseFills(FillCounts& fills);
    void ClearTiles();
    void SetTag(const char* tag);

private:
    // Tiles that may be free. A tile some run holds by its fill count leaves the list the first
    // time a search meets it and comes back when the count drops to 0, so that a cache whose
    // tiles are all held answers at once instead of walking every tile for every row.
    std::vector<CacheTile*> candidates;
    void AddCandidate(CacheTile* t);
    void RemoveCandidate(CacheTile* t);
    void Park(CacheTile* t);
    // Held tiles, in the order they were parked. Once the memory bound is reached and no free
    // tile is left, a held tile nobody has used since the hand last passed it is taken over
    // (its rows are made again if its run still wants them), so a run larger than the bound
    // keeps a working set of recent tiles instead of passing every new row straight through.
    std::deque<CacheTile*> heldQueue;
    CacheTile* TakeHeldTile();

    CacheTile* TakeTile();
    CacheTile* FindFreeTile();
    int32_t FloorToTile(int32_t v) const;
    static uint64_t Key(int32_t x, int32_t y)
    {
        return (static_cast<uint64_t>(static_cast<uint32_t>(x)) << 32) | static_cast<uint32_t>(y);
    }
};
