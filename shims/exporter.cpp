// The export shim: the host's export slot for the main plug-in, which lives in the "Plug-ins"
// folder beside this bundle. Every call goes on unchanged to the main plug-in's entry; the shim's
// own failures go into the result, as the entry has no return value.
#include "host/sdk/hostsdk.h"
#include "shims/shimloader.h"

extern "C" __attribute__((visibility("default"))) void PluginMain(int16_t selector, void* record,
                                                                  HostHandle* data, int16_t* result);

namespace
{
// The host calls plug-ins on its own thread only, so the cache needs no lock.
HostPluginEntry g_mainEntry = nullptr;
} // namespace

void PluginMain(int16_t selector, void* record, HostHandle* data, int16_t* result)
{
    if (!g_mainEntry)
    {
        void* entry = nullptr;
        const int err =
            shims::FindMainEntry(reinterpret_cast<const void*>(&PluginMain), "PluginMain", &entry);
        if (err != shims::kShimFound)
        {
            *result = int16_t(err);
            return;
        }
        g_mainEntry = reinterpret_cast<HostPluginEntry>(entry);
    }
    g_mainEntry(selector, record, data, result);
}
