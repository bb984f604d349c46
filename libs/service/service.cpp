/*
 * Keeps the state of each client slot and counts how many slots are submitting, so that partial
 * batches are flushed when the last of them finishes. Each slot has its own lock for its state,
 * while the submitting count is atomic because different slots change it at the same time.
 * Queuing, results and job creation are left to derived classes through the virtual functions.
 */
#include "libs/service/service.h"

namespace
{
const char* const kTag = "libs/service/service";
}

// The trailing parentheses zero both arrays, which makes every slot kIdle with no job list yet.
// Zero slots still allocate one element.
Service::Service(uint32_t slots)
    : slotStates(new int32_t[slots ? slots : 1]()),
      recycledJobs(new DynList<ServiceJob>*[slots ? slots : 1]()), slotCount(slots)
{
    for (uint32_t i = 0; i < slots; ++i)
        slotLocks.push_back(std::make_unique<ZelThreadLock>("Service::slotLock"));
}

Service::~Service()
{
    for (uint32_t i = 0; i < slotCount; ++i)
        if (recycledJobs[i])
        {
            recycledJobs[i]->DeleteAll();
            delete recycledJobs[i];
        }
}

int32_t Service::OpenSlot()
{
    for (uint32_t i = 0; i < slotCount; ++i)
    {
        ZelThreadLock& lock = *slotLocks[i];
        lock.Lock(nullptr, 51, kTag);
        // Test and change happen under one lock, so two clients can't both take the slot. The job
        // list survives CloseSlot and serves the slot's next user.
        const bool free = slotStates[i] == kIdle;
        if (free)
        {
            slotStates[i] = kOpen;
            if (!recycledJobs[i]) recycledJobs[i] = new DynList<ServiceJob>();
        }
        lock.Unlock();
        if (free) return static_cast<int32_t>(i);
    }
    return -1;
}

int32_t Service::GetSlotState(int32_t slot)
{
    if (!ValidSlot(slot)) return kIdle;
    ZelLockGuard guard(*slotLocks[slot]);
    return slotStates[slot];
}

// Does not check the slot number or take the slot's lock; the caller must pass a valid slot.
ServiceJob* Service::GetJob(int32_t slot)
{
    DynList<ServiceJob>* list = recycledJobs[slot];
    ServiceJob* job = nullptr;
    if (list && list->Count() > 0)
    {
        job = list->Get(list->Count() - 1);
        list->RemoveLast();
    }
    else
        job = CreateJob();
    if (!job) return nullptr;
    job->service = this;
    job->slot = slot;
    job->OnAcquire();
    return job;
}

void Service::SubmitJob(ServiceJob* job)
{
    if (!job || !ValidSlot(job->slot)) return;
    ZelThreadLock& lock = *slotLocks[job->slot];
    lock.Lock(nullptr, 142, kTag);
    // A slot is counted once, at its first job, and again only if it submits after FinishSlot.
    if (slotStates[job->slot] != kSubmitting)
    {
        slotStates[job->slot] = kSubmitting;
        submitting.fetch_add(1);
    }
    Enqueue(job);
    lock.Unlock();
}

void Service::FinishSlot(int32_t slot)
{
    if (!ValidSlot(slot)) return;
    ZelThreadLock& lock = *slotLocks[slot];
    lock.Lock(nullptr, 81, kTag);
    // Only a slot that was submitting counts down; finishing an open slot twice, or one that
    // never submitted, must not drive the count below zero and block every later flush.
    const bool wasSubmitting = slotStates[slot] == kSubmitting;
    slotStates[slot] = kFinished;
    // fetch_sub returns the old value: with two slots submitting, the first finish sees 2 and the
    // second sees 1 and flushes.
    if (wasSubmitting && submitting.fetch_sub(1) == 1) Flush();
    lock.Unlock();
}

void Service::CloseSlot(int32_t slot)
{
    if (!ValidSlot(slot)) return;
    ZelThreadLock& lock = *slotLocks[slot];
    lock.Lock(nullptr, 70, kTag);
    // FinishSlot takes this same lock again, so the lock has to allow re-entry by its holder.
    if (slotStates[slot] == kSubmitting) FinishSlot(slot);
    slotStates[slot] = kIdle;
    lock.Unlock();
}
