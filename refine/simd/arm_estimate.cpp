// Software FRECPE / FRSQRTE for single precision.
//
// Both functions follow the architecture's FPRecipEstimate and FPRSqrtEstimate
// step by step, specialised to the floating-point control state of Linux user
// space: round to nearest, FZ = 0 (denormals are kept), DN = 0 (NaN payloads
// propagate), AH = 0 and no increased-precision estimate. Like the
// architecture, they work on a 52-bit fraction field (the double-precision
// width) so that every shift below reads as it does there.
#include "refine/simd/arm_estimate.h"

#include <cstring>

#include "refine/simd/arm_estimate_steps.h"

namespace MotionVector {
namespace simd {
namespace {

constexpr uint32_t kSignMask = 0x80000000u;
constexpr uint32_t kExponentMask = 0x7F800000u;
constexpr uint32_t kFractionMask = 0x007FFFFFu;
constexpr uint32_t kQuietBit = 0x00400000u;
constexpr uint32_t kInfinityBits = 0x7F800000u;
constexpr uint32_t kDefaultNanBits = 0x7FC00000u;
constexpr int kFractionShift = 52 - 23;  // float fraction -> 52-bit field

uint32_t BitsOf(float x)
{
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

float FloatOf(uint32_t bits)
{
    float x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

bool IsNan(uint32_t bits)
{
    return (bits & kExponentMask) == kExponentMask && (bits & kFractionMask) != 0;
}

bool IsInfinity(uint32_t bits) { return (bits & ~kSignMask) == kInfinityBits; }

bool IsZero(uint32_t bits) { return (bits & ~kSignMask) == 0; }

// With DN = 0 a NaN operand is returned itself, a signalling one made quiet;
// sign and payload stay.
uint32_t ProcessNan(uint32_t bits) { return bits | kQuietBit; }

// Bit i of the 52-bit fraction field.
uint64_t FractionBit(uint64_t fraction, int i) { return (fraction >> i) & 1u; }

// The search of steps::RecipSqrtEstimate takes up to ~500 steps, so its 384
// results are computed once and looked up.
struct RecipSqrtTable {
    uint16_t value[512] = {};
    RecipSqrtTable()
    {
        for (uint32_t a = 128; a < 512; ++a) {
            value[a] = uint16_t(steps::RecipSqrtEstimate(a));
        }
    }
};

uint32_t RecipSqrtEstimate(uint32_t a)
{
    static const RecipSqrtTable table;
    return table.value[a];
}

} // namespace

float ArmRecipEstimate(float x)
{
    const uint32_t bits = BitsOf(x);
    const uint32_t sign = bits & kSignMask;

    if (IsNan(bits)) {
        return FloatOf(ProcessNan(bits));
    }
    if (IsInfinity(bits)) {
        return FloatOf(sign);                        // 1/inf = zero of the same sign
    }
    if (IsZero(bits)) {
        return FloatOf(sign | kInfinityBits);        // 1/0 = infinity of the same sign
    }

    uint64_t fraction = uint64_t(bits & kFractionMask) << kFractionShift;
    int exp = int((bits & kExponentMask) >> 23);

    // |x| < 2^-128: the reciprocal exceeds the largest finite float. The
    // architecture overflows according to the rounding mode; round to nearest
    // gives infinity of the same sign. Such x are the denormals whose two
    // leading fraction bits are zero.
    if (exp == 0 && FractionBit(fraction, 51) == 0 && FractionBit(fraction, 50) == 0) {
        return FloatOf(sign | kInfinityBits);
    }

    // The remaining denormals, 2^-128 <= |x| < 2^-126, are normalised by one
    // or two places; the exponent becomes 0 or -1 accordingly.
    if (exp == 0) {
        if (FractionBit(fraction, 51) == 0) {
            exp = -1;
            fraction = (fraction << 2) & ((uint64_t(1) << 52) - 1);
        } else {
            fraction = (fraction << 1) & ((uint64_t(1) << 52) - 1);
        }
    }

    // The significand's top eight fraction bits with the leading one make the
    // 9-bit operand of the estimate, in [0.5, 1).
    const uint32_t scaled = uint32_t(0x100 | (fraction >> 44));
    // Biased exponent of the result: 1/(m * 2^(exp-127)) with m in [1, 2) is
    // (2/m) * 2^(126-exp), and the estimate is of 2/m in [1, 2), so the biased
    // exponent is 253 - exp; it runs from -1 to 254.
    int resultExp = 253 - exp;

    const uint32_t estimate = steps::RecipEstimate(scaled);  // 256..511

    // The estimate's low eight bits are the result's fraction; a result
    // exponent of 0 or -1 turns it into a denormal by shifting in the
    // leading one (the reciprocal of a huge value; never zero with FZ = 0).
    fraction = uint64_t(estimate & 0xFF) << 44;
    if (resultExp == 0) {
        fraction = (uint64_t(1) << 51) | (fraction >> 1);
    } else if (resultExp == -1) {
        fraction = (uint64_t(1) << 50) | (fraction >> 2);
        resultExp = 0;
    }

    const uint32_t resultBits =
        sign | (uint32_t(resultExp) << 23) | uint32_t(fraction >> kFractionShift);
    return FloatOf(resultBits);
}

float ArmRsqrtEstimate(float x)
{
    const uint32_t bits = BitsOf(x);
    const uint32_t sign = bits & kSignMask;

    if (IsNan(bits)) {
        return FloatOf(ProcessNan(bits));
    }
    if (IsZero(bits)) {
        return FloatOf(sign | kInfinityBits);        // -0 gives -inf
    }
    if (sign != 0) {
        return FloatOf(kDefaultNanBits);             // negative, -inf included
    }
    if (IsInfinity(bits)) {
        return FloatOf(0);                           // +inf gives +0
    }

    uint64_t fraction = uint64_t(bits & kFractionMask) << kFractionShift;
    int exp = int((bits & kExponentMask) >> 23);

    // A denormal is normalised: shift until the leading one reaches the top
    // of the field, counting the exponent down, then drop that leading one.
    if (exp == 0) {
        while (FractionBit(fraction, 51) == 0) {
            fraction <<= 1;
            --exp;
        }
        fraction = (fraction << 1) & ((uint64_t(1) << 52) - 1);
    }

    // The operand of the estimate is the significand scaled into [0.25, 1)
    // with the parity of the exponent kept, so the square root of the power
    // of two is exact: an even biased exponent gives [0.5, 1) as 256..511,
    // an odd one [0.25, 0.5) as 128..255 (seven fraction bits).
    uint32_t scaled;
    if ((exp & 1) == 0) {
        scaled = uint32_t(0x100 | (fraction >> 44));
    } else {
        scaled = uint32_t(0x80 | (fraction >> 45));
    }

    // Biased exponent of the result: floor((380 - exp) / 2). 380 - exp is
    // positive for every finite input (exp >= -22 after normalising), so
    // integer division is the floor.
    const int resultExp = (380 - exp) / 2;

    const uint32_t estimate = RecipSqrtEstimate(scaled);  // 256..511

    const uint32_t resultBits = (uint32_t(resultExp) << 23) | ((estimate & 0xFF) << 15);
    return FloatOf(resultBits);
}

} // namespace simd
} // namespace MotionVector
