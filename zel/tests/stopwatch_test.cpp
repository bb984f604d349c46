/*
 * Checks that elapsed time counts on from the offset given to Start, allowing a minute's slack.
 */
#include <gtest/gtest.h>

#include "zel/stopwatch.h"

TEST(StopWatch, StartCarriesAnOffset)
{
    StopWatch watch;
    EXPECT_GE(watch.TimeMs(), 0);
    EXPECT_LT(watch.TimeMs(), 60000);
    watch.Start(90000);
    EXPECT_GE(watch.TimeMs(), 90000);
    EXPECT_LT(watch.TimeMs(), 150000);
    watch.Start();
    EXPECT_LT(watch.TimeMs(), 60000);
}
