/*
 * Holds three replaceable function pointers through which the resize core reaches the external
 * scaler. The getters call whatever is stored at that moment, so an answer may change once another
 * function is installed.
 */
#include "common/gfxlibinterface/externalscaler.h"

#include <atomic>

namespace
{
// Installed at start-up, read by job threads.
std::atomic<ExternalTileSizeQuery> tileSizeQuery{&ExternalTileSizeStandIn};
std::atomic<ExternalCacheRelease> cacheRelease{&ExternalCacheReleaseStandIn};
std::atomic<ExternalFailureCount> failureCount{&ExternalFailureCountStandIn};
} // namespace

int32_t ExternalTileSizeStandIn()
{
    return 0;
}

void ExternalCacheReleaseStandIn() {}

int32_t ExternalFailureCountStandIn()
{
    return 0;
}

int32_t GetExternalScalerFailureCount()
{
    return failureCount.load()();
}

void SetExternalFailureCount(ExternalFailureCount count)
{
    failureCount.store(count ? count : &ExternalFailureCountStandIn);
}

int32_t GetExternalScalerDefaultTileSize()
{
    return tileSizeQuery.load()();
}

void ReleaseExternalScalerCache()
{
    cacheRelease.load()();
}

void SetExternalTileSizeQuery(ExternalTileSizeQuery query)
{
    tileSizeQuery.store(query ? query : &ExternalTileSizeStandIn);
}

void SetExternalCacheRelease(ExternalCacheRelease release)
{
    cacheRelease.store(release ? release : &ExternalCacheReleaseStandIn);
}
