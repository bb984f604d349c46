/*
 * Wraps the C heap and byte functions and adds row copiers and repeating pixel fills. Apart from
 * allocation, a length or count of zero touches no memory. Fill counts are in pixels, not bytes,
 * and destinations need no particular alignment. Rows are addressed by signed byte strides, so a
 * copy can also flip an image vertically.
 */
#include "zel/zelmem.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

void* ZelMalloc(uint64_t size)
{
    // malloc(0) may return null; asking for one byte instead makes null mean failure and nothing
    // else.
    return std::malloc(size ? size : 1);
}

void ZelFree(void* block)
{
    std::free(block);
}

void ZelMemcpy(void* dst, const void* src, uint64_t size)
{
    // memcpy requires valid pointers even for zero bytes. The test lets callers pass null with
    // size 0, as Strings::Reserve does on its first growth.
    if (size) std::memcpy(dst, src, size);
}

void ZelMemmove(void* dst, const void* src, uint64_t size)
{
    if (size) std::memmove(dst, src, size);
}

void ZelMemset(void* dst, int value, uint64_t size)
{
    if (size) std::memset(dst, value, size);
}

bool ZelMemEqual(const void* a, const void* b, uint64_t size)
{
    return size == 0 || std::memcmp(a, b, size) == 0;
}

void ZelCopyRows(void* dst, const void* src, uint64_t rowBytes, uint64_t rowCount, int32_t dstStride,
                 int32_t srcStride)
{
    if (rowCount == 0 || rowBytes == 0) return;
    // Only rows without padding on both sides go in one copy. Equal strides with padding take the
    // loop, which leaves the destination's padding bytes alone.
    if (static_cast<int64_t>(rowBytes) == dstStride && static_cast<int64_t>(rowBytes) == srcStride)
    {
        std::memcpy(dst, src, rowBytes * rowCount);
        return;
    }
    auto* d = static_cast<uint8_t*>(dst);
    auto* s = static_cast<const uint8_t*>(src);
    for (uint64_t i = 0; i < rowCount; ++i)
    {
        std::memcpy(d, s, rowBytes);
        d += dstStride;
        s += srcStride;
    }
}

void ZelCopyRowsLarge(void* dst, const void* src, uint64_t rowBytes, uint64_t rowCount, int64_t dstStride,
                      int64_t srcStride)
{
    if (rowCount == 0 || rowBytes == 0) return;
    auto* d = static_cast<uint8_t*>(dst);
    auto* s = static_cast<const uint8_t*>(src);
    // Rows that follow each other are one block, which splits anywhere.
    if (int64_t(rowBytes) == dstStride && int64_t(rowBytes) == srcStride)
    {
        rowBytes *= rowCount;
        rowCount = 1;
    }
    const uint64_t total = rowBytes * rowCount;
    constexpr uint64_t kPart = uint64_t(4) << 20;
    // One part per full 4 MiB, at most 4 and at most one per hardware thread: 10 MiB gives 2
    // parts, 3 MiB gives 0. hardware_concurrency may report 0, hence the max.
    const uint64_t parts =
        std::min<uint64_t>({total / kPart, 4, std::max(1u, std::thread::hardware_concurrency())});
    auto copy = [&](uint64_t part)
    {
        if (rowCount == 1)
        {
            // Neighbouring parts compute their shared border with the same formula, so nothing is
            // missed or copied twice: 10 bytes in 3 parts split as 0-3, 3-6 and 6-10.
            const uint64_t from = total * part / parts, to = total * (part + 1) / parts;
            std::memcpy(d + from, s + from, size_t(to - from));
            return;
        }
        for (uint64_t r = rowCount * part / parts, end = rowCount * (part + 1) / parts; r < end; ++r)
            std::memcpy(d + int64_t(r) * dstStride, s + int64_t(r) * srcStride, size_t(rowBytes));
    };
    // This also keeps parts of 0 away from the divisions in the lambda. Three separated rows for
    // four parts would leave one part empty, so they are copied here too.
    if (parts <= 1 || (rowCount > 1 && rowCount < parts))
    {
        for (uint64_t r = 0; r < rowCount; ++r)
            std::memcpy(d + int64_t(r) * dstStride, s + int64_t(r) * srcStride, size_t(rowBytes));
        return;
    }
    std::vector<std::thread> helpers;
    for (uint64_t part = 1; part < parts; ++part)
        helpers.emplace_back(copy, part);
    // The caller copies part 0 itself, then waits for the rest. The helpers use this frame's
    // locals by reference, so they must finish before it returns.
    copy(0);
    for (std::thread& t : helpers)
        t.join();
}

void ZelFill16(void* dst, uint32_t value, uint64_t count)
{
    auto v = static_cast<uint16_t>(value);
    auto* d = static_cast<uint8_t*>(dst);
    for (uint64_t i = 0; i < count; ++i, d += 2)
        std::memcpy(d, &v, 2);
}

void ZelFill24(void* dst, uint32_t value, uint64_t count)
{
    auto* d = static_cast<uint8_t*>(dst);
    const uint8_t b0 = value & 0xff, b1 = (value >> 8) & 0xff, b2 = (value >> 16) & 0xff;
    for (uint64_t i = 0; i < count; ++i, d += 3)
    {
        d[0] = b0;
        d[1] = b1;
        d[2] = b2;
    }
}

void ZelFill32(void* dst, uint32_t value, uint64_t count)
{
    // The unaligned path below writes a head and a tail unconditionally, four bytes in total, so a
    // count of zero has to leave here.
    if (count == 0) return;
    auto* d = static_cast<uint8_t*>(dst);
    const uintptr_t m = reinterpret_cast<uintptr_t>(d) & 3;
    if (m == 0)
    {
        auto* w = reinterpret_cast<uint32_t*>(d);
        for (uint64_t i = 0; i < count; ++i)
            w[i] = value; // little-endian host: the word's bytes are the value's bytes
        return;
    }
    // Unaligned start: the head bytes of the first pixel, then whole words whose bytes are the
    // value rotated so the byte sequence continues, then the tail of the last pixel.
    const uint64_t head = 4 - m;
    for (uint64_t i = 0; i < head; ++i)
        *d++ = static_cast<uint8_t>(value >> (8 * i));
    // For value 0x44332211 and m = 1 the head writes 11 22 33, rotated is 0x33221144, stored as 44
    // 11 22 33, and the tail writes 44. Both shifts lie between 8 and 24, never the undefined 32.
    const uint32_t rotated = (value >> (8 * head)) | (value << (8 * m));
    auto* w = reinterpret_cast<uint32_t*>(d);
    for (uint64_t i = 0; i + 1 < count; ++i)
        *w++ = rotated;
    d = reinterpret_cast<uint8_t*>(w);
    for (uint64_t i = head; i < 4; ++i)
        *d++ = static_cast<uint8_t>(value >> (8 * i));
}

void ZelFill48(void* dst, uint64_t value, uint64_t count)
{
    // Only the low 48 bits are used, lowest byte first.
    auto* d = static_cast<uint8_t*>(dst);
    for (uint64_t i = 0; i < count; ++i, d += 6)
        for (int b = 0; b < 6; ++b)
            d[b] = static_cast<uint8_t>(value >> (8 * b));
}

void ZelFill64(void* dst, uint64_t value, uint64_t count)
{
    auto* d = static_cast<uint8_t*>(dst);
    for (uint64_t i = 0; i < count; ++i, d += 8)
        std::memcpy(d, &value, 8);
}
