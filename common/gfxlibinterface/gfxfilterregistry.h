// The process-wide list of the application's engine filters, created by index. The first job
// runner alive registers them and the last one to go frees them; every ResizeBase holds a
// GfxFilterRegistry member for that count.
#pragma once

#include <cstdint>

#include "libs/gfxlib/filterinfo.h"
#include "libs/gfxlib/gfxfilter.h"

class GfxFilter;
class GfxFilterHost;

using GfxFilterRegisterCallback = void (*)(GfxFilterFactory factory, const char* description);

void AcquireGfxFilterRegistry();
void ReleaseGfxFilterRegistry();
// Calls the callback once per application filter, in index order.
void RegisterGfxFilters(GfxFilterRegisterCallback callback);
// Adds a filter at the end; a factory for the id of one of the ten application filters
// instead replaces that entry in place (its index kept) and keeps replacing it whenever the
// registry is built again. Later subsystems put their real filters in place this way.
void RegisterGfxFilter(GfxFilterFactory factory, const char* description);

int32_t GetRegisteredGfxFilterCount();
int32_t GetGfxFilterRegistryReferences();
const char* GetRegisteredGfxFilterDescription(int32_t index);
FilterInfo* GetRegisteredGfxFilterInfo(int32_t index);
// Null past the count or when the filter is not part of this build yet.
GfxFilter* CreateRegisteredGfxFilter(GfxFilterHost* host, int32_t index, int instance);
void DestroyRegisteredGfxFilter(GfxFilter* filter);

// One reference on the registry for as long as the object lives.
class GfxFilterRegistry
{
public:
    GfxFilterRegistry() { AcquireGfxFilterRegistry(); }
    ~GfxFilterRegistry() { ReleaseGfxFilterRegistry(); }
    GfxFilterRegistry(const GfxFilterRegistry&) = delete;
    GfxFilterRegistry& operator=(const GfxFilterRegistry&) = delete;
};
