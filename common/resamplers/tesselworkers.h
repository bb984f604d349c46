// Threads that take chunks of one task at a time, the calling thread among them. A task is a
// range of indices handed out in chunks; the caller starts it, may do other work, helps with
// it and waits for the end. Every thread writes only what its indices own, so the result does
// not depend on how the chunks fall.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "zel/zelthread.h"

class TesselWorkers
{
public:
    using Task = std::function<void(int32_t begin, int32_t end, int slot)>;

    explicit TesselWorkers(int helpers)
    {
        ZelThread* current = ZelThread::GetCurrent();
        const int priority = current ? current->GetPriorityClass() : 3;
        for (int i = 0; i < helpers; ++i)
        {
            auto worker = std::make_unique<Worker>(*this, int(threads.size()) + 1);
            // A thread that does not start is left out: the others and the caller do its share.
            if (worker->Start(priority < 5 ? priority : 5) == 0) threads.push_back(std::move(worker));
        }
    }
    ~TesselWorkers()
    {
        quit = true;
        for (auto& t : threads)
            t->start.Post();
        for (auto& t : threads)
            t->Wait();
    }
    int Slots() const { return int(threads.size()) + 1; }

    void Start(int32_t n, int32_t chunkSize, const Task& fn)
    {
        Descriptor& d = tasks.emplace_back();
        d.task = &fn;
        d.count = n;
        d.chunk = chunkSize;
        d.chunks = (n + chunkSize - 1) / chunkSize;
        active = &d;
        current.store(&d, std::memory_order_release);
        for (auto& t : threads)
            t->start.Post();
    }
    // One chunk on the calling thread; false when none is left.
    bool TryWork(int slot) { return active && Claim(*active, slot); }
    // The chunks not yet taken are left undone.
    void StopTask()
    {
        if (active) active->stop = true;
    }
    // Helps until every chunk is taken, then waits for the ones still being done. A helper
    // that wakes only later finds nothing left, so nobody waits for a thread that is not
    // running.
    void HelpAndJoin()
    {
        if (!active) return;
        while (Claim(*active, 0))
        {
        }
        while (active->finished.load(std::memory_order_acquire) < active->chunks)
            ZelThread::Yield();
        active = nullptr;
    }

private:
    // One task; kept for the life of the threads, since a helper that wakes late may still
    // look at one that has ended.
    struct Descriptor
    {
        const Task* task = nullptr;
        int32_t count = 0, chunk = 1, chunks = 0;
        std::atomic<int32_t> next{0};
        std::atomic<int32_t> finished{0};
        std::atomic<bool> stop{false};
    };

    class Worker : public ZelThread
    {
    public:
        Worker(TesselWorkers& o, int s) : ZelThread("tessel:worker"), owner(o), slot(s) {}
        void Run() override
        {
            for (;;)
            {
                start.Wait();
                if (owner.quit.load()) break;
                Descriptor* d = owner.current.load(std::memory_order_acquire);
                if (!d) continue;
                while (owner.Claim(*d, slot))
                {
                }
            }
        }
        TesselWorkers& owner;
        int slot;
        ZelSemaphore start{0, 0};
    };

    bool Claim(Descriptor& d, int slot)
    {
        const int32_t b = d.next.fetch_add(d.chunk);
        if (b >= d.count) return false;
        if (!d.stop.load(std::memory_order_relaxed))
            (*d.task)(b, b + d.chunk < d.count ? b + d.chunk : d.count, slot);
        d.finished.fetch_add(1, std::memory_order_release);
        return true;
    }

    std::vector<std::unique_ptr<Worker>> threads;
    std::deque<Descriptor> tasks;
    Descriptor* active = nullptr; // the caller's current task
    std::atomic<Descriptor*> current{nullptr};
    std::atomic<bool> quit{false};
};
