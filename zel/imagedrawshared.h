// Small helpers the drawing files of ZelImage share: packed little-endian pixels, channel
// extraction, 64-bit bounds and the transparency of the drawing flags. Internal to zel.
#pragma once

#include <cstdint>
#include <cstring>

#include "zel/zelimage.h"

namespace zeldraw
{

inline uint64_t LoadLE(const uint8_t* p, int n)
{
    uint64_t v = 0;
    std::memcpy(&v, p, static_cast<size_t>(n));
    return v;
}

inline void StoreLE(uint8_t* p, uint64_t v, int n)
{
    std::memcpy(p, &v, static_cast<size_t>(n));
}

inline uint32_t B(uint32_t v, int i)
{
    return (v >> (8 * i)) & 0xff;
}
inline uint64_t L(uint64_t v, int i)
{
    return (v >> (16 * i)) & 0xffff;
}

inline int64_t Min64(int64_t a, int64_t b)
{
    return a < b ? a : b;
}
inline int64_t Max64(int64_t a, int64_t b)
{
    return a > b ? a : b;
}

inline int64_t FloorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

inline uint32_t Transparency(uint32_t flags)
{
    return (flags >> DrawTransparencyShift) & 0x1ff;
}

} // namespace zeldraw
