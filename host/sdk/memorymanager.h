// The Memory Manager handle functions a plug-in falls back on when the host offers no usable
// handle procedures. Each plug-in carries its own copy (everything here is inline and hidden),
// built on malloc: a handle points at the master pointer at the head of its block, the data
// follows, and the block never moves, so locking only keeps count.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "host/sdk/hostsdk.h"

namespace hostmm
{
struct Block
{
    char* master; // the handle points here
    int32_t size;
    int32_t locks;
};

inline Block* BlockOf(HostHandle h)
{
    return reinterpret_cast<Block*>(h);
}
} // namespace hostmm

inline HostHandle NewHandle(int32_t size)
{
    if (size < 0) return nullptr;
    void* raw = std::malloc(sizeof(hostmm::Block) + size_t(size) + 1);
    if (!raw) return nullptr;
    auto* block = static_cast<hostmm::Block*>(raw);
    block->master = static_cast<char*>(raw) + sizeof(hostmm::Block);
    block->size = size;
    block->locks = 0;
    return &block->master;
}

inline void DisposeHandle(HostHandle h)
{
    if (h) std::free(hostmm::BlockOf(h));
}

inline int32_t GetHandleSize(HostHandle h)
{
    return h ? hostmm::BlockOf(h)->size : 0;
}

inline void HLock(HostHandle h)
{
    if (h) ++hostmm::BlockOf(h)->locks;
}

inline void HUnlock(HostHandle h)
{
    if (h && hostmm::BlockOf(h)->locks > 0) --hostmm::BlockOf(h)->locks;
}
