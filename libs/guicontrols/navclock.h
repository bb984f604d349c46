// The millisecond clock of the navigator's render delay and of the selection's marching ants.
// It is monotonic (a change of the wall clock neither holds a render back nor starts it early);
// tests put a clock of their own in its place.
#pragma once

#include <cstdint>

using NavigatorClockFunction = uint32_t (*)();

// Milliseconds since an arbitrary start, wrapping at 32 bits.
uint32_t NavigatorClockMs();
// Null restores the monotonic clock.
void SetNavigatorClock(NavigatorClockFunction clock);
