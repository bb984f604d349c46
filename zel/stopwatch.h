// A millisecond stopwatch over the toolkit's stopwatch. It runs from construction; Start can
// restart it as if some time had already passed, so a caller can carry a running total over.
#pragma once

#include <cstdint>

class wxStopWatch;

class StopWatch
{
public:
    StopWatch();
    ~StopWatch();
    StopWatch(const StopWatch&) = delete;
    StopWatch& operator=(const StopWatch&) = delete;

    // Restarts the watch as if ms milliseconds had already passed.
    void Start(int ms = 0);
    // Elapsed whole milliseconds (elapsed microseconds divided by 1000).
    int32_t TimeMs() const;

private:
    wxStopWatch* watch;
};
