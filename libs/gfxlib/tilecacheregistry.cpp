/*
 * Files tile caches by name and then by tag, and counts how many callers hold each one. GetCache
 * finds, re-tags or makes a cache and raises its holder count; each such call needs one
 * ReleaseCache to lower it again. A cache is listed either in names or, once removed while held,
 * in orphans, and that list decides who deletes it. One lock guards both lists, the counts and the
 * memory limit; the private methods don't take it and rely on their caller having it.
 */
#include "libs/gfxlib/tilecacheregistry.h"

#include <algorithm>

namespace
{
enum LockSite
{
    kSiteRemoveCache = 445,
    kSiteGetCache = 463
};

// The tag plays no part here, so a cache that passes can be given another tag and used on.
bool Fits(const TileCache* c, int32_t sizePow2, int32_t bytesPerPixel, int32_t channelCount)
{
    return c->sizePow2 == sizePow2 && c->bytesPerPixel == bytesPerPixel && c->channelCount == channelCount;
}
} // namespace

TileCacheRegistry& TileCacheRegistry::Instance()
{
    static TileCacheRegistry registry;
    return registry;
}

TileCacheRegistry::TileCacheRegistry()
{
    names.max_load_factor(1.0f);
}

TileCacheRegistry::~TileCacheRegistry()
{
    for (auto& n : names)
        for (auto& t : n.second)
            delete t.second;
    for (TileCache* c : orphans)
        delete c;
}

TileCache* TileCacheRegistry::MakeCache(const std::string& name, int32_t sizePow2, int32_t maxTiles,
                                        int32_t bytesPerPixel, int32_t channelCount, const char* tag)
{
    TileCache* c = new TileCache(sizePow2, maxTiles, bytesPerPixel, channelCount, tag, memoryLimit);
    c->name = String(name.c_str());
    return c;
}

void TileCacheRegistry::Discard(TileCache* c)
{
    if (c->holders > 0)
    {
        // Tells ReleaseCache that the cache is now in orphans and no longer in names.
        c->orphaned = true;
        orphans.push_back(c);
    }
    else
        delete c;
}

TileCache* TileCacheRegistry::GetCache(const char* nameText, int32_t sizePow2, int32_t maxTiles,
                                       int32_t bytesPerPixel, int32_t channelCount, const char* tagText)
{
    const std::string name = nameText ? nameText : "", tag = tagText ? tagText : "";
    lock.Lock(nullptr, kSiteGetCache, kTileCacheSourceTag);
    TileCache* c = nullptr;
    for (;;)
    {
        Tags& tags = names[name];
        tags.max_load_factor(1.0f);
        auto found = tags.find(tag);
        if (found != tags.end())
            c = found->second;
        else if (tags.size() < 2)
            tags[tag] = c = MakeCache(name, sizePow2, maxTiles, bytesPerPixel, channelCount, tag.c_str());
        else
        {
            // The tag handed out longest ago gives way, unless a running filter holds it.
            auto oldest = tags.end();
            // Only caches without holders compete. With A stamped 3 but held and B stamped 5 and
            // free, a request for C takes B's place; with both held, C becomes a third tag until a
            // release trims it.
            for (auto it = tags.begin(); it != tags.end(); ++it)
                if (it->second->holders == 0 &&
                    (oldest == tags.end() || it->second->lastHandedOut < oldest->second->lastHandedOut))
                    oldest = it;
            if (oldest == tags.end())
                c = MakeCache(name, sizePow2, maxTiles, bytesPerPixel, channelCount, tag.c_str());
            else
            {
                TileCache* old = oldest->second;
                // The old tag has to go before the new one is filed: listed under both, the cache
                // would be deleted twice.
                tags.erase(oldest);
                if (Fits(old, sizePow2, bytesPerPixel, channelCount))
                {
                    c = old;
                    c->SetTag(tag.c_str());
                }
                else
                {
                    delete old;
                    c = MakeCache(name, sizePow2, maxTiles, bytesPerPixel, channelCount, tag.c_str());
                }
            }
            tags[tag] = c;
        }
        // A cache of another tile size or pixel layout would hand out rows of the wrong
        // size: the name starts over, and filters still holding its caches keep them.
        if (Fits(c, sizePow2, bytesPerPixel, channelCount)) break;
        // The entry behind tags is gone after this, so the next round looks the name up again,
        // finds no tags and makes a new cache.
        RemoveLocked(name);
    }
    c->SetMaxTiles(maxTiles, false);
    c->lastHandedOut = counter++;
    c->handedOut = true;
    // Counted before the lock is let go, so no other thread can evict or re-tag the cache between
    // its choice and its use.
    c->holders++;
    lock.Unlock();
    return c;
}

void TileCacheRegistry::TrimLocked(Tags& tags)
{
    while (tags.size() > 2)
    {
        auto oldest = tags.end();
        for (auto it = tags.begin(); it != tags.end(); ++it)
            if (it->second->holders == 0 &&
                (oldest == tags.end() || it->second->lastHandedOut < oldest->second->lastHandedOut))
                oldest = it;
        // The tags left are all held, so the name stays above two until a later release.
        if (oldest == tags.end()) return;
        delete oldest->second;
        tags.erase(oldest);
    }
}

void TileCacheRegistry::ReleaseCache(TileCache* c)
{
    if (!c) return;
    ZelLockGuard guard(lock);
    if (c->holders > 0) c->holders--;
    if (c->orphaned)
    {
        if (c->holders == 0)
        {
            // Taken off the list before the delete, or the destructor would free it a second time.
            orphans.erase(std::remove(orphans.begin(), orphans.end(), c), orphans.end());
            delete c;
        }
        return;
    }
    // A third tag made while both others were running goes back to two.
    auto n = names.find(c->name.c_str());
    if (n != names.end()) TrimLocked(n->second);
}

// GetCache calls this inside its own locked section, so the lock must already be held on entry.
void TileCacheRegistry::RemoveLocked(const std::string& name)
{
    auto n = names.find(name);
    if (n == names.end()) return;
    for (auto& t : n->second)
        Discard(t.second);
    names.erase(n);
}

void TileCacheRegistry::RemoveCache(const char* name)
{
    lock.Lock(nullptr, kSiteRemoveCache, kTileCacheSourceTag);
    RemoveLocked(name ? name : "");
    lock.Unlock();
}

void TileCacheRegistry::SetMemoryLimit(uint64_t bytes)
{
    ZelLockGuard guard(lock);
    memoryLimit = bytes;
}

uint64_t TileCacheRegistry::GetMemoryLimit()
{
    ZelLockGuard guard(lock);
    return memoryLimit;
}

int32_t TileCacheRegistry::TagCount(const char* name)
{
    ZelLockGuard guard(lock);
    auto n = names.find(name ? name : "");
    return n == names.end() ? 0 : static_cast<int32_t>(n->second.size());
}

// Adds no holder, so the pointer is good only until another call drops the cache.
TileCache* TileCacheRegistry::FindCache(const char* name, const char* tag)
{
    ZelLockGuard guard(lock);
    auto n = names.find(name ? name : "");
    if (n == names.end()) return nullptr;
    auto t = n->second.find(tag ? tag : "");
    return t == n->second.end() ? nullptr : t->second;
}
