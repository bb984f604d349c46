#include "common/gfxlibinterface/gfxfilterregistry.h"

#include <cstring>

#include "libs/gfxlib/cachefilter.h"
#include "libs/gfxlib/downsampler.h"
#include "libs/gfxlib/dummyfilter.h"
#include "libs/gfxlib/filmgrain.h"
#include "libs/gfxlib/gfxfilter.h"
#include "libs/gfxlib/lnvview2withusmdetail.h"
#include "libs/gfxlib/reducejpegartifacts.h"
#include "libs/gfxlib/simplescaler.h"
#include "zel/zelmem.h"

namespace
{

// Filters whose classes come with later engine work are registered by id and name only, so
// that every index keeps its place; their factory creates nothing yet.
const char* const kAdaptiveDescription = "\x01id\x02 0xA007\x01name\x02 Adaptive Scaling";
const char* const kTesselMaxDescription = "\x01id\x02 0xA002\x01name\x02 Tessel Max";
// STAND-IN for the neural subsystem's tiled GPU scaler ("Tessel Max AI", 0xA012): it makes no
// filter, so the method reports itself unavailable through its tile-size hook and a run that
// reaches it fails with a message. The neural subsystem replaces this entry in place from its
// start-up call.
const char* const kTesselMaxAIDescription = "\x01id\x02 0xA012\x01name\x02 Tessel Max AI";

GfxFilter* NotYetBuilt(GfxFilterHost*, int)
{
    return nullptr;
}

GfxFilter* ExternalCombinedScalerStandIn(GfxFilterHost*, int)
{
    return nullptr;
}

struct Registry
{
    const char** descriptions = nullptr;
    GfxFilterFactory* factories = nullptr;
    FilterInfo** infos = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
    int32_t references = 0;
};

Registry registry;

template <class T> void GrowInto(T*& list, int32_t count, int32_t capacity)
{
    T* grown = static_cast<T*>(ZelMalloc(sizeof(T) * size_t(capacity)));
    if (list && count > 0) std::memcpy(grown, list, sizeof(T) * size_t(count));
    ZelFree(list);
    list = grown;
}

void GrowList(int32_t needed)
{
    if (needed <= registry.capacity) return;
    int32_t capacity = registry.capacity > 0 ? registry.capacity : 64;
    while (capacity < needed)
        capacity *= 2;
    GrowInto(registry.descriptions, registry.count, capacity);
    GrowInto(registry.factories, registry.count, capacity);
    GrowInto(registry.infos, registry.count, capacity);
    registry.capacity = capacity;
}

} // namespace

void RegisterGfxFilters(GfxFilterRegisterCallback callback)
{
    callback(&SimpleScaler::Create, SimpleScaler::kDescription);
    callback(&LnvView2WithUsmDetail::Create, LnvView2WithUsmDetail::kDescription);
    callback(&NotYetBuilt, kAdaptiveDescription);
    callback(&DownSampler::Create, DownSampler::kDescription);
    callback(&NotYetBuilt, kTesselMaxDescription);
    callback(&FilmGrain::Create, FilmGrain::kDescription);
    callback(&DummyFilter::Create, DummyFilter::kDescription);
    callback(&ReduceJpegArtifacts::Create, ReduceJpegArtifacts::kDescription);
    callback(&CacheFilter::Create, CacheFilter::kDescription);
    callback(&ExternalCombinedScalerStandIn, kTesselMaxAIDescription);
}

void RegisterGfxFilter(GfxFilterFactory factory, const char* description)
{
    GrowList(registry.count + 1);
    registry.descriptions[registry.count] = description;
    registry.factories[registry.count] = factory;
    registry.infos[registry.count] = new FilterInfo(description);
    ++registry.count;
}

// Job runners are made and destroyed on the GUI thread only, so the count needs no lock.
void AcquireGfxFilterRegistry()
{
    if (registry.references == 0) RegisterGfxFilters(&RegisterGfxFilter);
    ++registry.references;
}

void ReleaseGfxFilterRegistry()
{
    if (registry.references <= 0) return;
    if (--registry.references > 0) return;
    for (int32_t i = 0; i < registry.count; ++i)
        delete registry.infos[i];
    registry.count = 0;
    ZelFree(registry.descriptions);
    ZelFree(registry.factories);
    ZelFree(registry.infos);
    registry.descriptions = nullptr;
    registry.factories = nullptr;
    registry.infos = nullptr;
    registry.capacity = 0;
}

int32_t GetRegisteredGfxFilterCount()
{
    return registry.count;
}

int32_t GetGfxFilterRegistryReferences()
{
    return registry.references;
}

const char* GetRegisteredGfxFilterDescription(int32_t index)
{
    return index >= 0 && index < registry.count ? registry.descriptions[index] : "";
}

FilterInfo* GetRegisteredGfxFilterInfo(int32_t index)
{
    return index >= 0 && index < registry.count ? registry.infos[index] : nullptr;
}

GfxFilter* CreateRegisteredGfxFilter(GfxFilterHost* host, int32_t index, int instance)
{
    if (index < 0 || index >= registry.count) return nullptr;
    return registry.factories[index](host, instance);
}

void DestroyRegisteredGfxFilter(GfxFilter* filter)
{
    delete filter;
}
