/*
 * Keeps rows of a source image in square tiles so that repeated reads need not go back to the
 * source. GetTiles finds or makes the tiles under a request and pins them; ReadTilesInto then
 * copies rows out, filling missing ones from the source under each tile's own lock, and unpins
 * them. The cache lock guards the map, the candidate list and the held queue, and is taken before
 * a tile's lock where both are needed. Fill counts mark tiles as held until ReleaseFills, which
 * steers reuse towards other tiles first.
 */
#include "libs/gfxlib/tilecache.h"

#include <cstring>

#include "libs/gfxlib/imageaccessor.h"
#include "zel/zelmem.h"

const char* const kTileCacheSourceTag = "libs/gfxlib/kovi/cachefilter";

namespace
{
// Line numbers the lock diagnostics have always carried, so logs stay comparable.
enum LockSite
{
    kSiteSetMaxTiles = 99,
    kSiteGetTiles = 138,
    kSiteReleaseRow = 202,
    kSiteClearTiles = 374,
    kSiteInvalidateRow = 37,
    kSiteClear = 51,
    kSiteSetTag = 133
};

// Holds the lock until the end of the scope, so early returns such as the one in SetTag release it
// too. Copying is ruled out because it would unlock twice.
struct Locked
{
    ZelThreadLock& l;
    Locked(ZelThreadLock& lock, int line) : l(lock) { l.Lock(nullptr, line, kTileCacheSourceTag); }
    ~Locked() { l.Unlock(); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
};
} // namespace

CacheTile::CacheTile(int32_t s, int32_t bpp) : size(s), bytesPerPixel(bpp)
{
    // Rows are padded to a multiple of 8 bytes: 4 pixels of 3 bytes take 12 and get a stride of
    // 16.
    rowStride = (s * bpp + 7) / 8 * 8;
    pixels = static_cast<uint8_t*>(ZelMalloc(Bytes()));
    // One flag byte per row follows the pixel rows. Only the flags are zeroed, since a row's
    // pixels mean nothing until its flag is set. When the allocation fails, pixels stays null and
    // GetTiles discards the tile.
    if (pixels) std::memset(pixels + static_cast<int64_t>(size) * rowStride, 0, static_cast<size_t>(size));
}

CacheTile::~CacheTile()
{
    ZelFree(pixels);
}

void CacheTile::InvalidateRow(int32_t row)
{
    Locked guard(lock, kSiteInvalidateRow);
    // The row is given in image coordinates; a row outside this tile is ignored.
    const int32_t r = row - y;
    if (pixels && r >= 0 && r < size) RowFlag(r) = 0;
}

void CacheTile::Clear()
{
    Locked guard(lock, kSiteClear);
    // Dropping the flags is enough to empty the tile; the old pixels stay in memory but are no
    // longer taken as valid.
    if (pixels) std::memset(pixels + static_cast<int64_t>(size) * rowStride, 0, static_cast<size_t>(size));
    status = 0;
}

TileCache::TileCache(int32_t power, int32_t maxTiles, int32_t bpp, int32_t channels, const char* t,
                     uint64_t limit)
    : sizePow2(power), tileLimit(maxTiles), bytesPerPixel(bpp), channelCount(channels), tag(t ? t : ""),
      automaticLimit(maxTiles == 0), memoryLimit(limit)
{
    tiles.max_load_factor(1.0f);
    // A maximum of 0 means automatic: the limit starts at 1 and GetTiles raises it as it learns
    // how wide the requests are.
    if (automaticLimit) tileLimit = 1;
    if (tileLimit > MaxTilesInMemory()) tileLimit = MaxTilesInMemory();
}

TileCache::~TileCache()
{
    for (auto& e : tiles)
        delete e.second;
}

int32_t TileCache::MaxTilesInMemory() const
{
    const int64_t S = TileSize();
    const uint64_t tileBytes =
        static_cast<uint64_t>(S) * static_cast<uint64_t>((S * bytesPerPixel + 7) / 8 * 8 + 1);
    // A tile costs S rows of stride plus one flag byte. With S = 64 and 4 bytes per pixel that is
    // 64 * 257 = 16448 bytes, so a limit of 1048576 bytes allows 63 tiles. The result is at least
    // 1, even when a single tile exceeds the limit.
    const uint64_t n = tileBytes ? memoryLimit / tileBytes : 0;
    return n < 1 ? 1 : n > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(n);
}

int32_t TileCache::TileCount()
{
    ZelLockGuard guard(lock);
    return static_cast<int32_t>(tiles.size());
}

int32_t TileCache::GetTileLimit()
{
    ZelLockGuard guard(lock);
    return tileLimit;
}

int32_t TileCache::FloorToTile(int32_t v) const
{
    // An arithmetic shift rounds toward minus infinity, so x = -1 lies in the tile at -S.
    return static_cast<int32_t>((static_cast<int64_t>(v) >> sizePow2) << sizePow2);
}

// Lists a tile for reuse, once at most. An entry it may still have in heldQueue is left there and
// dropped when TakeHeldTile comes across it.
void TileCache::AddCandidate(CacheTile* t)
{
    if (t->candidateSlot >= 0) return;
    t->parked = false;
    t->candidateSlot = static_cast<int32_t>(candidates.size());
    candidates.push_back(t);
}

// Moves the last entry into the gap, so removal takes constant time but does not keep the order.
// The slot of t is reset last because t may itself be the last entry, whose slot was just written.
void TileCache::RemoveCandidate(CacheTile* t)
{
    const int32_t slot = t->candidateSlot;
    if (slot < 0) return;
    CacheTile* last = candidates.back();
    candidates[static_cast<size_t>(slot)] = last;
    last->candidateSlot = slot;
    candidates.pop_back();
    t->candidateSlot = -1;
}

void TileCache::Park(CacheTile* t)
{
    RemoveCandidate(t);
    t->parked = true;
    // The queued flag keeps a tile from entering heldQueue twice when it is parked again before
    // its old entry is gone.
    if (t->queued) return;
    t->queued = true;
    t->clockUse = t->lastUse;
    heldQueue.push_back(t);
}

CacheTile* TileCache::TakeHeldTile()
{
    // A clock over the held tiles: one used since the hand last passed it gets another round.
    for (size_t visits = heldQueue.size() * 2; visits > 0 && !heldQueue.empty(); visits--)
    {
        CacheTile* t = heldQueue.front();
        heldQueue.pop_front();
        if (!t->parked)
        {
            // Released and listed again since it was queued.
            t->queued = false;
            continue;
        }
        if (t->readers.load() != 0 || t->lastUse >= accessCount || t->lastUse != t->clockUse)
        {
            t->clockUse = t->lastUse;
            heldQueue.push_back(t);
            continue;
        }
        // Still held: it stays parked (the run's fill count is handed back to this same
        // object later) and is queued again at its new place.
        tiles.erase(Key(t->x, t->y));
        heldQueue.push_back(t);
        // GetTiles is about to set lastUse to this same count, so only a later use will earn the
        // tile another round.
        t->clockUse = accessCount;
        return t;
    }
    return nullptr;
}

CacheTile* TileCache::FindFreeTile()
{
    // Every tile not listed is held by a fill count, which only ReleaseFills lowers (under
    // this lock, putting the tile back once it reaches 0), so the listed tiles are all the
    // tiles that can be free.
    CacheTile* best = nullptr;
    for (size_t i = 0; i < candidates.size();)
    {
        CacheTile* t = candidates[i];
        if (t->fillCount.load() != 0)
        {
            // Park moves the last candidate into slot i, so i stays put and that tile is examined
            // next.
            Park(t);
            continue;
        }
        i++;
        // A lastUse equal to accessCount marks a tile of the request being served now; taking it
        // would pull it out from under an earlier column of the same row.
        if (t->lastUse >= accessCount || t->readers.load() != 0) continue;
        if (!best || t->lastUse < best->lastUse) best = t;
    }
    if (!best) return nullptr;
    // The chosen tile, the least recently used one, leaves both the list and the map, so the
    // caller must either map it again or delete it.
    RemoveCandidate(best);
    tiles.erase(Key(best->x, best->y));
    return best;
}

CacheTile* TileCache::TakeTile()
{
    if (CacheTile* t = FindFreeTile()) return t;
    // Every tile is in use: grow by one while the memory bound allows, else the caller
    // goes without a tile.
    if (tileLimit >= MaxTilesInMemory()) return TakeHeldTile();
    // The limit stays raised after this; a forced SetMaxTiles can bring it down again.
    tileLimit++;
    return new CacheTile(TileSize(), bytesPerPixel);
}

void TileCache::SetMaxTiles(int32_t n, bool force)
{
    Locked guard(lock, kSiteSetMaxTiles);
    automaticLimit = n == 0;
    if (n != 0)
    {
        // Without force the limit can only go up: asking for 4 when it is 9 leaves it at 9.
        if (force || tileLimit < n) tileLimit = n;
        if (tileLimit > MaxTilesInMemory()) tileLimit = MaxTilesInMemory();
        while (tileLimit < static_cast<int32_t>(tiles.size()))
        {
            CacheTile* t = FindFreeTile();
            if (!t) break; // the rest are in use; they go once released and taken over
            // A tile that was parked earlier may still have an entry in heldQueue, which would
            // point to freed memory after the delete.
            if (t->queued)
                for (auto it = heldQueue.begin(); it != heldQueue.end(); ++it)
                    if (*it == t)
                    {
                        heldQueue.erase(it);
                        break;
                    }
            delete t;
        }
    }
    else
    {
        if (force) tileLimit = static_cast<int32_t>(tiles.size());
        if (tileLimit == 0) tileLimit = 1;
    }
}

// Fills list with one entry per tile column from left to right, null where no tile could be had,
// so that entry i always stands for column FloorToTile(x) + i * S. Each tile returned has its
// readers count raised, and the caller must lower it when done; until then the tile is not reused.
void TileCache::GetTiles(int32_t x, int32_t y, int32_t width, std::vector<CacheTile*>& list)
{
    list.clear();
    if (width <= 0) return;
    Locked guard(lock, kSiteGetTiles);
    const int32_t end = x + width;
    // Equal ends mean no range has been recorded yet. Afterwards the range only widens, to cover
    // every request seen.
    if (rangeStart == rangeEnd)
    {
        rangeStart = x;
        rangeEnd = end;
    }
    else
    {
        if (x < rangeStart) rangeStart = x;
        if (end > rangeEnd) rangeEnd = end;
    }
    const int32_t S = TileSize();
    if (automaticLimit)
    {
        const int64_t columns =
            (static_cast<int64_t>(FloorToTile(rangeEnd - 1)) - FloorToTile(rangeStart)) / S + 1;
        // Room for three rows of tiles across the widest range. With S = 64 and a range of 0 to
        // 200 there are (192 - 0) / 64 + 1 = 4 columns, so 12 tiles are wanted.
        int64_t wanted = 3 * columns;
        if (wanted > MaxTilesInMemory()) wanted = MaxTilesInMemory();
        if (tileLimit < wanted) tileLimit = static_cast<int32_t>(wanted);
    }
    // Raised once per request, before the loop, so that all tiles of one request share the same
    // lastUse.
    accessCount++;
    const int32_t ty = FloorToTile(y);
    for (int64_t tx = FloorToTile(x); tx <= FloorToTile(end - 1); tx += S)
    {
        const int32_t ox = static_cast<int32_t>(tx);
        CacheTile* t = nullptr;
        auto it = tiles.find(Key(ox, ty));
        if (it != tiles.end())
            t = it->second;
        else
        {
            // Tiles are made freely up to one below the limit. With a limit of 3 the first two are
            // new, and the third call reuses a free tile or, if there is none, raises the limit.
            if (static_cast<int32_t>(tiles.size()) < tileLimit - 1)
                t = new CacheTile(S, bytesPerPixel);
            else if ((t = TakeTile()) != nullptr)
                t->Clear();
            if (t && !t->pixels)
            {
                delete t;
                t = nullptr;
            }
            if (t)
            {
                // The origin must be set before the tile is mapped, because later removal computes
                // the key from x and y.
                t->x = ox;
                t->y = ty;
                tiles[Key(ox, ty)] = t;
                AddCandidate(t);
            }
        }
        if (t)
        {
            t->readers++;
            t->lastUse = accessCount;
        }
        list.push_back(t);
    }
}

void TileCache::ReadTilesInto(ImageAccessor* source, uint8_t* out, int32_t x, int32_t y, int32_t width,
                              GfxFilter* reader, std::vector<CacheTile*>& list, FillCounts* fills)
{
    GetTiles(x, y, width, list);
    const int32_t S = TileSize(), bpp = bytesPerPixel;
    const int32_t x0 = FloorToTile(x);
    const int64_t end = static_cast<int64_t>(x) + width;
    // Copies the part of a row segment starting at column from that lies inside the request.
    auto deliver = [&](const uint8_t* row, int64_t from, int64_t n)
    {
        if (!out) return;
        // Clips the segment to the request. With S = 64, x = 70 and width 100, the tile at 64
        // delivers 58 pixels to offset 0 and the tile at 128 delivers 42 to offset 58.
        const int64_t a = from > x ? from : x, b = from + n < end ? from + n : end;
        if (b <= a) return;
        if (row)
            std::memcpy(out + (a - x) * bpp, row + (a - from) * bpp, static_cast<size_t>((b - a) * bpp));
        else
            std::memset(out + (a - x) * bpp, 0, static_cast<size_t>((b - a) * bpp));
    };
    auto count = [&](CacheTile* t)
    {
        // The count is kept twice, in the tile and in the caller's map, so that ReleaseFills can
        // later take off exactly what this caller added.
        if (!fills) return;
        t->fillCount++;
        (*fills)[t]++;
    };
    const size_t n = list.size();
    for (size_t i = 0; i < n;)
    {
        CacheTile* t = list[i];
        const int64_t tx = x0 + static_cast<int64_t>(i) * S;
        if (!t)
        {
            // No tile to keep this part in: read what was asked for and pass it on.
            const int64_t a = tx > x ? tx : x, b = tx + S < end ? tx + S : end;
            IntRect r(static_cast<int32_t>(a), y, static_cast<int32_t>(b - a), 1);
            uint8_t** rows = out ? source->GetRows(&r, reader) : nullptr;
            if (out) deliver(rows ? rows[0] : nullptr, a, b - a);
            i++;
            continue;
        }
        // Waiting is allowed here because no other tile lock is held by this loop at this point.
        // Whoever filled the tile meanwhile may have supplied the row, hence the check after
        // locking.
        t->lock.Lock(nullptr, __LINE__, kTileCacheSourceTag);
        count(t);
        if (t->HasRow(y - t->y))
        {
            deliver(t->Row(y - t->y), tx, S);
            t->lock.Unlock();
            // Lowered only after the unlock and the last access: once it reaches 0 another thread
            // may reuse or delete the tile.
            t->readers--;
            i++;
            continue;
        }
        // A run of neighbouring tiles that lack the row is read with one source request;
        // tiles another thread is filling are not waited for here.
        size_t j = i + 1;
        while (j < n && list[j] && list[j]->lock.TryLock())
        {
            if (list[j]->HasRow(y - list[j]->y))
            {
                // This tile ends the run uncounted; it is counted and delivered when the outer
                // loop reaches it.
                list[j]->lock.Unlock();
                break;
            }
            count(list[j]);
            j++;
        }
        // Whole tiles are requested even when the caller wants less, since a row flag vouches for
        // the full width of the tile.
        IntRect r(static_cast<int32_t>(tx), y, static_cast<int32_t>(j - i) * S, 1);
        uint8_t** rows = source ? source->GetRows(&r, reader) : nullptr;
        for (size_t k = i; k < j; k++)
        {
            CacheTile* rt = list[k];
            const uint8_t* seg = rows ? rows[0] + static_cast<int64_t>(k - i) * S * bpp : nullptr;
            if (seg)
            {
                std::memcpy(rt->Row(y - rt->y), seg, static_cast<size_t>(S) * static_cast<size_t>(bpp));
                // Set only after the copy. When the source gives no rows the flag stays 0, so the
                // caller gets zeros now and the next read tries again.
                rt->RowFlag(y - rt->y) = 1;
            }
            deliver(seg, x0 + static_cast<int64_t>(k) * S, S);
            rt->lock.Unlock();
            rt->readers--;
        }
        i = j;
    }
}

void TileCache::ReadTiles(ImageAccessor* source, ImageAccessor* dest, int32_t x, int32_t y, int32_t width,
                          GfxFilter* reader, std::vector<CacheTile*>& list, FillCounts* fills)
{
    // Without a dest the call merely fills the cache. When a dest gives no buffer, nothing is read
    // and no tile is pinned.
    uint8_t* out = dest ? dest->GetWriteBuffer(x, y, width, reader) : nullptr;
    if (dest && !out) return;
    ReadTilesInto(source, out, x, y, width, reader, list, fills);
    if (dest) dest->FlushWriteBuffer(reader);
}

void TileCache::ReleaseRow(int32_t x, int32_t y, int32_t width, std::vector<CacheTile*>& list)
{
    // Only tiles that exist can hold the row; none is made just to be invalidated.
    list.clear();
    {
        Locked guard(lock, kSiteGetTiles);
        const int32_t S = TileSize(), ty = FloorToTile(y);
        for (int64_t tx = FloorToTile(x); tx <= FloorToTile(x + width - 1); tx += S)
        {
            auto it = tiles.find(Key(static_cast<int32_t>(tx), ty));
            if (it == tiles.end()) continue;
            // Pinning the tiles lets the cache lock go before the tile locks are awaited, so a
            // slow fill of one tile does not hold up the whole cache.
            it->second->readers++;
            list.push_back(it->second);
        }
    }
    for (CacheTile* t : list)
    {
        t->lock.Lock(nullptr, kSiteReleaseRow, kTileCacheSourceTag);
        const int32_t r = y - t->y;
        if (t->pixels && r >= 0 && r < t->size) t->RowFlag(r) = 0;
        t->lock.Unlock();
        t->readers--;
    }
    list.clear();
}

void TileCache::ReleaseFills(FillCounts& fills)
{
    if (fills.empty()) return;
    Locked guard(lock, kSiteGetTiles);
    // fetch_sub returns the value before the subtraction, so equality means the count has just
    // reached 0. A tile that is not parked is still listed and needs no adding.
    for (auto& e : fills)
        if (e.first->fillCount.fetch_sub(e.second) == e.second && e.first->parked) AddCandidate(e.first);
    // Emptied so that a second call with the same map takes nothing off twice.
    fills.clear();
}

void TileCache::ClearTiles()
{
    Locked guard(lock, kSiteClearTiles);
    // The tiles stay allocated and mapped, only their rows become invalid. Clear waits for each
    // tile's lock, so a fill in progress finishes first.
    for (auto& e : tiles)
        e.second->Clear();
    handedOut = false;
}

void TileCache::SetTag(const char* t)
{
    Locked guard(tagLock, kSiteSetTag);
    // An unchanged tag keeps the cached rows; a different one means they no longer apply and all
    // are dropped. Null counts as the empty tag.
    if (tag == (t ? t : "")) return;
    tag = String(t ? t : "");
    ClearTiles();
}
