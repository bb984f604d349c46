// The automation shim: the host's automation slot for the main plug-in, which lives in the
// "Plug-ins" folder beside this bundle. Every call goes on unchanged to the main plug-in's entry.
#include "host/sdk/hostsdk.h"
#include "shims/shimloader.h"

extern "C" __attribute__((visibility("default"))) int32_t AutoPluginMain(const char* caller,
                                                                         const char* selector, void* message);

namespace
{
// The host calls plug-ins on its own thread only, so the cache needs no lock.
HostAutomationEntry g_mainEntry = nullptr;
} // namespace

int32_t AutoPluginMain(const char* caller, const char* selector, void* message)
{
    if (!g_mainEntry)
    {
        void* entry = nullptr;
        const int err =
            shims::FindMainEntry(reinterpret_cast<const void*>(&AutoPluginMain), "AutoPluginMain", &entry);
        if (err != shims::kShimFound) return err;
        g_mainEntry = reinterpret_cast<HostAutomationEntry>(entry);
    }
    return g_mainEntry(caller, selector, message);
}
