// A stand-in for the main plug-in: it records the arguments of the last call of each entry and
// answers with a result the test chose, so the shim's forwarding can be seen from both sides.
#include <cstdint>

#include "host/sdk/hostsdk.h"
#include "shims/tests/stubmain.h"

namespace
{
StubRecord g_record;
} // namespace

extern "C" __attribute__((visibility("default"))) StubRecord* StubState()
{
    return &g_record;
}

extern "C" __attribute__((visibility("default"))) int32_t AutoPluginMain(const char* caller,
                                                                         const char* selector, void* message)
{
    ++g_record.autoCalls;
    g_record.caller = caller;
    g_record.selector = selector;
    g_record.message = message;
    return g_record.autoResult;
}

extern "C" __attribute__((visibility("default"))) void PluginMain(int16_t selector, void* record,
                                                                  HostHandle* data, int16_t* result)
{
    ++g_record.pluginCalls;
    g_record.pluginSelector = selector;
    g_record.record = record;
    g_record.data = data;
    g_record.result = result;
    *result = g_record.pluginResult;
}
