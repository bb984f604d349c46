// The wall clock of the stored update times and of the update check's reminders. Tests put a
// clock of their own here, so that "29 days ago" needs no waiting.
#pragma once

#include <cstdint>

// Milliseconds since 1970 (UTC).
using WallClockFunction = int64_t (*)();
// Null restores the system clock.
void SetWallClock(WallClockFunction clock);

int64_t WallClockMilliseconds();
// The milliseconds divided by 1000, rounded down.
int64_t WallClockSeconds();
