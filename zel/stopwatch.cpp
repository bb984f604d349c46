/*
 * Owns a wxStopWatch on the heap and divides its microsecond count down to whole milliseconds.
 */
#include "zel/stopwatch.h"

#include <wx/stopwatch.h>

StopWatch::StopWatch() : watch(new wxStopWatch()) {}

StopWatch::~StopWatch()
{
    delete watch;
}

void StopWatch::Start(int ms)
{
    watch->Start(ms);
}

int32_t StopWatch::TimeMs() const
{
    return static_cast<int32_t>(watch->TimeInMicro().GetValue() / 1000);
}
