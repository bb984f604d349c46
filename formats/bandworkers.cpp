#include "formats/bandworkers.h"

class BandWorkers::Worker : public ZelThread
{
public:
    Worker(BandWorkers* o, int i) : ZelThread("BandWorkers::Worker"), owner(o), index(i) {}

    void Run() override
    {
        owner->RunWorker(index);
        owner->exited.Post();
    }

private:
    BandWorkers* owner;
    int index;
};

BandWorkers::BandWorkers(const char*, int threadCount, int slots, Work w)
    : slotCount(slots > 0 ? slots : 1), work(std::move(w)), results(size_t(slotCount), 0)
{
    for (int s = 0; s < slotCount; ++s)
        done.push_back(std::make_unique<ZelSemaphore>(0, 0));
    ZelThread* current = ZelThread::GetCurrent();
    const int priority = current ? current->GetPriorityClass() : 3;
    for (int i = 0; i < threadCount; ++i)
    {
        auto worker = std::make_unique<Worker>(this, i);
        // Workers that could not start leave the bands to the ones that did, or to the caller.
        if (worker->Start(priority < 5 ? priority : 5) != 0) break;
        threads.push_back(std::move(worker));
    }
}

BandWorkers::~BandWorkers()
{
    stopping.store(true);
    for (size_t i = 0; i < threads.size(); ++i)
        pending.Post();
    // Every worker has left its body before it is joined (the base class joins at once; a
    // stop with waiting would poll), and before the slots and semaphores it uses go away.
    for (size_t i = 0; i < threads.size(); ++i)
        exited.Wait();
    threads.clear();
}

int BandWorkers::DefaultThreads()
{
    const int n = ZelThread::GetCPUCount();
    return n < 1 ? 1 : n > 16 ? 16 : n;
}

void BandWorkers::HandOn()
{
    const int slot = NextSlot();
    ++handedOn;
    if (threads.empty())
    {
        results[size_t(slot)] = work(slot, 0) ? 1 : 0;
        done[size_t(slot)]->Post();
        return;
    }
    pending.Post();
}

int BandWorkers::TakeOldest(bool wait, bool* ok)
{
    if (takenBack == handedOn) return -1;
    const int slot = int(takenBack % uint64_t(slotCount));
    ZelSemaphore& finished = *done[size_t(slot)];
    if (wait ? finished.Wait() != 0 : finished.WaitTimeout(0) != 0) return -1;
    ++takenBack;
    if (ok) *ok = results[size_t(slot)] != 0;
    return slot;
}

void BandWorkers::RunWorker(int index)
{
    for (;;)
    {
        if (pending.Wait() != 0 || stopping.load()) return;
        int slot;
        {
            ZelLockGuard guard(pickLock, __LINE__, __FILE__);
            slot = int(pickedUp % uint64_t(slotCount));
            ++pickedUp;
        }
        const bool ok = work(slot, index);
        results[size_t(slot)] = ok ? 1 : 0;
        done[size_t(slot)]->Post();
    }
}
