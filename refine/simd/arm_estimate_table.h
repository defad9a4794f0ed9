// Result fractions of the Arm estimates for ordinary operands, for the
// four-lane software forms. For such operands the estimates read only the
// exponent and the leading fraction bits, so the result's fraction field is a
// function of nine input bits. Computed at compile time from the integer cores.
#ifndef MV_REFINE_SIMD_ARM_ESTIMATE_TABLE_H
#define MV_REFINE_SIMD_ARM_ESTIMATE_TABLE_H

#include <cstdint>

#include "simd/arm_estimate_steps.h"

namespace MotionVector {
namespace simd {

template <int kSize>
struct EstimateTable {
    uint32_t value[kSize];
};

// Indexed by the top eight fraction bits (input bits 15..22); holds the
// result's fraction field in place (bits 15..22).
constexpr EstimateTable<256> MakeRecipEstimateTable()
{
    EstimateTable<256> t{};
    for (uint32_t top = 0; top < 256; ++top) {
        // The operand in [0.5, 1): the leading one and eight fraction bits.
        t.value[top] = (steps::RecipEstimate(0x100 | top) & 0xFF) << 15;
    }
    return t;
}

// Indexed by input bits 15..23: the exponent's lowest bit and the top eight
// fraction bits; holds the result's fraction field in place.
constexpr EstimateTable<512> MakeRsqrtEstimateTable()
{
    EstimateTable<512> t{};
    for (uint32_t index = 0; index < 512; ++index) {
        const uint32_t top = index & 0xFF;
        // An odd biased exponent scales the significand into [0.25, 0.5)
        // with seven fraction bits, an even one into [0.5, 1) with eight.
        const bool oddExponent = (index & 0x100) != 0;
        const uint32_t operand = oddExponent ? (0x80 | (top >> 1)) : (0x100 | top);
        t.value[index] = (steps::RecipSqrtEstimate(operand) & 0xFF) << 15;
    }
    return t;
}

inline constexpr EstimateTable<256> kRecipEstimateFraction = MakeRecipEstimateTable();
inline constexpr EstimateTable<512> kRsqrtEstimateFraction = MakeRsqrtEstimateTable();

} // namespace simd
} // namespace MotionVector

#endif
