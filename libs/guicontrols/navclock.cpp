/*
 * Returns milliseconds from a replaceable clock function, or from the steady clock while none is
 * set.
 */
#include "libs/guicontrols/navclock.h"

#include <chrono>

namespace
{

uint32_t SteadyClockMs()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    // The cast keeps the low 32 bits, so elapsed times need unsigned subtraction.
    return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

NavigatorClockFunction s_clock = nullptr;

} // namespace

uint32_t NavigatorClockMs()
{
    return s_clock ? s_clock() : SteadyClockMs();
}

void SetNavigatorClock(NavigatorClockFunction clock)
{
    s_clock = clock;
}
