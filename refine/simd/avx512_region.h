// The region of a translation unit whose functions are compiled for AVX-512
// (the foundation, and the vector-length extension that gives eight-lane code
// 32 registers), with AVX2: as avx2_region.h.
#ifndef MV_REFINE_SIMD_AVX512_REGION_H
#define MV_REFINE_SIMD_AVX512_REGION_H

// GCC 12's AVX-512 intrinsics start their results from a self-initialised
// "undefined" vector, which its own uninitialised-use warnings report: off
// for the translation unit, which therefore includes this header before the
// intrinsics' header. Only the AVX-512 translation units include it.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#if defined(__clang__)
#define MV_AVX512_REGION_BEGIN \
    _Pragma("clang attribute push(__attribute__((target(\"avx2,avx512f,avx512vl\"))), apply_to = function)")
#define MV_AVX512_REGION_END _Pragma("clang attribute pop")
#else
#define MV_AVX512_REGION_BEGIN _Pragma("GCC push_options") _Pragma("GCC target(\"avx2,avx512f,avx512vl\")")
#define MV_AVX512_REGION_END _Pragma("GCC pop_options")
#endif

#endif
