// A service whose worker threads gather jobs from every slot's ring round-robin into full
// batches. Partial batches run only once no client is submitting (the flush), so a batch
// starts the moment it is complete and clients never wait on a lock for long.
//
// With ring capacity R and S slots at most R - 2S jobs are out at once, which keeps every
// ring from overflowing; a ring too small for that hands out no jobs at all.
#pragma once

#include <vector>

#include "libs/service/jobring.h"
#include "libs/service/service.h"

class ThreadedServiceWorkerThread;

class ThreadedService : public Service
{
public:
    ThreadedService(uint32_t slots, int32_t workers);
    ~ThreadedService() override;

    ServiceJob* GetFreeJob(int32_t slot) override;
    void Enqueue(ServiceJob* job) override;
    ServiceJob* PopResult(int32_t slot) override;
    void ReleaseJob(ServiceJob* job) override;
    void Flush() override { flush.fetch_add(1); }
    virtual ThreadedServiceWorkerThread* CreateWorkerThread(int32_t index) = 0;

    // Re-makes every job and result ring with capacity n; only while no job is out.
    void SetRingSize(int32_t n);
    void StartThreads();
    // Stops and joins every worker. Jobs a worker had gathered but not run go back to the
    // queue, so workers started later run them.
    void StopThreads();

    // Gathers up to batchSize jobs into local; false when the worker is asked to stop.
    bool TakeJobs(JobRing& local, int32_t batchSize, ZelThread* worker);
    // Hands every job of local to the result ring of its slot.
    void ReturnResults(JobRing& local);

    int32_t GetRingCapacity() const { return ringCapacity; }
    int32_t GetJobsInUse() const { return jobsInUse.load(); }
    int32_t GetQueued() const { return queued.load(); }
    int32_t GetWorkerCount() const { return workerCount; }

protected:
    // Stops and joins the workers for good; every destructor of a concrete service calls it
    // first, so no worker runs while the object is torn down.
    void ShutdownWorkers();

    bool threadsStarted = false;
    std::vector<ThreadedServiceWorkerThread*> workers;
    std::unique_ptr<JobRing[]> jobRings;
    std::unique_ptr<JobRing[]> resultRings;
    // Jobs gathered by a worker that was stopped before it could run them; gathered first.
    JobRing carriedJobs;
    std::atomic<int32_t> queued{0};
    std::atomic<int32_t> jobsInUse{0};
    std::atomic<int32_t> flush{0};
    int32_t ringCapacity = 0;
    std::atomic<int32_t> stop{0};
    int32_t nextSlot = 0;
    ZelThreadLock takeLock{"ThreadedService::takeLock"};
    ZelThreadLock returnLock{"ThreadedService::returnLock"};
    int32_t workerCount = 0;

private:
    void JoinWorkers();
};
