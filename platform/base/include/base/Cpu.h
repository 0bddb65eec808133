// What the processor offers, for code built twice (baseline and AVX2) that
// chooses its build once at run time.
#pragma once

namespace base {

inline bool HasAvx2()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

} // namespace base
