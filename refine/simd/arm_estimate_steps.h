// The integer cores of the Arm estimate functions: from the nine leading bits
// of the operand's significand to the nine-bit estimate, as the scalar
// functions of arm_estimate.cpp compute it.
#ifndef MV_REFINE_SIMD_ARM_ESTIMATE_STEPS_H
#define MV_REFINE_SIMD_ARM_ESTIMATE_STEPS_H

#include <cstdint>

namespace MotionVector {
namespace simd {
namespace steps {

// RecipEstimate: a is a 9-bit fixed-point value in [0.5, 1) (256..511 in units
// of 1/512); the result is 1/a as a 9-bit value in [1, 2) (256..511 in units of
// 1/256), both roundings to nearest.
constexpr uint32_t RecipEstimate(uint32_t a)
{
    a = a * 2 + 1;                   // the midpoint of a's interval of 1/512
    const uint32_t b = (1u << 19) / a; // 2^19 / a = (1 / midpoint) in units of 1/512
    return (b + 1) / 2;              // round to units of 1/256
}

// RecipSqrtEstimate: a is in [0.25, 1) as 128..511 in units of 1/512; the
// result is 1/sqrt(a) as a 9-bit value in [1, 2) (256..511 in units of 1/256).
constexpr uint32_t RecipSqrtEstimate(uint32_t a)
{
    if (a < 256) {
        a = a * 2 + 1;               // [0.25, 0.5): midpoint in units of 1/1024
    } else {
        a = (a >> 1) << 1;           // [0.5, 1): only 8 bits are used
        a = (a + 1) * 2;             // midpoint in units of 1/1024
    }
    // Largest b with b < 2^14 / sqrt(a / 1024), i.e. a * b^2 < 2^28, found by
    // counting up from 512 as the architecture does.
    uint32_t b = 512;
    while (uint64_t(a) * (b + 1) * (b + 1) < (uint64_t(1) << 28)) {
        ++b;
    }
    return (b + 1) / 2;              // round to units of 1/256
}

} // namespace steps
} // namespace simd
} // namespace MotionVector

#endif
