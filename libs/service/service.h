// Clients (slots) hand small jobs to a service and collect them again when they are done.
// A slot moves idle -> open -> submitting -> finished -> idle; one client thread uses a slot.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "libs/service/servicejob.h"
#include "zel/ptrlist.h"
#include "zel/zelthread.h"

class Service
{
public:
    enum SlotState
    {
        kIdle = 0,
        kOpen = 1,
        kSubmitting = 2,
        kFinished = 3
    };

    explicit Service(uint32_t slots);
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;
    virtual ~Service();

    // Jobs handed out here are filled, submitted, popped as results and released.
    virtual ServiceJob* GetFreeJob(int32_t slot) = 0;
    virtual void Enqueue(ServiceJob* job) = 0;
    virtual ServiceJob* PopResult(int32_t slot) = 0;
    virtual void ReleaseJob(ServiceJob* job) = 0;
    virtual void Flush() = 0;
    virtual ServiceJob* CreateJob() = 0;

    // The first idle slot, or -1 when every slot is taken.
    int32_t OpenSlot();
    void SubmitJob(ServiceJob* job);
    // The slot has submitted its last job; once no slot is submitting, partial batches run.
    void FinishSlot(int32_t slot);
    void CloseSlot(int32_t slot);

    uint32_t GetSlotCount() const { return slotCount; }
    int32_t GetSlotState(int32_t slot);

protected:
    bool ValidSlot(int32_t slot) const { return slot >= 0 && static_cast<uint32_t>(slot) < slotCount; }
    // The slot's most recently released job, or a new one.
    ServiceJob* GetJob(int32_t slot);

    std::unique_ptr<int32_t[]> slotStates;
    std::vector<std::unique_ptr<ZelThreadLock>> slotLocks;
    std::unique_ptr<DynList<ServiceJob>*[]> recycledJobs;
    uint32_t slotCount = 0;
    std::atomic<int32_t> submitting{0};
};
