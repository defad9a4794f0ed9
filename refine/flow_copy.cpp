// Four floats at a time. The network copy tests for replacements once per
// step of sixteen; a step that needs one is rare, and only such a step is
// counted one by one (on NEON: the values copied as they are, and a copy
// that needs a replacement done again by the scalar twin). The ends go
// through the scalar twins.
#include "refine/flow_copy.h"

#include <cmath>
#include <cstring>

#include "refine/simd/lanes.h"
#include "refine/simd/vec4.h"

namespace MotionVector {
namespace {

using namespace simd;

constexpr float kLimit = static_cast<float>(MV_NETWORK_FLOW_LIMIT_PX);
// Floats per step of the network copy: a cache line, four groups of four,
// one test of the replacement branch. Within it, those outside the limit
// become 0: |x| <= limit is -limit <= x <= limit, and false for NaN as they
// are.
constexpr size_t kStep = 16;
static_assert(kStep / 4 == 4, "the test of a step combines its four groups");

// False for NaN too: both comparisons are ordered.
inline bool WithinLimit(float x)
{
    return x >= -kLimit && x <= kLimit;
}

float CanonicalNan()
{
    float nan;
    std::memcpy(&nan, &MV_CANONICAL_NAN_BITS, sizeof nan);
    return nan;
}

#if !MV_SIMD_NEON
size_t CountOutsideLimit(const float *src, size_t count)
{
    size_t outside = 0;
    for (size_t k = 0; k < count; ++k) {
        outside += WithinLimit(src[k]) ? 0 : 1;
    }
    return outside;
}
#endif

} // namespace

size_t CopyNetworkFlowScalar(float *dst, const float *src, size_t count)
{
    size_t replaced = 0;
    for (size_t k = 0; k < count; ++k) {
        const float x = src[k];
        if (WithinLimit(x)) {
            dst[k] = x;
        } else {
            dst[k] = 0.0f;
            ++replaced;
        }
    }
    return replaced;
}

size_t CopyNetworkFlow(float *dst, const float *src, size_t count)
{
    const Vec4 limit = Set1(kLimit);
    size_t replaced = 0;
    size_t k = 0;
#if MV_SIMD_NEON
    // Thirty-two floats a step, loaded and stored as LDP and STP that step
    // on (LoadPairAndStep), copied as they are, and the within-limit masks
    // of all steps in one, so that a step takes no branch and no select.
    // Where one value is outside the limit, the scalar twin copies the
    // whole again from the source, which the copy does not change, and
    // counts: that is rare, and its result is the copy's.
    constexpr size_t kNeonStep = 2 * kStep;
    Mask4 allWithin = MagnitudeAtMost(Set1(0.0f), limit);
    const float *from = src;
    float *to = dst;
    for (; k + kNeonStep <= count; k += kNeonStep) {
        Vec4 x[kNeonStep / 4];
#pragma GCC unroll 4
        for (size_t j = 0; j < kNeonStep / 4; j += 2) {
            simd::LoadPairAndStep(from, x[j], x[j + 1]);
        }
#pragma GCC unroll 4
        for (size_t j = 0; j < kNeonStep / 4; j += 2) {
            simd::StorePairAndStep(to, x[j], x[j + 1]);
        }
#pragma GCC unroll 8
        for (size_t j = 0; j < kNeonStep / 4; ++j) {
            allWithin = And(allWithin, MagnitudeAtMost(x[j], limit));
        }
    }
    if (!AllTrue(allWithin)) {
        replaced = CopyNetworkFlowScalar(dst, src, k);
    }
#else
    for (; k + kStep <= count; k += kStep) {
        // The step's loads first, then its stores: each pair of neighbouring
        // vectors can go in one instruction.
        Vec4 x[kStep / 4];
        Mask4 within[kStep / 4];
#pragma GCC unroll 4
        for (size_t j = 0; j < kStep / 4; ++j) {
            x[j] = Load(src + k + 4 * j);
            within[j] = MagnitudeAtMost(x[j], limit);
        }
#pragma GCC unroll 4
        for (size_t j = 0; j < kStep / 4; ++j) {
            Store(dst + k + 4 * j, IfThenElseZero(within[j], x[j]));
        }
        if (!AllTrue(And(And(within[0], within[1]), And(within[2], within[3])))) {
            replaced += CountOutsideLimit(src + k, kStep);
        }
    }
#endif
    return replaced + CopyNetworkFlowScalar(dst + k, src + k, count - k);
}

void CopyCanonicalNanScalar(float *dst, const float *src, size_t count)
{
    const float nan = CanonicalNan();
    for (size_t k = 0; k < count; ++k) {
        dst[k] = std::isnan(src[k]) ? nan : src[k];
    }
}

void CopyCanonicalNan(float *dst, const float *src, size_t count)
{
    const Vec4 nan = Set1(CanonicalNan());
    size_t k = 0;
    // Two vectors a step: their loads and stores pair up.
    for (; k + 8 <= count; k += 8) {
        const Vec4 x = Load(src + k);
        const Vec4 y = Load(src + k + 4);
        // x <= x is an ordered comparison: false exactly in the NaN lanes.
        Store(dst + k, Select(LessEqual(x, x), x, nan));
        Store(dst + k + 4, Select(LessEqual(y, y), y, nan));
    }
    CopyCanonicalNanScalar(dst + k, src + k, count - k);
}

} // namespace MotionVector
