/*
 * Sleeps 20 ms and expects the millisecond clock to advance by 15 to 4999.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "zel/zelsystem.h"

namespace
{

TEST(ZelClock, SleepAdvancesClock)
{
    const int64_t t0 = GetLocalTimeMs();
    SleepMs(20);
    const int64_t t1 = GetLocalTimeMs();
    EXPECT_GE(t1 - t0, 15);
    EXPECT_LT(t1 - t0, 5000);
}

} // namespace
