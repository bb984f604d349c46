// Narrowing to 32 bits that holds at the limits instead of wrapping round, and reads NaN as 0:
// parameter values come from texts and from arithmetic on what a user typed.
#pragma once

#include <cstdint>
#include <limits>

namespace gfxlib
{

inline int32_t ClampToInt32(double v)
{
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

inline int32_t ClampToInt32(int64_t v)
{
    if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

} // namespace gfxlib
