#include "zel/bytebuffer.h"

#include "zel/zelmem.h"

ByteBuffer::~ByteBuffer()
{
    if (!foreign && data) ZelFree(data);
    data = nullptr;
}

bool ByteBuffer::Resize(uint32_t newSize, uint32_t shrinkFactor)
{
    if (capacity >= newSize && (shrinkFactor == 0 || newSize >= capacity / shrinkFactor))
    {
        size = newSize;
        return true;
    }
    uint64_t cap = 256;
    while (cap < newSize)
        cap <<= 1;
    // A block of 4 GiB would not fit the capacity field; such a buffer is sized exactly.
    if (cap > 0xffffffffull) cap = newSize;
    uint8_t* block = static_cast<uint8_t*>(ZelMalloc(cap));
    if (!block) return false;
    uint32_t keep = size < newSize ? size : newSize;
    if (data && keep) ZelMemcpy(block, data, keep);
    if (!foreign && data) ZelFree(data);
    data = block;
    foreign = false;
    capacity = static_cast<uint32_t>(cap);
    size = newSize;
    return true;
}
