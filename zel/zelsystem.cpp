#include "zel/zelsystem.h"

#include <ctime>

#include <wx/stopwatch.h>
#include <wx/utils.h>

void SleepMs(uint32_t ms)
{
    wxMilliSleep(ms);
}

int64_t GetLocalTimeMs()
{
    return wxGetLocalTimeMillis().GetValue();
}

uint32_t ClockSeed()
{
    return static_cast<uint32_t>(std::clock()) ^ 0x5A17C3E9u;
}

// Nothing in this system blocks user input, so the application's callback is never needed.
void SetInputBlockHandler(bool (*)(bool)) {}

void DebugLog(const char*) {}
