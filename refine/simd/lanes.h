// Lane moves, comparisons and 32-bit integer lanes beside the four-lane float
// vector of vec4.h: building and turning blocks of vectors, masks from
// ordered comparisons, and float-to-int conversion with the Arm semantics
// (truncation toward zero, saturation at the int range, NaN to 0) on every
// backend.
#ifndef MV_REFINE_SIMD_LANES_H
#define MV_REFINE_SIMD_LANES_H

#include "refine/simd/vec4.h"

#if MV_SIMD_NEON
#include "refine/simd/lanes_neon-inl.h"
#elif MV_SIMD_SSE
#include "refine/simd/lanes_sse-inl.h"
#endif

#endif
