// The bundle's only export.
#include "vantry/vantry.h"

extern "C" __attribute__((visibility("default"))) void PluginMain(int16_t selector, void* record,
                                                                  HostHandle* data, int16_t* result)
{
    VantryMain(selector, record, data, result);
}
