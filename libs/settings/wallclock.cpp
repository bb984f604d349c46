/*
 * Supplies the current time through a replaceable function, in milliseconds or whole seconds.
 */
#include "libs/settings/wallclock.h"

#include <chrono>

namespace
{
int64_t SystemClock()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

WallClockFunction clockFunction = SystemClock;
} // namespace

void SetWallClock(WallClockFunction clock)
{
    clockFunction = clock ? clock : SystemClock;
}

int64_t WallClockMilliseconds()
{
    return clockFunction();
}

int64_t WallClockSeconds()
{
    const int64_t ms = clockFunction();
    // Integer division cuts toward zero, so negative times are rounded separately: -1 gives -((1 +
    // 999) / 1000) = -1.
    return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
}
