// Processor features the vector paths choose by at run time.
#pragma once

inline bool CpuHasAvx2()
{
#if defined(__x86_64__)
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
#else
    return false;
#endif
}
