/*
 * Keeps images by key within a byte budget and lends them out through counted handles. The cache
 * lock guards the map, the clock and the byte totals; each entry's own lock guards its use count
 * and detached flag. Where both are needed the cache lock is taken first. Releasing a handle takes
 * the entry lock alone, so readers can let go without waiting for the cache.
 */
#include "libs/service/zelimagecache.h"

#include "zel/zelimage.h"

ImageCacheEntry::ImageCacheEntry(const std::string& k, ZelImage* i) : image(i), key(k) {}

ImageCacheEntry::~ImageCacheEntry()
{
    delete image;
}

uint64_t ImageCacheEntry::Bytes() const
{
    if (!image) return 0;
    // Widened to 64 bits before negating, so the smallest stride cannot overflow. Three rows with
    // stride -64 count as 192 bytes.
    const int64_t stride = image->stride < 0 ? -int64_t(image->stride) : int64_t(image->stride);
    return uint64_t(image->height) * uint64_t(stride);
}

ImageCacheHandle::ImageCacheHandle(ImageCacheEntry* e) : entry(e)
{
    if (!entry) return;
    ZelLockGuard guard(entry->lock, __LINE__, __FILE__);
    // Expects a count of 0 or more: added to the unfetched mark -1, the first hold would give 0
    // and look idle.
    entry->uses += 1;
}

ImageCacheHandle& ImageCacheHandle::operator=(ImageCacheHandle&& other) noexcept
{
    // Without this test a self-move would release the hold and leave the handle empty.
    if (this != &other)
    {
        Release();
        entry = other.entry;
        other.entry = nullptr;
    }
    return *this;
}

ZelImage* ImageCacheHandle::GetImage() const
{
    return entry ? entry->image : nullptr;
}

void ImageCacheHandle::Release()
{
    if (!entry) return;
    ImageCacheEntry* e = entry;
    // Cleared first, so a second Release or the destructor does not drop the hold twice.
    entry = nullptr;
    bool last = false;
    {
        ZelLockGuard guard(e->lock, __LINE__, __FILE__);
        e->uses -= 1;
        last = e->detached && e->uses <= 0;
    }
    // A detached entry is in no map: its last holder is the only one who still knows it.
    if (last) delete e;
}

ZelKeyedImageCache::ZelKeyedImageCache(uint64_t budgetBytes, bool allowGrowth) : budget(budgetBytes), grow(allowGrowth) {}

ZelKeyedImageCache::~ZelKeyedImageCache()
{
    for (auto& kv : entries)
        delete kv.second;
    entries.clear();
}

ImageCacheHandle ZelKeyedImageCache::Lookup(const std::string& key)
{
    ZelLockGuard guard(lock, __LINE__, __FILE__);
    auto it = entries.find(key);
    if (it == entries.end()) return ImageCacheHandle();
    ImageCacheEntry* e = it->second;
    {
        ZelLockGuard entryGuard(e->lock, __LINE__, __FILE__);
        e->stamp = clock;
        // The first lookup ends the unfetched protection; the handle made below then raises the
        // count to 1.
        if (e->uses == -1) e->uses = 0;
    }
    clock += 1;
    // Built while the cache lock is still held, so no eviction can slip in before the hold counts.
    // The entry guard has already ended because the handle's constructor takes that lock itself.
    return ImageCacheHandle(e);
}

bool ZelKeyedImageCache::Contains(const std::string& key)
{
    ZelLockGuard guard(lock, __LINE__, __FILE__);
    return entries.count(key) != 0;
}

void ZelKeyedImageCache::Store(const std::string& key, ZelImage* image, bool notYetFetched)
{
    ZelLockGuard guard(lock, __LINE__, __FILE__);
    ImageCacheEntry* e = new ImageCacheEntry(key, image);
    e->stamp = clock;
    clock += 1;
    e->uses = notYetFetched ? -1 : 0;
    auto it = entries.find(key);
    if (it != entries.end())
    {
        // The replaced entry leaves the map and the count now; a held one lives on until its
        // last handle goes, so no pixels are freed under a reader.
        ImageCacheEntry* old = it->second;
        used -= old->Bytes();
        bool held = false;
        {
            ZelLockGuard entryGuard(old->lock, __LINE__, __FILE__);
            // No new hold can start under the cache lock, so the count can only fall. Either it is
            // already 0 and the entry is deleted here, or the flag is set and the last Release
            // deletes it.
            held = old->uses > 0;
            if (held) old->detached = true;
        }
        if (!held) delete old;
        it->second = e;
    }
    else
    {
        entries.emplace(key, e);
    }
    used += e->Bytes();
    // Ends when the total fits or nothing is idle. An entry stored as already fetched is a
    // candidate too, and goes itself if no other is idle.
    while (used > budget)
        if (!EvictOne()) break;
}

bool ZelKeyedImageCache::EvictOne()
{
    auto victim = entries.end();
    int32_t oldest = 0;
    for (auto it = entries.begin(); it != entries.end(); ++it)
    {
        ImageCacheEntry* e = it->second;
        int32_t uses = 0;
        {
            ZelLockGuard entryGuard(e->lock, __LINE__, __FILE__);
            uses = e->uses;
        }
        // Skips both unfetched (-1) and held (above 0) entries. An idle one stays idle during the
        // scan, since Lookup needs the cache lock the caller holds.
        if (uses != 0) continue;
        if (victim == entries.end() || e->stamp < oldest)
        {
            victim = it;
            oldest = e->stamp;
        }
    }
    if (victim == entries.end())
    {
        // With a budget of 300 and four unfetched images of 100 bytes, the budget becomes 400.
        // False ends the caller's loop either way.
        if (grow) budget = used;
        return false;
    }
    ImageCacheEntry* e = victim->second;
    entries.erase(victim);
    used -= e->Bytes();
    delete e;
    return true;
}

uint64_t ZelKeyedImageCache::GetBudget()
{
    ZelLockGuard guard(lock, __LINE__, __FILE__);
    return budget;
}

uint64_t ZelKeyedImageCache::GetUsedBytes()
{
    ZelLockGuard guard(lock, __LINE__, __FILE__);
    return used;
}

int32_t ZelKeyedImageCache::GetClock()
{
    ZelLockGuard guard(lock, __LINE__, __FILE__);
    return clock;
}

int32_t ZelKeyedImageCache::GetCount()
{
    ZelLockGuard guard(lock, __LINE__, __FILE__);
    return int32_t(entries.size());
}

// Reads without stamping, so looking does not alter the eviction order. Either output may be null,
// and both stay untouched when the key is missing.
bool ZelKeyedImageCache::Inspect(const std::string& key, int32_t* uses, int32_t* stamp)
{
    ZelLockGuard guard(lock, __LINE__, __FILE__);
    auto it = entries.find(key);
    if (it == entries.end()) return false;
    ZelLockGuard entryGuard(it->second->lock, __LINE__, __FILE__);
    if (uses) *uses = it->second->uses;
    if (stamp) *stamp = it->second->stamp;
    return true;
}
