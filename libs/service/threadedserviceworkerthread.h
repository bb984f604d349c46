// A worker of a ThreadedService: gathers a batch, runs it, returns the results, until it is
// asked to stop.
#pragma once

#include "libs/service/jobring.h"
#include "zel/zelthread.h"

class ThreadedService;

class ThreadedServiceWorkerThread : public ZelThread
{
public:
    ThreadedService* service = nullptr;
    int32_t batchSize = 1;
    JobRing localRing;
    std::atomic<int32_t> processed{0};

    // A batch holds at least one job.
    ThreadedServiceWorkerThread(ThreadedService* owner, int32_t batch, const char* name);

    void Run() override;
    // Runs the jobs in localRing; they stay there for the return.
    virtual void ProcessBatch() = 0;
};
