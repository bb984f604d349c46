/*
 * Moves job pointers through a circular array, singly with Push and Pop or in blocks with
 * Transfer. The fill count, not the indexes, tells full from empty, as the indexes are equal in
 * both cases.
 */
#include "libs/service/jobring.h"

#include <cstring>

void JobRing::Init(uint32_t n)
{
    items.reset(n ? new ServiceJob*[n]() : nullptr);
    capacity = n;
    writeIndex = 0;
    readIndex = 0;
    fill.store(0);
    emptyValue = nullptr;
}

bool JobRing::Push(ServiceJob* job)
{
    if (capacity == 0 || fill.load() >= capacity) return false;
    items[writeIndex] = job;
    writeIndex = (writeIndex + 1) % capacity;
    // Raised only after the pointer is stored, so a consumer that sees the new fill also finds the
    // job.
    fill.fetch_add(1);
    return true;
}

ServiceJob* JobRing::Pop()
{
    if (capacity == 0 || fill.load() == 0) return emptyValue;
    ServiceJob* job = items[readIndex];
    readIndex = (readIndex + 1) % capacity;
    // Lowered only after the pointer is read; earlier, the producer could reuse the place first.
    fill.fetch_sub(1);
    return job;
}

uint32_t JobRing::Transfer(JobRing& source, JobRing& destination, bool consume)
{
    if (source.capacity == 0 || destination.capacity == 0) return 0;
    const uint32_t available = source.fill.load();
    const uint32_t room = destination.capacity - destination.fill.load();
    const uint32_t n = available < room ? available : room;
    uint32_t from = source.readIndex;
    uint32_t to = destination.writeIndex;
    uint32_t left = n;
    // At most three block copies: each stops where one of the two rings wraps.
    while (left > 0)
    {
        // With both capacities 6, from 5, to 4 and six jobs, the copies are 1, 1 and 4 long: the
        // source wraps first, then the destination.
        uint32_t k = left;
        if (k > source.capacity - from) k = source.capacity - from;
        if (k > destination.capacity - to) k = destination.capacity - to;
        memcpy(&destination.items[to], &source.items[from], k * sizeof(ServiceJob*));
        from = (from + k) % source.capacity;
        to = (to + k) % destination.capacity;
        left -= k;
    }
    destination.writeIndex = to;
    destination.fill.fetch_add(n);
    if (consume)
    {
        source.readIndex = from;
        source.fill.fetch_sub(n);
    }
    return n;
}
