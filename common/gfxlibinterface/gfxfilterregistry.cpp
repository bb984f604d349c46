/*
 * Keeps the process's engine filters in a list from which they are described and created by index.
 * The first acquire fills it by passing AppendFilter to RegisterGfxFilters, and the last release
 * frees it. Replacements for application filters are also recorded in a separate table that is not
 * freed; AppendFilter consults it, so a rebuilt list has the same replacements at the same
 * indexes.
 */
#include "common/gfxlibinterface/gfxfilterregistry.h"

#include <cstring>

#include "libs/gfxlib/cachefilter.h"
#include "libs/gfxlib/downsampler.h"
#include "libs/gfxlib/dummyfilter.h"
#include "libs/gfxlib/filmgrain.h"
#include "libs/gfxlib/gfxfilter.h"
#include "libs/gfxlib/lnvview2withusmdetail.h"
#include "libs/gfxlib/neuralstages.h"
#include "libs/gfxlib/reducejpegartifacts.h"
#include "libs/gfxlib/simplescaler.h"
#include "libs/gfxlib/tesselmax.h"
#include "zel/zelmem.h"

namespace
{

// STAND-IN: the Tessel Max AI scaler comes with the neural subsystem, which replaces this entry
// from its start-up call; until then it holds index 9 by id and name and its factory makes
// nothing.
const char* const kTesselMaxAIDescription = "\x01id\x02 0xA012\x01name\x02 Tessel Max AI";

GfxFilter* ExternalCombinedScalerStandIn(GfxFilterHost*, int)
{
    return nullptr;
}

// The three arrays run in parallel: one index names the same filter in each. The list owns the
// FilterInfo objects but only points to the descriptions, so a description's text has to outlive
// it.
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

// Factories that later subsystems put in place of an application filter (the neural scalers
// replace their stand-ins from their start-up call). They outlive the registry, which is
// freed whenever the last job runner goes, so that the next registration uses them again.
struct Replacement
{
    uint32_t id = 0;
    GfxFilterFactory factory = nullptr;
    const char* description = nullptr;
};
constexpr int kApplicationFilterCount = 10;
Replacement replacements[kApplicationFilterCount];
int32_t replacementCount = 0;
// Used only to test whether an id belongs to the application; a filter's index comes from the call
// order in RegisterGfxFilters. A further application filter needs its id here, a larger count and
// a callback there.
const uint32_t kApplicationFilterIds[kApplicationFilterCount] = {0xD008, 0xA011, 0xA007, 0xA001, 0xA002,
                                                                 0xA003, 0xA004, 0xA00A, 0xD023, 0xA012};

bool IsApplicationFilterId(uint32_t id)
{
    for (uint32_t known : kApplicationFilterIds)
        if (known == id) return true;
    return false;
}

// An id has at most one entry, because RegisterGfxFilter reuses the one it finds.
const Replacement* FindReplacement(uint32_t id)
{
    for (int32_t i = 0; i < replacementCount; ++i)
        if (replacements[i].id == id) return &replacements[i];
    return nullptr;
}

// Copies raw bytes, which suits the pointers held here but not types with constructors. On the
// first growth the old list is null and nothing is copied.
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
    // Starts at 64 and doubles, so the 65th filter takes the capacity to 128. The shared capacity
    // is updated only after all three arrays have grown.
    int32_t capacity = registry.capacity > 0 ? registry.capacity : 64;
    while (capacity < needed)
        capacity *= 2;
    GrowInto(registry.descriptions, registry.count, capacity);
    GrowInto(registry.factories, registry.count, capacity);
    GrowInto(registry.infos, registry.count, capacity);
    registry.capacity = capacity;
}

} // namespace

// The order of the calls fixes the indexes the methods rely on: FilterTesselXLMT runs index 1 and
// FilterTesselMax index 4. Inserting or moving a line would make them run another filter.
void RegisterGfxFilters(GfxFilterRegisterCallback callback)
{
    callback(&SimpleScaler::Create, SimpleScaler::kDescription);
    callback(&LnvView2WithUsmDetail::Create, LnvView2WithUsmDetail::kDescription);
    const NeuralScalerStage neural = GetNeuralEnlargeStage();
    callback(neural.factory, neural.description);
    callback(&DownSampler::Create, DownSampler::kDescription);
    callback(&TesselMax::Create, TesselMax::kDescription);
    callback(&FilmGrain::Create, FilmGrain::kDescription);
    callback(&DummyFilter::Create, DummyFilter::kDescription);
    callback(&ReduceJpegArtifacts::Create, ReduceJpegArtifacts::kDescription);
    callback(&CacheFilter::Create, CacheFilter::kDescription);
    callback(&ExternalCombinedScalerStandIn, kTesselMaxAIDescription);
}

namespace
{
// The description is parsed first because the id inside it decides whether a recorded replacement
// takes this place.
void AppendFilter(GfxFilterFactory factory, const char* description)
{
    FilterInfo* info = new FilterInfo(description);
    if (const Replacement* r = FindReplacement(info->id))
    {
        delete info;
        factory = r->factory;
        description = r->description;
        // Parsed again so that the stored info belongs to the replacement's description and not to
        // the one passed in.
        info = new FilterInfo(description);
    }
    GrowList(registry.count + 1);
    registry.descriptions[registry.count] = description;
    registry.factories[registry.count] = factory;
    registry.infos[registry.count] = info;
    ++registry.count;
}
} // namespace

// An application id is recorded and put in place of its entry. Any other id is only appended to
// the current list, so it is gone after the last release.
void RegisterGfxFilter(GfxFilterFactory factory, const char* description)
{
    FilterInfo* info = new FilterInfo(description);
    if (!IsApplicationFilterId(info->id))
    {
        // AppendFilter parses the description itself, so this copy is not handed on.
        delete info;
        AppendFilter(factory, description);
        return;
    }
    // An application filter keeps its index: the methods name their filter by it.
    Replacement* r = const_cast<Replacement*>(FindReplacement(info->id));
    // Only known ids get here and each takes one slot, so ten slots are enough. Registering an id
    // again overwrites its slot.
    if (!r && replacementCount < kApplicationFilterCount) r = &replacements[replacementCount++];
    if (r)
    {
        r->id = info->id;
        r->factory = factory;
        r->description = description;
    }
    // Updates the list if it is built. If it is empty, the recorded entry takes effect when the
    // next acquire fills it.
    for (int32_t i = 0; i < registry.count; ++i)
    {
        if (registry.infos[i]->id != info->id) continue;
        // A pointer obtained earlier from GetRegisteredGfxFilterInfo for this index is no longer
        // valid after this.
        delete registry.infos[i];
        registry.infos[i] = info;
        registry.descriptions[i] = description;
        registry.factories[i] = factory;
        return;
    }
    delete info;
}

// Job runners are made and destroyed on the GUI thread only, so the count needs no lock.
void AcquireGfxFilterRegistry()
{
    if (registry.references == 0) RegisterGfxFilters(&AppendFilter);
    ++registry.references;
}

// Only the release that brings the count to 0 frees the list; one without a matching acquire does
// nothing.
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
    // With capacity back at 0, the next registration allocates fresh arrays.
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

// The info stays the registry's: callers must not delete it or keep it past the last release.
FilterInfo* GetRegisteredGfxFilterInfo(int32_t index)
{
    return index >= 0 && index < registry.count ? registry.infos[index] : nullptr;
}

// The result is also null when the factory itself returns null, so a valid index alone does not
// promise a filter.
GfxFilter* CreateRegisteredGfxFilter(GfxFilterHost* host, int32_t index, int instance)
{
    if (index < 0 || index >= registry.count) return nullptr;
    return registry.factories[index](host, instance);
}

// Null is accepted, since delete ignores it.
void DestroyRegisteredGfxFilter(GfxFilter* filter)
{
    delete filter;
}
