// Memory wrappers, pattern fills and the strided row copier of the base layer.
// Every raw block that one object hands to another comes from ZelMalloc and goes back
// through ZelFree, so a single allocator pair owns all of them.
#pragma once

#include <cstddef>
#include <cstdint>

void* ZelMalloc(uint64_t size);
void ZelFree(void* block);

void ZelMemcpy(void* dst, const void* src, uint64_t size);
void ZelMemmove(void* dst, const void* src, uint64_t size);
void ZelMemset(void* dst, int value, uint64_t size);
bool ZelMemEqual(const void* a, const void* b, uint64_t size);

// Copies rowCount rows of rowBytes each; strides are in bytes and may be negative.
void ZelCopyRows(void* dst, const void* src, uint64_t rowBytes, uint64_t rowCount, int32_t dstStride,
                 int32_t srcStride);

// ZelCopyRows for bands of tens of megabytes: the rows are shared among a few threads, since
// one thread's copy takes a band's transfer most of its time. Small copies stay on the caller's
// thread. The two blocks must not overlap.
void ZelCopyRowsLarge(void* dst, const void* src, uint64_t rowBytes, uint64_t rowCount, int64_t dstStride,
                      int64_t srcStride);

void ZelFill16(void* dst, uint32_t value, uint64_t count);
void ZelFill24(void* dst, uint32_t value, uint64_t count);
void ZelFill32(void* dst, uint32_t value, uint64_t count);
void ZelFill48(void* dst, uint64_t value, uint64_t count);
void ZelFill64(void* dst, uint64_t value, uint64_t count);
