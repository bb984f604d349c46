// Threads that take chunks of one task at a time, the calling thread among them. A task is a
// range of indices handed out in chunks; the caller starts it, may do other work, helps with
// it and waits for the end. Every thread writes only what its indices own, so the result does
// not depend on how the chunks fall.
#pragma once

#include <atomic>
#include <cstdint>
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
        task = &fn;
        count = n;
        chunk = chunkSize;
        next = 0;
        stopTask = false;
        for (auto& t : threads)
            t->start.Post();
    }
    // One chunk on the calling thread; false when none is left.
    bool TryWork(int slot)
    {
        const int32_t b = next.fetch_add(chunk);
        if (b >= count || stopTask.load(std::memory_order_relaxed)) return false;
        (*task)(b, b + chunk < count ? b + chunk : count, slot);
        return true;
    }
    // The chunks not yet taken are left undone.
    void StopTask() { stopTask = true; }
    void HelpAndJoin()
    {
        Work(0);
        for (size_t i = 0; i < threads.size(); ++i)
            done.Wait();
        task = nullptr;
    }

private:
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
                owner.Work(slot);
                owner.done.Post();
            }
        }
        TesselWorkers& owner;
        int slot;
        ZelSemaphore start{0, 0};
    };

    void Work(int slot)
    {
        while (TryWork(slot))
        {
        }
    }

    std::vector<std::unique_ptr<Worker>> threads;
    const Task* task = nullptr;
    int32_t count = 0, chunk = 1;
    std::atomic<int32_t> next{0};
    std::atomic<bool> quit{false};
    std::atomic<bool> stopTask{false};
    ZelSemaphore done{0, 0};
};
