// The Arm architecture's floating-point reciprocal and reciprocal square-root
// estimate functions (FRECPE and FRSQRTE, single precision), computed in
// software so that hosts without the instructions get the same bits.
// Behaviour is that of Linux user space: round to nearest, no flush to zero,
// default-NaN off. Special classes follow the architecture: zeros give
// infinities of the same sign, infinities give zeros, NaNs are quieted and
// propagated, negative inputs to the square-root estimate give the default NaN,
// denormal and huge inputs give the architecture's saturated or flushed results.
#ifndef MV_REFINE_SIMD_ARM_ESTIMATE_H
#define MV_REFINE_SIMD_ARM_ESTIMATE_H

#include <cstdint>

namespace MotionVector {
namespace simd {

float ArmRecipEstimate(float x);
float ArmRsqrtEstimate(float x);

} // namespace simd
} // namespace MotionVector

#endif
