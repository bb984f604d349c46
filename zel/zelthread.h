// Threads, named recursive locks, the counting semaphore and a condition to wait on under a lock.
// Locks cost nothing while the process is single-threaded: a lock built before the first
// worker starts gets its mutex only at EnableThreading and loses it again at
// DisableThreading. A lock built while threading is on keeps its mutex for life.
#pragma once

#include <atomic>
#include <cstdint>

class KeptCarrier;
class ThreadImpl;
class wxMutex;
class wxSemaphore;

class ZelThread
{
public:
    explicit ZelThread(const char* name = nullptr);
    virtual ~ZelThread();
    ZelThread(const ZelThread&) = delete;
    ZelThread& operator=(const ZelThread&) = delete;

    // The thread's body; it polls TestDestroy and returns when asked to stop.
    virtual void Run() = 0;

    // Lets the body run on a system thread kept from an earlier thread that asked the same, when
    // one is idle, instead of a new one: for a thread started anew for each of many short jobs,
    // which then skips the system's thread start and keeps its processor's caches and its
    // allocator's memory. The thread is still a thread of its own to its owner (it starts,
    // ends, is waited for and deleted as any other), but it cannot be paused, its priority
    // class is only reported to the workers it starts, and whatever the body leaves in
    // thread-local storage is there for the next body. Call before Start.
    void KeepSystemThread(bool keep) { keepSystemThread = keep; }

    // Returns the toolkit's thread error code: 0 when the thread was started.
    int Start(int priorityClass = 3);
    void SetPriorityClass(int priorityClass);
    void Stop(bool wait);
    bool TestDestroy();
    void Pause();
    void Resume();
    bool IsPaused() const;
    bool IsRunning() const;
    // Waits for the thread to end; timeoutMs 0 waits without limit. False on time-out.
    bool Wait(int timeoutMs = 0);

    const char* GetName() const { return name; }
    int GetPriorityClass() const { return priorityClass; }
    bool WasStarted() const { return started.load() != 0; }

    static ZelThread* GetCurrent();
    static bool IsMainThread();
    static void Sleep(uint32_t ms);
    static void Yield();
    static int GetCPUCount();

    int32_t priorityClass = 3;
    std::atomic<int32_t> alive{1};
    std::atomic<int32_t> stopRequested{0};
    std::atomic<int32_t> started{0};

private:
    friend class ThreadImpl;
    friend class KeptCarrier;
    void JoinAndFree();

    char* name = nullptr;
    ThreadImpl* impl = nullptr;
    bool keepSystemThread = false;
    // The kept system thread running the body, and whether the body is still to end there.
    KeptCarrier* carrier = nullptr;
    std::atomic<int32_t> carrierBusy{0};
    // Set when the toolkit refused to create or run the thread; waits then end at once.
    std::atomic<int32_t> startFailed{0};
};

class ZelThreadLock
{
public:
    ZelThreadLock();
    explicit ZelThreadLock(const char* name);
    virtual ~ZelThreadLock();
    ZelThreadLock(const ZelThreadLock&) = delete;
    ZelThreadLock& operator=(const ZelThreadLock&) = delete;

    // The arguments are diagnostics only (call sites pass null, __LINE__, __FILE__).
    bool Lock(const char* name = nullptr, int line = 0, const char* file = nullptr);
    bool TryLock();
    void Unlock();
    void AssertLocked() {}

    static void EnableThreading();
    static void DisableThreading();
    static bool IsThreadingEnabled();

private:
    void Register();

    wxMutex* mutex = nullptr;
    ZelThreadLock* next = nullptr;
    ZelThreadLock* prev = nullptr;
    bool registered = false;
    // Nesting depth held through the current mutex, so that switching threading on or off
    // while the lock is held never unlocks a mutex that was not locked.
    std::atomic<int32_t> heldDepth{0};
    std::atomic<wxMutex*> heldMutex{nullptr};

    friend class ZelLockGuard;
    friend class ZelCondition;
};

// Holds a ZelThreadLock for the lifetime of a scope.
class ZelLockGuard
{
public:
    explicit ZelLockGuard(ZelThreadLock& lock, int line = 0, const char* file = nullptr) : l(lock)
    {
        l.Lock(nullptr, line, file);
    }
    ~ZelLockGuard() { l.Unlock(); }
    ZelLockGuard(const ZelLockGuard&) = delete;
    ZelLockGuard& operator=(const ZelLockGuard&) = delete;

private:
    ZelThreadLock& l;
};

#define ZEL_LOCK_SCOPE(lock) ZelLockGuard zelLockGuard_##__LINE__((lock), __LINE__, __FILE__)

class ZelSemaphore
{
public:
    ZelSemaphore(int initialCount = 0, int maxCount = 0);
    ~ZelSemaphore();
    ZelSemaphore(const ZelSemaphore&) = delete;
    ZelSemaphore& operator=(const ZelSemaphore&) = delete;

    // 0 on success, 1 when the count is at its maximum, 3 on any other error.
    int Post();
    // 0 on success, 3 on error.
    int Wait();
    // 0 on success, 2 on time-out, 3 on error.
    int WaitTimeout(uint32_t ms);

private:
    wxSemaphore* semaphore = nullptr;
};

// Waiting for a change that other threads make under a ZelThreadLock. The waiter holds the
// lock, finds what it waits for missing and calls Wait, which lets go of the lock however
// deeply it is held, sleeps until a Signal or Broadcast, and takes the lock back as deeply as
// before. Every waiter sleeps on a semaphore of its own in a queue kept under the lock, so a
// signal given between letting go and falling asleep still wakes it. Signal and Broadcast take
// the lock themselves and may be called with or without it held. A woken waiter rechecks what
// it waits for, since another thread may have changed it again before the lock came back.
class ZelCondition
{
public:
    explicit ZelCondition(ZelThreadLock& lock, const char* name = nullptr);
    ~ZelCondition();
    ZelCondition(const ZelCondition&) = delete;
    ZelCondition& operator=(const ZelCondition&) = delete;

    // Called with the lock held.
    void Wait();
    // Waits until done() holds; done is called with the lock held.
    template <class Done> void Wait(Done done)
    {
        while (!done())
            Wait();
    }
    // Wakes the longest waiting thread, if any.
    void Signal();
    // Wakes every thread waiting now.
    void Broadcast();

private:
    struct Waiter;

    ZelThreadLock& lock;
    Waiter* first = nullptr;
    Waiter* last = nullptr;
};
