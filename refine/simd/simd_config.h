// Which vector backend this build compiles, decided once for all kernels.
#ifndef MV_REFINE_SIMD_CONFIG_H
#define MV_REFINE_SIMD_CONFIG_H

#if defined(__aarch64__) && defined(__ARM_NEON)
#define MV_SIMD_NEON 1
#define MV_SIMD_SSE 0
#define MV_SIMD_BACKEND_NAME "neon"
#elif defined(__SSE2__)
#define MV_SIMD_NEON 0
#define MV_SIMD_SSE 1
#define MV_SIMD_BACKEND_NAME "sse2"
#else
#error "the refinement needs AArch64 NEON or x86-64 SSE2"
#endif

#endif
