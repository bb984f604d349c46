// While any navigator waits for its render thread, the document's edit commands stay off; one
// navigator finishing its wait must not switch them back on under another that still waits.
#include <gtest/gtest.h>

#include "common/jobs/oxfiltercommand.h"

namespace
{

TEST(NavigatorStopping, CountsOverlappingWaits)
{
    struct Step
    {
        bool stopping;
        bool expected;
    };
    const Step steps[] = {
        {true, true},   // first navigator waits
        {true, true},   // second navigator waits meanwhile
        {false, true},  // first is done, second still waits
        {false, false}, // both done
        {false, false}, // an unmatched end stays at zero
        {true, true},   // and a new wait counts again
        {false, false},
    };
    ASSERT_FALSE(IsNavigatorStopping());
    int i = 0;
    for (const Step& s : steps)
    {
        SetNavigatorStopping(s.stopping);
        EXPECT_EQ(IsNavigatorStopping(), s.expected) << "step " << i;
        ++i;
    }
}

} // namespace
