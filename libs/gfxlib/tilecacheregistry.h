// The process-wide named tile caches: at most two tags per name (the current rendering and
// the one before), handed out to the tile-cache filters. A cache a running filter holds is
// never deleted or re-tagged under it: it is taken out of the registry instead and freed
// when the last holder lets go.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "libs/gfxlib/tilecache.h"
#include "zel/zelthread.h"

class TileCacheRegistry
{
public:
    static constexpr uint64_t kDefaultMemoryLimit = 128u << 20;

    static TileCacheRegistry& Instance();

    // A cache for this name and tag, held by the caller until ReleaseCache.
    TileCache* GetCache(const char* name, int32_t sizePow2, int32_t maxTiles, int32_t bytesPerPixel,
                        int32_t channelCount, const char* tag);
    void ReleaseCache(TileCache* cache);
    void RemoveCache(const char* name);

    // The memory bound given to caches made from now on.
    void SetMemoryLimit(uint64_t bytes);
    uint64_t GetMemoryLimit();
    int32_t TagCount(const char* name);
    TileCache* FindCache(const char* name, const char* tag);

    ~TileCacheRegistry();

private:
    TileCacheRegistry();
    TileCacheRegistry(const TileCacheRegistry&) = delete;
    TileCacheRegistry& operator=(const TileCacheRegistry&) = delete;

    using Tags = std::unordered_map<std::string, TileCache*>;

    void RemoveLocked(const std::string& name);
    void Discard(TileCache* cache);
    void TrimLocked(Tags& tags);
    TileCache* MakeCache(const std::string& name, int32_t sizePow2, int32_t maxTiles, int32_t bytesPerPixel,
                         int32_t channelCount, const char* tag);

    ZelThreadLock lock;
    std::unordered_map<std::string, Tags> names;
    std::vector<TileCache*> orphans;
    int32_t counter = 0;
    uint64_t memoryLimit = kDefaultMemoryLimit;
};
