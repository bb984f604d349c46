#include "zel/zelthread.h"

#include <pthread.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include <wx/app.h>
#include <wx/init.h>
#include <wx/thread.h>
#include <wx/utils.h>

#include "zel/zelmem.h"
#include "zel/zelstring.h"
#include "zel/zelsystem.h"

// The toolkit's thread module keeps its bookkeeping only once the toolkit is initialised.
// Inside the application it already is; headless tools and tests get a console instance here.
static void EnsureToolkit()
{
    if (!wxAppConsole::GetInstance())
    {
        static wxInitializer initializer;
    }
    // The toolkit sets up part of its thread bookkeeping lazily, in the first thread that ends;
    // two first threads ending together race on it. One idle thread run to completion before the
    // first real worker settles it while the process is still single-threaded.
    static bool warmedUp = false;
    if (!warmedUp)
    {
        warmedUp = true;
        class Idle : public wxThread
        {
        public:
            Idle() : wxThread(wxTHREAD_JOINABLE) {}
            ExitCode Entry() override { return nullptr; }
        } idle;
        if (idle.Create() == wxTHREAD_NO_ERROR && idle.Run() == wxTHREAD_NO_ERROR)
            idle.Wait();
    }
}

class ThreadImpl : public wxThread
{
public:
    explicit ThreadImpl(ZelThread* o) : wxThread(wxTHREAD_JOINABLE), owner(o) { Link(); }
    ~ThreadImpl() override { Unlink(); }

    static wxMutex& ListMutex()
    {
        static wxMutex m;
        return m;
    }
    static ThreadImpl* first;

    ZelThread* owner;
    ThreadImpl* next = nullptr;
    ThreadImpl* prev = nullptr;

protected:
    ExitCode Entry() override
    {
        owner->started.fetch_add(1);
        if (owner->stopRequested.load() == 0)
            owner->Run();
        return nullptr;
    }

private:
    void Link()
    {
        wxMutexLocker lock(ListMutex());
        next = first;
        if (first)
            first->prev = this;
        first = this;
    }
    void Unlink()
    {
        wxMutexLocker lock(ListMutex());
        if (prev)
            prev->next = next;
        else if (first == this)
            first = next;
        if (next)
            next->prev = prev;
        next = prev = nullptr;
    }
};

ThreadImpl* ThreadImpl::first = nullptr;

// ---------------------------------------------------------------------------------------------
// Kept system threads: each runs the bodies of threads that asked for one, one body after
// another, and waits idle in between. They last as long as the process, and there are as many
// as such threads ever ran at once.

namespace
{
thread_local ZelThread* t_keptOwner = nullptr;
}

class KeptCarrier
{
public:
    // Hands the body of owner to an idle kept thread, or to a new one; null when the system
    // made no thread.
    static KeptCarrier* Take(ZelThread* owner);
    // Waits for the body of owner to end there; false when timeoutMs (0: no limit) passed first.
    bool WaitFor(ZelThread* owner, int timeoutMs);

private:
    struct Pool
    {
        std::mutex m;
        std::vector<KeptCarrier*> idle;
        std::vector<std::unique_ptr<KeptCarrier>> all;
    };
    static Pool& GetPool();
    // Never destroyed: idle kept threads wait in it until the process ends, and one whose body
    // is still running then would come back to it.
    static std::atomic<Pool*> pool;
    static std::once_flag poolMade;
    void Loop();

    std::thread thread;
    std::mutex m;
    // A body to run, or a body ended.
    std::condition_variable changed;
    ZelThread* pending = nullptr;
};

std::atomic<KeptCarrier::Pool*> KeptCarrier::pool{nullptr};
std::once_flag KeptCarrier::poolMade;

KeptCarrier::Pool& KeptCarrier::GetPool()
{
    std::call_once(poolMade,
                   []
                   {
                       pool.store(new Pool);
                       // A child made by fork has none of the parent's threads: it starts
                       // without kept ones (and without locks the parent's threads held).
                       pthread_atfork(nullptr, nullptr, [] { pool.store(new Pool); });
                   });
    return *pool.load();
}

KeptCarrier* KeptCarrier::Take(ZelThread* owner)
{
    Pool& kept = GetPool();
    KeptCarrier* c = nullptr;
    {
        std::lock_guard<std::mutex> lock(kept.m);
        if (!kept.idle.empty())
        {
            c = kept.idle.back();
            kept.idle.pop_back();
        }
    }
    if (!c)
    {
        auto fresh = std::make_unique<KeptCarrier>();
        try
        {
            fresh->thread = std::thread([p = fresh.get()] { p->Loop(); });
        }
        catch (const std::system_error&)
        {
            return nullptr;
        }
        c = fresh.get();
        std::lock_guard<std::mutex> lock(kept.m);
        kept.all.push_back(std::move(fresh));
    }
    owner->carrierBusy.store(1, std::memory_order_relaxed);
    {
        std::lock_guard<std::mutex> lock(c->m);
        c->pending = owner;
    }
    c->changed.notify_all();
    return c;
}

bool KeptCarrier::WaitFor(ZelThread* owner, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m);
    auto ended = [&] { return owner->carrierBusy.load(std::memory_order_acquire) == 0; };
    if (timeoutMs <= 0)
    {
        changed.wait(lock, ended);
        return true;
    }
    return changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), ended);
}

void KeptCarrier::Loop()
{
    std::unique_lock<std::mutex> lock(m);
    for (;;)
    {
        changed.wait(lock, [&] { return pending != nullptr; });
        ZelThread* owner = pending;
        pending = nullptr;
        lock.unlock();
        t_keptOwner = owner;
        owner->started.fetch_add(1);
        if (owner->stopRequested.load() == 0) owner->Run();
        t_keptOwner = nullptr;
        // Idle again before the owner learns that its body ended, so that the owner's next
        // thread, started as soon as it knows, finds this one.
        {
            Pool& kept = GetPool();
            std::lock_guard<std::mutex> idle(kept.m);
            kept.idle.push_back(this);
        }
        lock.lock();
        // The owner may be deleted as soon as it sees this: nothing of it is touched after.
        owner->carrierBusy.store(0, std::memory_order_release);
        changed.notify_all();
    }
}

// ---------------------------------------------------------------------------------------------

static const int kToolkitPriority[6] = {0, 10, 25, 50, 75, 100};

ZelThread::ZelThread(const char* n)
{
    if (n)
    {
        const uint64_t len = SafeStrLen(n);
        name = static_cast<char*>(ZelMalloc(len + 1));
        ZelMemcpy(name, n, len + 1);
    }
}

ZelThread::~ZelThread()
{
    stopRequested.fetch_add(1);
    // A body on a kept thread has no toolkit thread to resume first.
    if (carrier) JoinAndFree();
    if (impl)
    {
        stopRequested.fetch_add(1);
        if (impl->IsPaused())
            impl->Resume();
        while (started.load() == 0 && startFailed.load() == 0)
            wxThread::Yield();
        JoinAndFree();
    }
    ZelFree(name);
    name = nullptr;
    alive.fetch_sub(1);
}

int ZelThread::Start(int cls)
{
    priorityClass = cls;
    ZelThreadLock::EnableThreading();
    // Telling the main thread from the others needs the toolkit, whichever thread runs the body.
    EnsureToolkit();
    if (keepSystemThread)
    {
        carrier = KeptCarrier::Take(this);
        if (carrier) return static_cast<int>(wxTHREAD_NO_ERROR);
        startFailed.store(1);
        return static_cast<int>(wxTHREAD_NO_RESOURCE);
    }
    impl = new ThreadImpl(this);
    wxThreadError err = impl->Create();
    if (err == wxTHREAD_NO_ERROR)
    {
        SetPriorityClass(cls);
        err = impl->Run();
    }
    if (err != wxTHREAD_NO_ERROR)
    {
        // The toolkit never ran the body: drop the thread object so that waits end at once
        // instead of yielding for a start that will not come.
        delete impl;
        impl = nullptr;
        startFailed.store(1);
    }
    return static_cast<int>(err);
}

void ZelThread::SetPriorityClass(int cls)
{
    if (!impl || impl->IsRunning() || cls < 0 || cls > 5)
        return;
    impl->SetPriority(kToolkitPriority[cls]);
}

void ZelThread::Stop(bool wait)
{
    stopRequested.fetch_add(1);
    // A paused thread cannot see the request until it runs again.
    if (impl && impl->IsPaused())
        impl->Resume();
    if (wait)
        Wait(0);
}

bool ZelThread::TestDestroy()
{
    if (stopRequested.load() != 0)
        return true;
    // The toolkit's test is also where a paused thread waits to be resumed.
    wxThread* self = wxThread::This();
    if (impl && self == impl)
        return impl->TestDestroy() || stopRequested.load() != 0;
    return false;
}

void ZelThread::Pause()
{
    if (impl)
        impl->Pause();
}

void ZelThread::Resume()
{
    if (impl)
        impl->Resume();
}

bool ZelThread::IsPaused() const
{
    return impl && impl->IsPaused();
}

bool ZelThread::IsRunning() const
{
    return (impl && impl->IsRunning()) || carrierBusy.load(std::memory_order_acquire) != 0;
}

bool ZelThread::Wait(int timeoutMs)
{
    if (startFailed.load() != 0)
        return true;
    if (carrier)
    {
        if (!carrier->WaitFor(this, timeoutMs)) return false;
        carrier = nullptr;
        return true;
    }
    while (started.load() == 0 && stopRequested.load() == 0)
        wxThread::Yield();
    const int64_t t0 = GetLocalTimeMs();
    while (impl && impl->IsAlive())
    {
        if (timeoutMs > 0 && GetLocalTimeMs() - t0 > timeoutMs)
            return false;
        wxMilliSleep(timeoutMs > 0 && timeoutMs < 30 ? timeoutMs : 30);
    }
    JoinAndFree();
    return true;
}

void ZelThread::JoinAndFree()
{
    if (carrier)
    {
        carrier->WaitFor(this, 0);
        carrier = nullptr;
    }
    if (!impl)
        return;
    impl->Wait();
    delete impl;
    impl = nullptr;
}

ZelThread* ZelThread::GetCurrent()
{
    if (t_keptOwner) return t_keptOwner;
    wxThread* self = wxThread::This();
    if (!self)
        return nullptr;
    wxMutexLocker lock(ThreadImpl::ListMutex());
    for (ThreadImpl* t = ThreadImpl::first; t; t = t->next)
        if (t == self)
            return t->owner;
    return nullptr;
}

bool ZelThread::IsMainThread()
{
    return wxThread::IsMain();
}

void ZelThread::Sleep(uint32_t ms)
{
    wxMilliSleep(ms);
}

void ZelThread::Yield()
{
    wxThread::Yield();
}

int ZelThread::GetCPUCount()
{
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(n) : 1;
}

// ---------------------------------------------------------------------------------------------
// Named locks

namespace
{
bool threadingEnabled = false;
ZelThreadLock* registryFirst = nullptr;
ZelThreadLock* registryLast = nullptr;
ZelThreadLock* registryLock = nullptr;
} // namespace

ZelThreadLock::ZelThreadLock()
{
    Register();
}

ZelThreadLock::ZelThreadLock(const char*)
{
    Register();
}

void ZelThreadLock::Register()
{
    if (threadingEnabled)
    {
        mutex = new wxMutex(wxMUTEX_RECURSIVE);
        return;
    }
    registered = true;
    prev = registryLast;
    if (registryLast)
        registryLast->next = this;
    else
        registryFirst = this;
    registryLast = this;
}

ZelThreadLock::~ZelThreadLock()
{
    if (registered)
    {
        ZelThreadLock* guard = registryLock;
        if (guard)
            guard->Lock(nullptr, __LINE__, __FILE__);
        if (prev)
            prev->next = next;
        else
            registryFirst = next;
        if (next)
            next->prev = prev;
        else
            registryLast = prev;
        if (guard)
            guard->Unlock();
    }
    wxMutex* held = heldMutex.load();
    if (held && held != mutex)
        delete held;
    delete mutex;
}

bool ZelThreadLock::Lock(const char*, int, const char*)
{
    wxMutex* m = mutex;
    if (!m)
        return true;
    m->Lock();
    // From here this thread owns the mutex, so the depth is only touched by its owner.
    if (heldDepth.fetch_add(1) == 0)
        heldMutex.store(m);
    return true;
}

bool ZelThreadLock::TryLock()
{
    wxMutex* m = mutex;
    if (!m)
        return true;
    if (m->TryLock() != wxMUTEX_NO_ERROR)
        return false;
    if (heldDepth.fetch_add(1) == 0)
        heldMutex.store(m);
    return true;
}

void ZelThreadLock::Unlock()
{
    // Only what was taken through a mutex is released through it: a lock taken while it was a
    // no-op, and released after threading came on, must not unlock a mutex it never locked.
    if (heldDepth.load() == 0)
        return;
    wxMutex* m = heldMutex.load();
    const bool last = heldDepth.fetch_sub(1) == 1;
    if (last) heldMutex.store(nullptr);
    // Threading went off while this lock was held: the detached mutex goes with its last release.
    // Decided before the release, because once the mutex is free another thread may destroy the
    // object this lock is part of (a waiter that saw what it waited for, say).
    const bool detached = last && m != mutex;
    m->Unlock();
    if (detached) delete m;
}

void ZelThreadLock::EnableThreading()
{
    if (threadingEnabled)
        return;
    threadingEnabled = true;
    registryLock = new ZelThreadLock("ZelThreadLock::registryLock");
    for (ZelThreadLock* l = registryFirst; l; l = l->next)
        if (!l->mutex)
            l->mutex = new wxMutex(wxMUTEX_RECURSIVE);
}

void ZelThreadLock::DisableThreading()
{
    if (!threadingEnabled)
        return;
    threadingEnabled = false;
    for (ZelThreadLock* l = registryFirst; l; l = l->next)
    {
        wxMutex* m = l->mutex;
        l->mutex = nullptr;
        // A held mutex stays alive until its holder releases it.
        if (m && l->heldDepth.load() == 0)
            delete m;
    }
    delete registryLock;
    registryLock = nullptr;
}

bool ZelThreadLock::IsThreadingEnabled()
{
    return threadingEnabled;
}

// ---------------------------------------------------------------------------------------------

ZelSemaphore::ZelSemaphore(int initialCount, int maxCount) : semaphore(new wxSemaphore(initialCount, maxCount)) {}

ZelSemaphore::~ZelSemaphore()
{
    delete semaphore;
}

int ZelSemaphore::Post()
{
    switch (semaphore->Post())
    {
    case wxSEMA_NO_ERROR:
        return 0;
    case wxSEMA_OVERFLOW:
        return 1;
    default:
        return 3;
    }
}

int ZelSemaphore::Wait()
{
    return semaphore->Wait() == wxSEMA_NO_ERROR ? 0 : 3;
}

int ZelSemaphore::WaitTimeout(uint32_t ms)
{
    switch (semaphore->WaitTimeout(ms))
    {
    case wxSEMA_NO_ERROR:
        return 0;
    case wxSEMA_TIMEOUT:
        return 2;
    default:
        return 3;
    }
}

// ---------------------------------------------------------------------------------------------

struct ZelCondition::Waiter
{
    ZelSemaphore wake{0, 0};
    Waiter* next = nullptr;
};

ZelCondition::ZelCondition(ZelThreadLock& l, const char*) : lock(l) {}

ZelCondition::~ZelCondition() = default;

void ZelCondition::Wait()
{
    Waiter self;
    if (last)
        last->next = &self;
    else
        first = &self;
    last = &self;
    // Let go of every level this thread holds, or a nested holder would keep the signaller out.
    // The depth is only touched by the holder, which is this thread. A lock that is a no-op
    // (no threads yet) has nothing to let go of.
    const int32_t depth = lock.heldDepth.load();
    for (int32_t i = 0; i < depth; ++i)
        lock.Unlock();
    self.wake.Wait();
    for (int32_t i = 0; i < depth; ++i)
        lock.Lock(nullptr, __LINE__, __FILE__);
    // The signaller took this waiter off the queue before waking it, and posted under the lock,
    // which this thread holds again: nothing refers to the semaphore any more.
}

void ZelCondition::Signal()
{
    ZelLockGuard guard(lock, __LINE__, __FILE__);
    Waiter* w = first;
    if (!w) return;
    first = w->next;
    if (!first) last = nullptr;
    w->next = nullptr;
    w->wake.Post();
}

void ZelCondition::Broadcast()
{
    ZelLockGuard guard(lock, __LINE__, __FILE__);
    Waiter* w = first;
    first = last = nullptr;
    while (w)
    {
        // Read before the post: the waiter's record may go as soon as it gets the lock back,
        // and this thread holds the lock until every post is done.
        Waiter* next = w->next;
        w->wake.Post();
        w = next;
    }
}
