// The millisecond clock and sleep, a seed taken from the clock, and the hooks an application
// may give the framework (input blocking, debug output).
#pragma once

#include <cstdint>

void SleepMs(uint32_t ms);
int64_t GetLocalTimeMs();
uint32_t ClockSeed();
void SetInputBlockHandler(bool (*handler)(bool on));
void DebugLog(const char* text);
