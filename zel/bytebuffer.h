// Growable byte block for pixel rows and parameter blobs. A foreign block belongs to someone
// else and is never freed here; the first growth replaces it with an owned one.
#pragma once

#include <cstdint>

class ByteBuffer
{
public:
    uint8_t* data = nullptr;
    uint32_t size = 0;
    bool foreign = false;
    uint32_t capacity = 0;

    ByteBuffer() = default;
    ~ByteBuffer();
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;

    // Grows, or shrinks when the block is more than shrinkFactor times larger than needed
    // (0: never shrink). False when a new block could not be had; the buffer is then unchanged.
    bool Resize(uint32_t newSize, uint32_t shrinkFactor = 0);
};
