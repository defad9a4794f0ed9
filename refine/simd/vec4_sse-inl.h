// SSE2 backend of vec4.h. Included only through vec4.h.
// x86-64 has no instruction with the Arm estimates' results, so they are
// computed per lane by the software functions of arm_estimate.h.
#ifndef MV_REFINE_SIMD_VEC4_SSE_INL_H
#define MV_REFINE_SIMD_VEC4_SSE_INL_H

#include <emmintrin.h>

#include "simd/arm_estimate.h"

namespace MotionVector {
namespace simd {

struct Vec4 {
    __m128 raw;
};

inline Vec4 Load(const float *p) { return Vec4{_mm_loadu_ps(p)}; }
inline void Store(float *p, Vec4 v) { _mm_storeu_ps(p, v.raw); }
inline Vec4 Set1(float x) { return Vec4{_mm_set1_ps(x)}; }
inline Vec4 Zero() { return Vec4{_mm_setzero_ps()}; }
inline Vec4 Add(Vec4 a, Vec4 b) { return Vec4{_mm_add_ps(a.raw, b.raw)}; }
inline Vec4 Sub(Vec4 a, Vec4 b) { return Vec4{_mm_sub_ps(a.raw, b.raw)}; }
inline Vec4 Mul(Vec4 a, Vec4 b) { return Vec4{_mm_mul_ps(a.raw, b.raw)}; }
inline Vec4 Div(Vec4 a, Vec4 b) { return Vec4{_mm_div_ps(a.raw, b.raw)}; }
inline Vec4 Sqrt(Vec4 a) { return Vec4{_mm_sqrt_ps(a.raw)}; }

inline Vec4 RecipEstimate(Vec4 a)
{
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, a.raw);
    for (float &lane : lanes) {
        lane = ArmRecipEstimate(lane);
    }
    return Vec4{_mm_load_ps(lanes)};
}

inline Vec4 RsqrtEstimate(Vec4 a)
{
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, a.raw);
    for (float &lane : lanes) {
        lane = ArmRsqrtEstimate(lane);
    }
    return Vec4{_mm_load_ps(lanes)};
}

template <int kLane>
inline float GetLane(Vec4 v)
{
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, v.raw);
    return lanes[kLane];
}

inline float ScalarRecipEstimate(float x) { return ArmRecipEstimate(x); }
inline float ScalarRsqrtEstimate(float x) { return ArmRsqrtEstimate(x); }

} // namespace simd
} // namespace MotionVector

#endif
