/*
 * Moves jobs between client slots and worker threads. A job goes from GetFreeJob through Enqueue
 * into its slot's ring, is gathered by TakeJobs, comes back through ReturnResults and PopResult,
 * and counts in jobsInUse until ReleaseJob. The queued counter covers slot rings and carried jobs
 * together, so workers can wait on one number. Rings need SetRingSize before jobs can be handed
 * out.
 */
#include "libs/service/threadedservice.h"

#include "libs/service/threadedserviceworkerthread.h"

namespace
{
const char* const kTag = "libs/service/service";
}

// At least one ring is allocated even for zero slots, while loops over slotCount still visit none.
ThreadedService::ThreadedService(uint32_t slots, int32_t workers)
    : Service(slots), jobRings(new JobRing[slots ? slots : 1]), resultRings(new JobRing[slots ? slots : 1]),
      workerCount(workers > 0 ? workers : 0)
{
}

ThreadedService::~ThreadedService()
{
    // Repeating this after a derived destructor is harmless: the worker list is then empty, so
    // nothing is joined twice.
    ShutdownWorkers();
    // Jobs still queued or waiting as results were handed over by their clients and are
    // collected here; jobs a client still holds stay the client's.
    for (uint32_t i = 0; i < slotCount; ++i)
        for (JobRing* ring : {&jobRings[i], &resultRings[i]})
            while (ServiceJob* job = ring->Pop())
                delete job;
    while (ServiceJob* job = carriedJobs.Pop())
        delete job;
}

void ThreadedService::SetRingSize(int32_t n)
{
    // The same capacity feeds the limit in GetFreeJob, so rings and limit must change together. A
    // negative size becomes 0.
    ringCapacity = n > 0 ? n : 0;
    for (uint32_t i = 0; i < slotCount; ++i)
    {
        jobRings[i].Init(static_cast<uint32_t>(ringCapacity));
        resultRings[i].Init(static_cast<uint32_t>(ringCapacity));
    }
    carriedJobs.Init(static_cast<uint32_t>(ringCapacity));
}

ServiceJob* ThreadedService::GetFreeJob(int32_t slot)
{
    if (!ValidSlot(slot)) return nullptr;
    // A client asking for a job means more work is coming, so this cancels an earlier Flush and
    // partial batches wait again.
    flush.store(0);
    // A ring below twice the slot count gives no room at all rather than a wrapped limit.
    const int64_t room = static_cast<int64_t>(ringCapacity) - 2 * static_cast<int64_t>(slotCount);
    const int32_t limit = room > 0 ? static_cast<int32_t>(room) : 0;
    // Reserving before checking keeps concurrent callers within the limit. With capacity 10 and 3
    // slots the limit is 4: the fifth caller reads 4, undoes its increment and gets null.
    if (jobsInUse.fetch_add(1) >= limit)
    {
        jobsInUse.fetch_sub(1);
        return nullptr;
    }
    ServiceJob* job = GetJob(slot);
    if (!job) jobsInUse.fetch_sub(1);
    return job;
}

void ThreadedService::Enqueue(ServiceJob* job)
{
    JobRing& ring = jobRings[job->slot];
    if (ring.capacity == 0)
    {
        ReleaseJob(job); // nowhere to queue it: hand it straight back instead of spinning
        return;
    }
    while (!ring.Push(job))
        ZelThread::Yield();
    // Counted only after the push; counting first would send a worker round the rings for a job
    // that is not there yet.
    queued.fetch_add(1);
}

ServiceJob* ThreadedService::PopResult(int32_t slot)
{
    if (!ValidSlot(slot)) return nullptr;
    return resultRings[slot].Pop();
}

void ThreadedService::ReleaseJob(ServiceJob* job)
{
    if (!job || !ValidSlot(job->slot)) return;
    job->OnRelease();
    if (recycledJobs[job->slot])
        recycledJobs[job->slot]->Add(job);
    else
        delete job;
    // The place is given up last, once the job has been recycled or deleted.
    jobsInUse.fetch_sub(1);
}

void ThreadedService::StartThreads()
{
    if (!workers.empty()) return; // already running
    threadsStarted = true;
    // Must be cleared before the first worker starts, or that worker would quit at its first wait.
    stop.store(0);
    for (int32_t i = 0; i < workerCount; ++i)
    {
        ThreadedServiceWorkerThread* w = CreateWorkerThread(i);
        if (!w) continue;
        workers.push_back(w);
        w->Start(4);
    }
}

void ThreadedService::JoinWorkers()
{
    for (ThreadedServiceWorkerThread* w : workers)
    {
        w->Wait(0);
        delete w;
    }
    workers.clear();
    threadsStarted = false;
}

void ThreadedService::StopThreads()
{
    if (!threadsStarted || workers.empty()) return;
    // All workers are told to stop before any is joined, so they wind down side by side.
    for (ThreadedServiceWorkerThread* w : workers)
        w->Stop(false);
    JoinWorkers();
}

void ThreadedService::ShutdownWorkers()
{
    stop.store(1);
    JoinWorkers();
}

// The lock is held for the whole gathering, waiting included, so one worker fills its batch while
// the others queue behind it instead of splitting the jobs into partial batches.
bool ThreadedService::TakeJobs(JobRing& local, int32_t batchSize, ZelThread* worker)
{
    ZelThreadLock& lock = takeLock;
    lock.Lock(nullptr, 318, kTag);
    const uint32_t batch = batchSize > 0 ? static_cast<uint32_t>(batchSize) : 1;
    uint32_t taken = local.Fill();
    bool answer = false;
    for (;;)
    {
        bool stopping = false;
        // With a batch of 4, 1 job taken and 2 queued, this waits while flush is 0 and goes on
        // with 3 once it is set. Stop requests are noticed only in this wait, so full batches
        // already queued still run.
        while ((flush.load() == 0 || queued.load() + taken == 0) &&
               static_cast<uint32_t>(queued.load()) + taken < batch)
        {
            if ((worker && worker->TestDestroy()) || stop.load() != 0)
            {
                stopping = true;
                break;
            }
            ZelThread::Yield();
        }
        if (stopping)
        {
            // Not lost: what this worker gathered goes back to the queue for the next one.
            const uint32_t back = JobRing::Transfer(local, carriedJobs, true);
            queued.fetch_add(static_cast<int32_t>(back));
            break;
        }
        if (!carriedJobs.IsEmpty())
        {
            const uint32_t moved = JobRing::Transfer(carriedJobs, local, true);
            queued.fetch_sub(static_cast<int32_t>(moved));
            taken += moved;
        }
        while (taken < batch && queued.load() != 0 && slotCount > 0)
        {
            JobRing& ring = jobRings[nextSlot];
            if (!ring.IsEmpty())
            {
                const uint32_t moved = JobRing::Transfer(ring, local, true);
                queued.fetch_sub(static_cast<int32_t>(moved));
                taken += moved;
            }
            // nextSlot outlives the call, so the next batch resumes at the following slot and a
            // busy slot cannot keep the others waiting.
            nextSlot = (nextSlot + 1) % static_cast<int32_t>(slotCount);
        }
        // If a client cleared the flush meanwhile, a partial batch stays in local and the outer
        // loop waits for more.
        if (taken > 0 && (taken >= batch || flush.load() != 0))
        {
            answer = true;
            break;
        }
    }
    lock.Unlock();
    return answer;
}

void ThreadedService::ReturnResults(JobRing& local)
{
    ZelThreadLock& lock = returnLock;
    lock.Lock(nullptr, 379, kTag);
    while (ServiceJob* job = local.Pop())
    {
        JobRing& ring = resultRings[job->slot];
        while (!ring.Push(job))
            ZelThread::Yield();
    }
    lock.Unlock();
}
