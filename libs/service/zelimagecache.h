// A keyed store of images with a byte budget and least-recently-used eviction. Each store and
// each successful lookup stamps the entry with the cache's clock; eviction takes the idle entry
// with the oldest stamp. An entry stored as "not yet fetched" is never evicted before its first
// lookup, and an entry that a handle holds is never evicted at all. When everything stored is
// held or unfetched the budget grows to what is used (if growing is allowed) rather than fail.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "zel/zelthread.h"

class ZelImage;
class ZelKeyedImageCache;

class ImageCacheEntry
{
public:
    ImageCacheEntry(const std::string& key, ZelImage* image);
    ~ImageCacheEntry();
    ImageCacheEntry(const ImageCacheEntry&) = delete;
    ImageCacheEntry& operator=(const ImageCacheEntry&) = delete;

    uint64_t Bytes() const;

    ZelImage* image = nullptr; // owned
    std::string key;
    int32_t stamp = 0;
    // -1: stored and not yet fetched; 0: idle; > 0: held by that many handles.
    int32_t uses = 0;
    // Replaced by a later store under the same key while held: out of the map and out of the
    // byte count, freed by its last handle.
    bool detached = false;
    ZelThreadLock lock{"ImageCacheEntry::m_lock"};
};

// One hold on an entry. Empty when the lookup found nothing. Moving passes the hold on.
class ImageCacheHandle
{
public:
    ImageCacheHandle() = default;
    explicit ImageCacheHandle(ImageCacheEntry* entry);
    ~ImageCacheHandle() { Release(); }
    ImageCacheHandle(const ImageCacheHandle&) = delete;
    ImageCacheHandle& operator=(const ImageCacheHandle&) = delete;
    ImageCacheHandle(ImageCacheHandle&& other) noexcept : entry(other.entry) { other.entry = nullptr; }
    ImageCacheHandle& operator=(ImageCacheHandle&& other) noexcept;

    bool IsEmpty() const { return entry == nullptr; }
    ZelImage* GetImage() const;
    void Release();

private:
    ImageCacheEntry* entry = nullptr;
};

class ZelKeyedImageCache
{
public:
    ZelKeyedImageCache(uint64_t budgetBytes, bool allowGrowth);
    // Deletes every entry and its image; handles must have been released.
    ~ZelKeyedImageCache();
    ZelKeyedImageCache(const ZelKeyedImageCache&) = delete;
    ZelKeyedImageCache& operator=(const ZelKeyedImageCache&) = delete;

    ImageCacheHandle Lookup(const std::string& key);
    bool Contains(const std::string& key);
    // Takes the image. notYetFetched protects it from eviction until its first lookup.
    void Store(const std::string& key, ZelImage* image, bool notYetFetched);

    uint64_t GetBudget();
    uint64_t GetUsedBytes();
    int32_t GetClock();
    int32_t GetCount();
    // The entry's uses and stamp; false when the key is not stored.
    bool Inspect(const std::string& key, int32_t* uses, int32_t* stamp);

private:
    // With the cache lock held: true when one entry went.
    bool EvictOne();

    std::map<std::string, ImageCacheEntry*> entries;
    uint64_t budget = 0;
    uint64_t used = 0;
    int32_t clock = 0;
    bool grow = false;
    ZelThreadLock lock{"ZelKeyedImageCache::m_lock"};
};
