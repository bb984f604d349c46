#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "zel/zelsystem.h"
#include "zel/zelthread.h"

namespace
{

// A lock made at load time, like nearly every lock of the system.
ZelThreadLock loadTimeLock("test::loadTimeLock");

class FnThread : public ZelThread
{
public:
    explicit FnThread(std::function<void(FnThread&)> f, const char* name = "test") : ZelThread(name), fn(std::move(f)) {}
    void Run() override { fn(*this); }
    std::function<void(FnThread&)> fn;
};

// Two threads add to an unguarded pair of counters under the lock; any lost update or torn
// pair means the lock did not exclude.
void HammerUnderLock(ZelThreadLock& lock)
{
    static int64_t a, b;
    a = b = 0;
    std::atomic<int> mismatches{0};
    auto body = [&](FnThread&) {
        for (int i = 0; i < 20000; ++i)
        {
            lock.Lock(nullptr, __LINE__, __FILE__);
            lock.Lock(nullptr, __LINE__, __FILE__); // recursive
            if (a != b)
                mismatches.fetch_add(1);
            ++a;
            ++b;
            lock.Unlock();
            lock.Unlock();
        }
    };
    FnThread t1(body), t2(body);
    ASSERT_EQ(t1.Start(3), 0);
    ASSERT_EQ(t2.Start(3), 0);
    EXPECT_TRUE(t1.Wait(0));
    EXPECT_TRUE(t2.Wait(0));
    EXPECT_EQ(a, 40000);
    EXPECT_EQ(b, 40000);
    EXPECT_EQ(mismatches.load(), 0);
}

// The whole life of the lock registry runs in one test, in order, because threading can be
// switched on only once per process until it is switched off again.
TEST(ZelThreadLock, NoOpUntilThreadingThenExcludesThenNoOpAgain)
{
    // Other tests of this binary may have started threads already.
    ZelThreadLock::DisableThreading();
    ASSERT_FALSE(ZelThreadLock::IsThreadingEnabled());
    // Before any thread: a held lock does not block another "acquirer", it is a no-op.
    loadTimeLock.Lock();
    EXPECT_TRUE(loadTimeLock.TryLock());
    loadTimeLock.Unlock();

    // Still held (as a no-op) while threading comes on: its release must not unlock a mutex it
    // never locked, and the lock must work afterwards.
    FnThread starter([](FnThread&) {});
    ASSERT_EQ(starter.Start(), 0);
    EXPECT_TRUE(starter.Wait(0));
    ASSERT_TRUE(ZelThreadLock::IsThreadingEnabled());
    loadTimeLock.Unlock();

    HammerUnderLock(loadTimeLock);

    ZelThreadLock lateLock("test::lateLock");
    HammerUnderLock(lateLock);

    // Held through its mutex while threading goes off: the release stays balanced.
    loadTimeLock.Lock();
    lateLock.Lock();
    ZelThreadLock::DisableThreading();
    loadTimeLock.Unlock();
    lateLock.Unlock();
    EXPECT_FALSE(ZelThreadLock::IsThreadingEnabled());

    // The load-time lock is a no-op again; the late one keeps its mutex, so a try from another
    // thread fails while this thread holds it. Starting that thread switches threading on once
    // more, so the load-time lock, taken here as a no-op, is released without a mutex again.
    loadTimeLock.Lock();
    lateLock.Lock();
    std::atomic<int> lateTry{-1};
    ZelSemaphore tried(0, 1);
    FnThread other([&](FnThread&) {
        if (loadTimeLock.TryLock())
            loadTimeLock.Unlock();
        lateTry = lateLock.TryLock() ? 1 : 0;
        if (lateTry == 1)
            lateLock.Unlock();
        tried.Post();
    });
    ASSERT_EQ(other.Start(), 0);
    tried.Wait();
    lateLock.Unlock();
    loadTimeLock.Unlock();
    EXPECT_TRUE(other.Wait(0));
    EXPECT_EQ(lateTry.load(), 0);
    ZelThreadLock::DisableThreading();
}

// Every case holds for a thread of its own and for one run on a kept system thread.
class ZelThreadKinds : public ::testing::TestWithParam<bool>
{
};

INSTANTIATE_TEST_SUITE_P(OwnOrKept, ZelThreadKinds, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info)
                         { return info.param ? "Kept" : "Own"; });

TEST_P(ZelThreadKinds, WaitTimesOutThenJoins)
{
    FnThread t([](FnThread& self) {
        const int64_t t0 = GetLocalTimeMs();
        while (!self.TestDestroy() && GetLocalTimeMs() - t0 < 1000)
            ZelThread::Sleep(5);
    });
    t.KeepSystemThread(GetParam());
    ASSERT_EQ(t.Start(), 0);
    const int64_t t0 = GetLocalTimeMs();
    EXPECT_FALSE(t.Wait(100));
    const int64_t waited = GetLocalTimeMs() - t0;
    EXPECT_GE(waited, 100);
    EXPECT_LT(waited, 900);
    EXPECT_TRUE(t.IsRunning());
    t.Stop(false);
    EXPECT_TRUE(t.Wait(0));
    EXPECT_FALSE(t.IsRunning());
}

TEST_P(ZelThreadKinds, StopBeforeStartSkipsBodyAndPriorityIsFixedAtStart)
{
    std::atomic<int> ran{0};
    FnThread t([&](FnThread&) { ran = 1; });
    t.KeepSystemThread(GetParam());
    t.Stop(false);
    ASSERT_EQ(t.Start(2), 0);
    EXPECT_TRUE(t.Wait(0));
    EXPECT_EQ(ran.load(), 0);
    EXPECT_EQ(t.GetPriorityClass(), 2);

    FnThread never([](FnThread&) {});
    never.KeepSystemThread(GetParam());
    never.SetPriorityClass(7); // ignored; a never-started thread is destroyed without waiting
    EXPECT_FALSE(never.IsRunning());
}

// Short kept threads started one after another, each as soon as the one before was waited for
// and deleted (a tile after a tile), run on one system thread, each knowing itself as the
// current thread; the thread-local storage one leaves is there for the next.
TEST(ZelThread, KeptThreadsInARowShareOneSystemThread)
{
    std::vector<std::thread::id> ids;
    std::vector<int> leftBefore;
    for (int i = 0; i < 200; ++i)
    {
        auto t = std::make_unique<FnThread>(nullptr);
        FnThread* self = t.get();
        t->fn = [&, self, i](FnThread&)
        {
            thread_local int left = -1;
            if (ZelThread::GetCurrent() != self || ZelThread::IsMainThread()) return;
            ids.push_back(std::this_thread::get_id());
            leftBefore.push_back(left);
            left = i;
        };
        t->KeepSystemThread(true);
        ASSERT_EQ(t->Start(1), 0);
        ASSERT_TRUE(t->Wait(0));
        EXPECT_FALSE(t->IsRunning());
    }
    ASSERT_EQ(ids.size(), 200u);
    for (size_t i = 1; i < ids.size(); ++i)
    {
        EXPECT_EQ(ids[i], ids[0]) << i;
        EXPECT_EQ(leftBefore[i], int(i) - 1) << i;
    }
    EXPECT_NE(ids[0], std::this_thread::get_id());
}

// Kept threads running at the same time get system threads of their own: each body waits for
// the other, which only works if both run at once.
TEST(ZelThread, KeptThreadsAtOnceRunSideBySide)
{
    ZelSemaphore aRan(0, 0), bRan(0, 0);
    std::atomic<int> met{0};
    FnThread a(
        [&](FnThread&)
        {
            aRan.Post();
            if (bRan.WaitTimeout(5000) == 0) met.fetch_add(1);
        });
    FnThread b(
        [&](FnThread&)
        {
            bRan.Post();
            if (aRan.WaitTimeout(5000) == 0) met.fetch_add(1);
        });
    a.KeepSystemThread(true);
    b.KeepSystemThread(true);
    ASSERT_EQ(a.Start(), 0);
    ASSERT_EQ(b.Start(), 0);
    EXPECT_TRUE(a.Wait(0));
    EXPECT_TRUE(b.Wait(0));
    EXPECT_EQ(met.load(), 2);
}

// A child made by fork has none of the parent's threads, the kept ones included: a kept thread
// started there runs all the same instead of waiting for a system thread that is not there.
TEST(ZelThread, KeptThreadRunsInAForkedChild)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the thread checker ends a forked child of a threaded process that starts a thread";
#endif
    FnThread before([](FnThread&) {});
    before.KeepSystemThread(true);
    ASSERT_EQ(before.Start(), 0);
    ASSERT_TRUE(before.Wait(0));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        alarm(10); // a hang ends the child instead of the test run
        std::atomic<int> ran{0};
        FnThread t([&](FnThread&) { ran = 1; });
        t.KeepSystemThread(true);
        const bool ok = t.Start() == 0 && t.Wait(0) && ran.load() == 1;
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
}

TEST(ZelThread, CurrentThreadPauseAndResume)
{
    std::atomic<ZelThread*> seen{nullptr};
    std::atomic<int> ticks{0};
    FnThread t(
        [&](FnThread& self) {
            seen = ZelThread::GetCurrent();
            EXPECT_FALSE(ZelThread::IsMainThread());
            while (!self.TestDestroy())
            {
                ticks.fetch_add(1);
                ZelThread::Sleep(1);
            }
        },
        "worker");
    ASSERT_EQ(t.Start(4), 0);
    while (ticks.load() == 0)
        ZelThread::Sleep(1);
    EXPECT_EQ(seen.load(), &t);
    EXPECT_STREQ(t.GetName(), "worker");
    EXPECT_TRUE(ZelThread::IsMainThread());
    EXPECT_EQ(ZelThread::GetCurrent(), nullptr);

    t.Pause();
    ZelThread::Sleep(30);
    EXPECT_TRUE(t.IsPaused());
    const int frozen = ticks.load();
    ZelThread::Sleep(50);
    EXPECT_LE(ticks.load(), frozen + 1);
    t.Resume();
    while (ticks.load() <= frozen + 2)
        ZelThread::Sleep(1);
    t.Stop(true);
    EXPECT_GE(ZelThread::GetCPUCount(), 1);
}

TEST(ZelThread, DestroyingPausedThreadDoesNotHang)
{
    auto* t = new FnThread([](FnThread& self) {
        while (!self.TestDestroy())
            ZelThread::Sleep(1);
    });
    ASSERT_EQ(t->Start(), 0);
    ZelThread::Sleep(10);
    t->Pause();
    ZelThread::Sleep(10);
    delete t; // resumes it so it can see the stop request
    SUCCEED();
}

// Two threads hand a turn to each other many times; a wake-up lost between letting go of the
// lock and falling asleep leaves both waiting, and a lock not let go keeps the other out.
TEST(ZelCondition, TurnsHandedBackAndForthAreNeverLost)
{
    ZelThreadLock::EnableThreading();
    ZelThreadLock lock("test::turnLock");
    ZelCondition changed(lock);
    int turn = 0;
    int64_t handed = 0;
    auto player = [&](int me)
    {
        return [&, me](FnThread&)
        {
            for (int i = 0; i < 2000; ++i)
            {
                ZelLockGuard guard(lock);
                changed.Wait([&] { return turn == me; });
                turn = 1 - me;
                ++handed;
                if (i % 2)
                    changed.Signal();
                else
                    changed.Broadcast();
            }
        };
    };
    FnThread a(player(0)), b(player(1));
    ASSERT_EQ(a.Start(), 0);
    ASSERT_EQ(b.Start(), 0);
    EXPECT_TRUE(a.Wait(0));
    EXPECT_TRUE(b.Wait(0));
    EXPECT_EQ(handed, 4000);
}

// A waiter holding the lock twice lets go of both levels while it waits, so the signaller gets
// in, and holds both again afterwards.
TEST(ZelCondition, WaitLetsGoOfEveryLevelAndTakesThemBack)
{
    ZelThreadLock::EnableThreading();
    ZelThreadLock lock("test::nestedLock");
    ZelCondition changed(lock);
    bool ready = false;
    ZelSemaphore woke(0, 0), checked(0, 0);
    std::atomic<int> triesWhileHeld{-1}, triesAfter{-1};
    FnThread waiter(
        [&](FnThread&)
        {
            lock.Lock();
            lock.Lock();
            changed.Wait([&] { return ready; });
            lock.Unlock();
            woke.Post();
            checked.Wait();
            lock.Unlock();
            woke.Post();
        });
    ASSERT_EQ(waiter.Start(), 0);
    FnThread signaller(
        [&](FnThread&)
        {
            ZelLockGuard guard(lock);
            ready = true;
            changed.Signal();
        });
    ASSERT_EQ(signaller.Start(), 0);
    EXPECT_TRUE(signaller.Wait(0));
    woke.Wait();
    // One level let go of: the waiter still holds the lock.
    triesWhileHeld = lock.TryLock() ? 1 : 0;
    if (triesWhileHeld == 1) lock.Unlock();
    checked.Post();
    woke.Wait();
    triesAfter = lock.TryLock() ? 1 : 0;
    if (triesAfter == 1) lock.Unlock();
    EXPECT_TRUE(waiter.Wait(0));
    EXPECT_EQ(triesWhileHeld.load(), 0);
    EXPECT_EQ(triesAfter.load(), 1);
}

// Signal wakes the longest waiting thread and only it; Broadcast wakes the rest.
TEST(ZelCondition, SignalWakesTheFirstWaiterAndBroadcastTheRest)
{
    ZelThreadLock::EnableThreading();
    ZelThreadLock lock("test::queueLock");
    ZelCondition changed(lock);
    ZelCondition entered(lock);
    int waiting = 0;
    std::vector<int> woken;
    ZelSemaphore reported(0, 0);
    std::vector<std::unique_ptr<FnThread>> waiters;
    for (int id = 0; id < 3; ++id)
    {
        waiters.push_back(std::make_unique<FnThread>(
            [&, id](FnThread&)
            {
                ZelLockGuard guard(lock);
                ++waiting;
                entered.Broadcast();
                // Exactly one wait: what wakes it is what is being tested.
                changed.Wait();
                woken.push_back(id);
                reported.Post();
            }));
        ASSERT_EQ(waiters.back()->Start(), 0);
        // Queued in order: a waiter counts itself and queues up under the same hold of the lock.
        ZelLockGuard guard(lock);
        entered.Wait([&] { return waiting == id + 1; });
    }
    changed.Signal();
    reported.Wait();
    {
        ZelLockGuard guard(lock);
        ASSERT_EQ(woken.size(), 1u);
        EXPECT_EQ(woken[0], 0);
        // Signalled again under the lock: the next in line, not a later one.
        changed.Signal();
    }
    reported.Wait();
    {
        ZelLockGuard guard(lock);
        ASSERT_EQ(woken.size(), 2u);
        EXPECT_EQ(woken[1], 1);
    }
    changed.Broadcast();
    reported.Wait();
    for (auto& w : waiters)
        EXPECT_TRUE(w->Wait(0));
    ASSERT_EQ(woken.size(), 3u);
    EXPECT_EQ(woken[2], 2);
    // Nobody waits now: a signal is not kept for a later waiter.
    changed.Signal();
    changed.Broadcast();
}

// A waiter that sees what it waited for may destroy the lock and the condition at once, while
// the signaller is still letting go of the lock: the release must not touch them afterwards.
TEST(ZelCondition, WaiterMayDestroyTheLockAsSoonAsItHasIt)
{
    ZelThreadLock::EnableThreading();
    struct Shared
    {
        ZelThreadLock lock{"test::sharedLock"};
        ZelCondition changed{lock};
        bool done = false;
    };
    for (int i = 0; i < 200; ++i)
    {
        auto* shared = new Shared;
        FnThread finisher(
            [shared](FnThread&)
            {
                ZelLockGuard guard(shared->lock);
                shared->done = true;
                shared->changed.Broadcast();
            });
        ASSERT_EQ(finisher.Start(), 0);
        {
            ZelLockGuard guard(shared->lock);
            shared->changed.Wait([&] { return shared->done; });
        }
        delete shared;
        EXPECT_TRUE(finisher.Wait(0));
    }
}

TEST(ZelSemaphore, PostAtMaximumAndWait)
{
    ZelSemaphore s(0, 1);
    EXPECT_EQ(s.Post(), 0);
    EXPECT_EQ(s.Post(), 1);
    EXPECT_EQ(s.Wait(), 0);
    EXPECT_EQ(s.WaitTimeout(10), 2);
}

} // namespace
