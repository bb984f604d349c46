// What the stand-in main plug-in records of its calls (the test reads it through StubState).
#pragma once

#include <cstdint>

#include "host/sdk/hostsdk.h"

struct StubRecord
{
    int autoCalls = 0;
    const char* caller = nullptr;
    const char* selector = nullptr;
    void* message = nullptr;
    int32_t autoResult = 0;

    int pluginCalls = 0;
    int16_t pluginSelector = -1;
    void* record = nullptr;
    HostHandle* data = nullptr;
    int16_t* result = nullptr;
    int16_t pluginResult = 0;
};

typedef StubRecord* (*StubStateProc)();
