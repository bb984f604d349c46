// Passes its input through unchanged while keeping every row it sees in a named tile cache,
// so later runs (and other threads) copy rows already seen instead of running the filters
// upstream. The cache is held from Prepare to Finish; the tiles this run filled stay pinned
// until then, and become free for recycling afterwards.
#pragma once

#include <vector>

#include "libs/gfxlib/gfxfilter.h"
#include "libs/gfxlib/tilecache.h"

class CacheFilter : public GfxFilter
{
public:
    static const char* const kDescription;

    int32_t prefillRow = 0;
    bool prefill = false;
    TileCache* cache = nullptr;
    std::vector<CacheTile*> scratch;
    TileCache::FillCounts fills;
    std::vector<uint8_t> convertRow;

    ~CacheFilter() override;

    void GetSourceArea(IntRect& rect, int input) override;
    void Prepare() override;
    void ProcessLine(int32_t x, int32_t y, int32_t width, ImageAccessor* dest) override;
    void Finish() override;

    static GfxFilter* Create(GfxFilterHost* host, int instance)
    {
        return CreateGfxFilter<CacheFilter>(host, instance);
    }

private:
    void ReleaseCache();
};
