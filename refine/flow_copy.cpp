// Four floats at a time. The network copy tests for replacements once per
// step of sixteen; a step that needs one is rare, and only such a step is
// counted one by one. The ends go through the scalar twins.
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
// one test of the replacement branch.
constexpr size_t kStep = 16;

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

// Four floats, those outside the limit as 0; the mask of those within it.
inline Mask4 CopyGroupWithinLimit(float *dst, const float *src, Vec4 lower, Vec4 upper)
{
    const Vec4 x = Load(src);
    const Mask4 within = And(GreaterEqual(x, lower), LessEqual(x, upper));
    Store(dst, Select(within, x, Zero()));
    return within;
}

size_t CountOutsideLimit(const float *src, size_t count)
{
    size_t outside = 0;
    for (size_t k = 0; k < count; ++k) {
        outside += WithinLimit(src[k]) ? 0 : 1;
    }
    return outside;
}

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
    const Vec4 upper = Set1(kLimit);
    const Vec4 lower = Set1(-kLimit);
    size_t replaced = 0;
    size_t k = 0;
    for (; k + kStep <= count; k += kStep) {
        Mask4 within = CopyGroupWithinLimit(dst + k, src + k, lower, upper);
        for (size_t j = 4; j < kStep; j += 4) {
            within = And(within, CopyGroupWithinLimit(dst + k + j, src + k + j, lower, upper));
        }
        if (!AllTrue(within)) {
            replaced += CountOutsideLimit(src + k, kStep);
        }
    }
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
    for (; k + 4 <= count; k += 4) {
        const Vec4 x = Load(src + k);
        // x <= x is an ordered comparison: false exactly in the NaN lanes.
        Store(dst + k, Select(LessEqual(x, x), x, nan));
    }
    CopyCanonicalNanScalar(dst + k, src + k, count - k);
}

} // namespace MotionVector
