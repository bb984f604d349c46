// The toolkit started once for a whole test binary and shut down after its last test. A binary
// that needs more around it (services, codecs) derives and calls these first and last.
#pragma once

#include <gtest/gtest.h>

namespace testsupport
{

class ToolkitEnvironment : public ::testing::Environment
{
public:
    void SetUp() override;
    void TearDown() override;

private:
    bool started = false;
};

} // namespace testsupport
