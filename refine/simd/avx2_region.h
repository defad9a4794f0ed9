// The region of a translation unit whose functions are compiled for AVX2:
// MV_AVX2_REGION_BEGIN before the AVX2 vocabulary and the code built on it,
// MV_AVX2_REGION_END after. Every function defined in between, inline ones
// included, gets the target; the headers included before the region are
// compiled as everywhere else. GCC takes a target pragma, clang an attribute
// applied to each function of the region.
#ifndef MV_REFINE_SIMD_AVX2_REGION_H
#define MV_REFINE_SIMD_AVX2_REGION_H

#if defined(__clang__)
#define MV_AVX2_REGION_BEGIN _Pragma("clang attribute push(__attribute__((target(\"avx2\"))), apply_to = function)")
#define MV_AVX2_REGION_END _Pragma("clang attribute pop")
#else
#define MV_AVX2_REGION_BEGIN _Pragma("GCC push_options") _Pragma("GCC target(\"avx2\")")
#define MV_AVX2_REGION_END _Pragma("GCC pop_options")
#endif

#endif
