/*
 * Keeps an ordered array of untyped pointers in one block that removals never shrink. Add and
 * Insert call Reserve when the block is full. The Remove calls only drop entries, while the Delete
 * calls also hand them to the virtual FreeItem, which does nothing unless a derived list overrides
 * it.
 */
#include "zel/ptrlist.h"

#include "zel/zelmem.h"

PtrList::~PtrList()
{
    // Calling FreeItem here would reach only the empty base version, as the derived part is
    // already destroyed.
    ZelFree(items);
    items = nullptr;
    capacity = 0;
    count = 0;
}

void PtrList::FreeItem(void*) {}

// Rounds n up to a multiple of 256: 256 stays 256, 257 becomes 512.
void PtrList::Reserve(uint64_t n)
{
    if (capacity >= n)
        return;
    // Linear growth in steps of 256 entries keeps the block sizes predictable.
    const uint64_t newCapacity = (n + 255) & ~uint64_t(255);
    auto** block = static_cast<void**>(ZelMalloc(newCapacity * sizeof(void*)));
    if (count)
        ZelMemcpy(block, items, count * sizeof(void*));
    ZelFree(items);
    items = block;
    capacity = newCapacity;
}

void PtrList::Add(void* p)
{
    if (count >= capacity)
        Reserve(count + 1);
    items[count++] = p;
}

void PtrList::Insert(uint64_t index, void* p)
{
    if (index > count)
        index = count;
    if (count >= capacity)
        Reserve(count + 1);
    ZelMemmove(items + index + 1, items + index, (count - index) * sizeof(void*));
    items[index] = p;
    ++count;
}

uint64_t PtrList::Find(const void* p, uint64_t start) const
{
    for (uint64_t i = start; i < count; ++i)
        if (items[i] == p)
            return i;
    return kNotFound;
}

void PtrList::RemoveAt(uint64_t index)
{
    if (index >= count)
        return;
    ZelMemmove(items + index, items + index + 1, (count - index - 1) * sizeof(void*));
    --count;
}

void PtrList::RemoveLast(uint64_t n)
{
    // The clamp keeps the unsigned count from wrapping below zero.
    count -= n < count ? n : count;
}

void PtrList::Remove(const void* p)
{
    // Compacts in place and in order; w never passes r, so no unread entry is overwritten.
    uint64_t w = 0;
    for (uint64_t r = 0; r < count; ++r)
        if (items[r] != p)
            items[w++] = items[r];
    count = w;
}

void PtrList::DeleteAt(uint64_t index)
{
    if (index >= count)
        return;
    void* p = items[index];
    FreeItem(p);
    RemoveAt(index);
}

void PtrList::DeleteLast(uint64_t n)
{
    for (uint64_t i = n < count ? n : count; i > 0; --i)
        DeleteAt(count - 1);
}

void PtrList::DeleteAll()
{
    // Every occurrence goes before the element is freed, so a pointer listed twice is freed once.
    while (count)
    {
        void* p = items[0];
        Remove(p);
        FreeItem(p);
    }
}

void PtrList::Move(uint64_t from, uint64_t to)
{
    if (from >= count)
        return;
    const uint64_t before = count;
    void* p = items[from];
    RemoveAt(from);
    // The target is an index after the removal: with five entries, 9 becomes 4, the last slot.
    Insert(to < before - 1 ? to : before - 1, p);
}
