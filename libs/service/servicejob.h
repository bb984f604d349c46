// A unit of work handed between a client slot and a service's workers. Jobs are recycled per
// slot: a released job waits in its slot's list for the next GetFreeJob.
#pragma once

#include <cstdint>

class Service;

class ServiceJob
{
public:
    Service* service = nullptr; // set while the job is handed out
    int32_t slot = -1;

    ServiceJob() = default;
    ServiceJob(const ServiceJob&) = delete;
    ServiceJob& operator=(const ServiceJob&) = delete;
    virtual ~ServiceJob() = default;

    // Hands the job back to its service.
    virtual void Release();
    virtual void Hook() {}
    // Resets the job before it is reused.
    virtual void OnRelease() = 0;
    // Prepares the job when it is handed out.
    virtual void OnAcquire() = 0;
};
