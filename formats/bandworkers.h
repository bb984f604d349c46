// Bands of an encoder's work done by a few ZelThreads while the rows still arrive, and taken
// back in the order they were handed on. The encoder fills slot i % SlotCount() for its i-th
// band, hands it on, and takes finished bands back oldest first; a slot is only filled again
// once its band was taken back, so the bands in flight bound the memory the encoder holds.
// The work function runs on the workers and must leave the library frames it calls with a
// result: no exception and no longjmp crosses a worker's frame.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "zel/zelthread.h"

class BandWorkers
{
public:
    // work(slot, worker) does the band in the slot; worker (0 to threads-1) lets each worker
    // keep scratch state of its own. With threads 0, or when no worker could start, the
    // bands are done on the caller when handed on.
    using Work = std::function<bool(int slot, int worker)>;

    BandWorkers(const char* name, int threads, int slots, Work work);
    // Stops the workers and waits for them; bands in flight are dropped.
    ~BandWorkers();
    BandWorkers(const BandWorkers&) = delete;
    BandWorkers& operator=(const BandWorkers&) = delete;

    int SlotCount() const { return slotCount; }
    int WorkerCount() const { return int(threads.size()); }
    // The slot the next band goes in; the caller takes the oldest band back first while
    // Full() says every slot is in flight.
    int NextSlot() const { return int(handedOn % uint64_t(slotCount)); }
    bool Full() const { return handedOn - takenBack == uint64_t(slotCount); }
    int InFlight() const { return int(handedOn - takenBack); }
    // Hands on the band filled into NextSlot().
    void HandOn();
    // The oldest band in flight once it is done, with the work's result in *ok; -1 when none
    // is in flight, or when wait is false and the oldest band is not done yet.
    int TakeOldest(bool wait, bool* ok);

    // A sensible number of workers for an encoder: one per processor, at most 16.
    static int DefaultThreads();

private:
    class Worker;
    friend class Worker;
    void RunWorker(int index);

    int slotCount;
    Work work;
    std::vector<std::unique_ptr<Worker>> threads;
    // One permit per band handed on and not yet picked up by a worker.
    ZelSemaphore pending;
    std::vector<std::unique_ptr<ZelSemaphore>> done;
    // One permit from each worker as it leaves its body.
    ZelSemaphore exited;
    std::vector<uint8_t> results;
    ZelThreadLock pickLock{"BandWorkers::pickLock"};
    // Touched by the workers under pickLock only.
    uint64_t pickedUp = 0;
    // The caller's own counts.
    uint64_t handedOn = 0;
    uint64_t takenBack = 0;
    std::atomic<bool> stopping{false};
};
