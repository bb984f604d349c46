// Calls made while no application object exists: a process without the toolkit's GUI.
#include <atomic>
#include <gtest/gtest.h>

#include "libs/wxapp/runfunc.h"
#include "zel/zelthread.h"

namespace
{
std::atomic<int> runs{0};

bool Count(void*)
{
    ++runs;
    return true;
}

class Caller : public ZelThread
{
public:
    explicit Caller(uint32_t callFlags) : ZelThread("runfunccaller"), flags(callFlags) {}
    void Run() override { answer = RunOnGuiThread(&Count, nullptr, flags); }

    uint32_t flags;
    std::atomic<bool> answer{false};
};

TEST(RunOnGuiThreadWithoutApplication, NothingIsQueuedAndAWaitingWorkerIsAnsweredFalse)
{
    struct Case
    {
        const char* what;
        uint32_t flags;
        bool answer;
    };
    const Case cases[] = {
        // Nothing would ever answer it: polling would end only at a stop request.
        {"a waiting worker", kRunWait, false},
        {"a waiting worker that blocks input", kRunWait | kRunBlockInput, false},
        {"a worker that does not wait", 0, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        runs = 0;
        Caller caller(c.flags);
        ASSERT_EQ(caller.Start(), 0);
        caller.Wait();
        EXPECT_EQ(caller.answer.load(), c.answer);
        EXPECT_EQ(runs.load(), 0);
    }
}
} // namespace
