// The four-lane float vector used by every refinement kernel.
//
// Semantics shared by all backends:
//  - Add, Sub, Mul, Div and Sqrt are IEEE single-precision operations, rounded
//    to nearest; nothing is fused (there is deliberately no MulAdd).
//  - RecipEstimate and RsqrtEstimate are the Arm estimates FRECPE and FRSQRTE
//    (about 8 bits), with no Newton-Raphson step: the NEON instructions on
//    AArch64, the bit-exact software functions of arm_estimate.h elsewhere.
//  - The scalar forms ScalarRecipEstimate / ScalarRsqrtEstimate give the same
//    bits as one lane of the vector forms, for the scalar twins of the kernels.
#ifndef MV_REFINE_SIMD_VEC4_H
#define MV_REFINE_SIMD_VEC4_H

#include "refine/simd/simd_config.h"

#if MV_SIMD_NEON
#include "refine/simd/vec4_neon-inl.h"
#elif MV_SIMD_SSE
#include "refine/simd/vec4_sse-inl.h"
#endif

#endif
