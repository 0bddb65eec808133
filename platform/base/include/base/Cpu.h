// What the processor offers, for code built several times (baseline, AVX2,
// AVX-512) that chooses its build once at run time.
#pragma once

namespace base {

inline bool HasAvx2()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

// The AVX-512 level of x86-64-v4: F, BW, CD, DQ and VL.
inline bool HasAvx512()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512cd") && __builtin_cpu_supports("avx512dq") &&
           __builtin_cpu_supports("avx512vl");
}

} // namespace base
