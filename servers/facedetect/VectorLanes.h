#pragma once

// What the service's own network kernels share: eight floats in one AVX register, read and
// written at any float's address, and which instruction set this processor offers them.
#if defined(__x86_64__)

#include <cstddef>

using Lanes = float __attribute__((vector_size(32), aligned(4), may_alias));
constexpr size_t kLanes = 8;

[[gnu::always_inline]] inline const Lanes &load(const float *from)
{
    return *reinterpret_cast<const Lanes *>(from);
}

[[gnu::always_inline]] inline Lanes &store(float *to)
{
    return *reinterpret_cast<Lanes *>(to);
}

// The kernels are built for both; AVX-512's 32 registers hold more sums at once than AVX2's 16.
enum class VectorUnit { None, Avx2, Avx512 };

inline VectorUnit vectorUnitOfThisProcessor()
{
    static const VectorUnit unit = [] {
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl")) {
            return VectorUnit::Avx512;
        }
        if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) {
            return VectorUnit::Avx2;
        }
        return VectorUnit::None;
    }();
    return unit;
}

#endif
