// A fixed-capacity ring of job pointers with one producer and one consumer: each side owns its
// index, and the atomic fill hands items from one to the other. A ring of capacity 0 is always
// full and always empty.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

class ServiceJob;

class JobRing
{
public:
    std::unique_ptr<ServiceJob*[]> items;
    uint32_t writeIndex = 0;
    uint32_t readIndex = 0;
    std::atomic<uint32_t> fill{0};
    uint32_t capacity = 0;
    ServiceJob* emptyValue = nullptr;

    JobRing() = default;
    explicit JobRing(uint32_t n) { Init(n); }
    JobRing(const JobRing&) = delete;
    JobRing& operator=(const JobRing&) = delete;

    // Drops the old items and starts empty with room for n.
    void Init(uint32_t n);

    uint32_t Fill() const { return fill.load(); }
    bool IsEmpty() const { return fill.load() == 0; }
    bool IsFull() const { return fill.load() >= capacity; }
    // False when the ring is full.
    bool Push(ServiceJob* job);
    // The oldest job, or emptyValue when there is none.
    ServiceJob* Pop();
    // The i-th job from the read index, without taking it.
    ServiceJob* Peek(uint32_t i) const { return items[(readIndex + i) % capacity]; }

    // Moves (or, without consume, copies) as many jobs as fit from source into destination,
    // both wrapping correctly; returns how many.
    static uint32_t Transfer(JobRing& source, JobRing& destination, bool consume);
};
