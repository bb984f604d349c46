/*
 * Runs one worker's loop, which ends only when TakeJobs returns false, so a batch already gathered
 * is processed and its results returned before the thread leaves.
 */
#include "libs/service/threadedserviceworkerthread.h"

#include "libs/service/threadedservice.h"

ThreadedServiceWorkerThread::ThreadedServiceWorkerThread(ThreadedService* owner, int32_t batch,
                                                         const char* name)
    : ZelThread(name), service(owner), batchSize(batch > 0 ? batch : 1)
{
    localRing.Init(static_cast<uint32_t>(batchSize));
}

void ThreadedServiceWorkerThread::Run()
{
    while (service->TakeJobs(localRing, batchSize, this))
    {
        ProcessBatch();
        service->ReturnResults(localRing);
    }
}
