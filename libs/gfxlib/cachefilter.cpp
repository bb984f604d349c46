/*
 * Rows pass from the source to the destination by way of a shared tile cache taken in Prepare:
 * equal pixel formats let the cache deliver straight to the destination, others go through
 * convertRow. GetSourceArea has to run before the first ProcessLine of a run, because it sets
 * prefillRow, the next row to load ahead. Each read is handed fills, and ReleaseCache gives that
 * record back together with the cache.
 */
#include "libs/gfxlib/cachefilter.h"

#include "libs/gfxlib/filterhost.h"
#include "libs/gfxlib/imageaccessor.h"
#include "libs/gfxlib/tilecacheregistry.h"
#include "zel/rowconvert.h"

const char* const CacheFilter::kDescription =
    "\x01id\x02 0xD023"
    "\x01name\x02 Tile Cache"
    "\x01params\x02 int SizePow2; min=2; max=14; def=6; int MaxTiles; min=0; max=1000000; def=0; "
    "text CacheName; def=TileCache; text CacheTag; def=t; bool Prefill; def=false;";

CacheFilter::~CacheFilter()
{
    ReleaseCache();
}

void CacheFilter::GetSourceArea(IntRect& rect, int)
{
    // Whole tiles are read, so every tile this run touches is filled across its width.
    const int pow = host->params->GetInt("SizePow2");
    // The edges move outwards to the tile grid: with SizePow2 6, x 70 and width 100 become left 64
    // and right 192, so width 128. The sums are 64-bit because x + width + tile size can exceed 32
    // bits.
    const int64_t left = (static_cast<int64_t>(rect.x) >> pow) << pow;
    const int64_t right = ((static_cast<int64_t>(rect.x) + rect.width + (int64_t(1) << pow) - 1) >> pow)
                          << pow;
    rect.x = static_cast<int32_t>(left);
    rect.width = static_cast<int32_t>(right - left);
    prefillRow = rect.y;
}

void CacheFilter::Prepare()
{
    // A cache still held from an earlier run goes back first, since the assignment below would
    // lose its pointer.
    ReleaseCache();
    ImageAccessor* src = Source(0);
    if (!src) return;
    const FilterParams* p = host->params;
    const int32_t maxTiles = p->GetInt("MaxTiles");
    prefill = p->GetInt("Prefill") != 0;
    const String name = p->GetText(p->FindParam("CacheName"));
    const String tag = p->GetText(p->FindParam("CacheTag"));
    const PixelFormat f = src->GetPixelFormat();
    cache = TileCacheRegistry::Instance().GetCache(name.c_str(), p->GetInt("SizePow2"), maxTiles,
                                                   f.GetBytesPerPixel(), f.GetChannelCount(), tag.c_str());
}

void CacheFilter::ProcessLine(int32_t x, int32_t y, int32_t width, ImageAccessor* dest)
{
    ImageAccessor* src = Source(0);
    if (!cache || !src || !dest || width <= 0) return;
    // Kept because prefillRow moves on below, while an abort needs the range loaded by this call.
    const int32_t firstPrefill = prefillRow;
    if (prefill && y >= prefillRow)
    {
        // With prefillRow 10 and y 12, rows 10 to 12 are requested over the full area width and
        // prefillRow becomes 13.
        for (int32_t row = prefillRow; row <= y; row++)
            cache->ReadTilesInto(src, nullptr, area.x, row, area.width, this, scratch, &fills);
        prefillRow = y + 1;
    }
    const PixelFormat sf = src->GetPixelFormat(), df = dest->GetPixelFormat();
    if (sf == df)
        cache->ReadTiles(src, dest, x, y, width, this, scratch, &fills);
    else
    {
        // Tiles hold the source's bytes; a destination in another format gets them converted.
        convertRow.resize(static_cast<size_t>(width) * static_cast<size_t>(sf.GetBytesPerPixel()));
        cache->ReadTilesInto(src, convertRow.data(), x, y, width, this, scratch, &fills);
        if (uint8_t* out = dest->GetWriteBuffer(x, y, width, this))
        {
            // When no conversion exists for the pair, the row is zeroed rather than flushed with
            // unset bytes.
            if (!ConvertPixelRow(sf, convertRow.data(), out, df, dest->keepAlpha, width, true, false))
                std::fill(out, out + static_cast<size_t>(width) * df.GetBytesPerPixel(), uint8_t(0));
            dest->FlushWriteBuffer(this);
        }
    }
    if (aborted || (aborted = host->IsAborted()))
    {
        // Rows read while the run is being torn down may be incomplete: none is served later.
        cache->ReleaseRow(x, y, width, scratch);
        if (prefill)
            for (int32_t row = firstPrefill; row < prefillRow && row != y; row++)
                cache->ReleaseRow(area.x, row, area.width, scratch);
    }
}

void CacheFilter::ReleaseCache()
{
    if (!cache) return;
    // The fills go back while the cache is still held. Clearing the pointer afterwards makes a
    // second call, such as the destructor's after Finish, do nothing.
    cache->ReleaseFills(fills);
    TileCacheRegistry::Instance().ReleaseCache(cache);
    cache = nullptr;
}

void CacheFilter::Finish()
{
    ReleaseCache();
}
