// SSE2 backend of vec4.h. Included only through vec4.h.
// x86-64 has no instruction with the Arm estimates' results. For an
// ordinary operand an estimate is sign, exponent and a nine-bit value r in
// 256 .. 511 that depends only on the exponent's parity and the top eight
// fraction bits (simd/arm_estimate_steps.h). The four-lane forms build the
// exponent with integer operations and r as the integer nearest to a real y:
//   reciprocal:  y = 2^18 / (513 + 2m), m the top eight fraction bits;
//   square root: y = 256 / sqrt(q), q the midpoint of the top seven fraction
//                bits scaled by the exponent's parity.
// Over all those inputs y lies at least 0.0025 from every half-integer, so
// any approximation of y closer than that rounds to r. They take the
// processor's approximation (rcpps, rsqrtps, documented to within a relative
// 1.5 x 2^-12; within 2^-10 would do) and one Newton step, which leaves a
// relative error below 2^-20, under 0.0005 at y < 512. The tests compare every
// exponent parity and fraction with the scalar functions of arm_estimate.h,
// which also serve the rare vectors with a special lane.
#ifndef MV_REFINE_SIMD_VEC4_SSE_INL_H
#define MV_REFINE_SIMD_VEC4_SSE_INL_H

#include <emmintrin.h>

#include <cstdint>

#include "refine/simd/arm_estimate.h"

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

namespace sse_detail {

// Lane by lane through the scalar functions: the rare vectors that hold a
// zero, denormal, huge, infinite or NaN lane.
template <float (*kEstimate)(float)>
__attribute__((noinline, cold)) inline __m128 EachLane(__m128 a)
{
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, a);
    for (float &lane : lanes) {
        lane = kEstimate(lane);
    }
    return _mm_load_ps(lanes);
}

// The fraction field of an estimate whose nine-bit value r (256 .. 511) is
// the integer nearest to y: y + 2^23 rounds y to r in its low bits.
inline __m128i EstimateFraction(__m128 y)
{
    const __m128i rounded = _mm_castps_si128(_mm_add_ps(y, _mm_set1_ps(0x1p23f)));
    return _mm_and_si128(_mm_slli_epi32(rounded, 15), _mm_set1_epi32(0x007F8000));
}

} // namespace sse_detail

// For a biased exponent e in 1 .. 252 the reciprocal estimate is normal: sign
// kept, exponent 253 - e, and r nearest to 2^18 / (513 + 2m) = 1 / t with
// t = (1 + m / 256 + 2^-9) / 512, which the fraction bits give exactly. Every
// other lane class (zero, denormal, e >= 253 with a denormal result, inf,
// NaN) takes the scalar path.
inline Vec4 RecipEstimate(Vec4 a)
{
    const __m128i bits = _mm_castps_si128(a.raw);
    const __m128i exponent = _mm_and_si128(bits, _mm_set1_epi32(0x7F800000));
    const __m128i special = _mm_or_si128(_mm_cmpeq_epi32(exponent, _mm_setzero_si128()),
                                         _mm_cmpgt_epi32(exponent, _mm_set1_epi32(252 << 23)));
    if (__builtin_expect(_mm_movemask_epi8(special) != 0, 0)) {
        return Vec4{sse_detail::EachLane<ArmRecipEstimate>(a.raw)};
    }
    const __m128 t = _mm_castsi128_ps(_mm_or_si128(_mm_and_si128(bits, _mm_set1_epi32(0x007F8000)),
                                                   _mm_set1_epi32(0x3B004000)));
    const __m128 x0 = _mm_rcp_ps(t);
    const __m128 y = _mm_mul_ps(x0, _mm_sub_ps(_mm_set1_ps(2.0f), _mm_mul_ps(t, x0)));
    const __m128i fraction = sse_detail::EstimateFraction(y);
    const __m128i sign = _mm_and_si128(bits, _mm_set1_epi32(static_cast<int>(0x80000000u)));
    const __m128i resultExponent = _mm_sub_epi32(_mm_set1_epi32(253 << 23), exponent);
    return Vec4{_mm_castsi128_ps(_mm_or_si128(_mm_or_si128(sign, resultExponent), fraction))};
}

// For a positive normal input (bits 0x00800000 .. 0x7F7FFFFF as a signed
// integer) the estimate is normal with exponent (380 - e) / 2 and r nearest
// to 256 / sqrt(q) = 1 / sqrt(q / 2^16): q = (s7 + 2^-8) / 2 for an even e,
// (s7 + 2^-8) / 4 for an odd one, s7 = 1 + the top seven fraction bits / 128;
// q / 2^16 is made exactly from the bits. Zeros, denormals, negatives, inf and
// NaN take the scalar path.
inline Vec4 RsqrtEstimate(Vec4 a)
{
    const __m128i bits = _mm_castps_si128(a.raw);
    const __m128i ordinary = _mm_and_si128(_mm_cmpgt_epi32(bits, _mm_set1_epi32(0x007FFFFF)),
                                           _mm_cmplt_epi32(bits, _mm_set1_epi32(0x7F800000)));
    if (__builtin_expect(_mm_movemask_epi8(ordinary) != 0xFFFF, 0)) {
        return Vec4{sse_detail::EachLane<ArmRsqrtEstimate>(a.raw)};
    }
    const __m128i qBits = _mm_sub_epi32(_mm_or_si128(_mm_and_si128(bits, _mm_set1_epi32(0x007F0000)),
                                                     _mm_set1_epi32(0x37008000)),
                                        _mm_and_si128(bits, _mm_set1_epi32(0x00800000)));
    const __m128 q = _mm_castsi128_ps(qBits);
    const __m128 x0 = _mm_rsqrt_ps(q);
    const __m128 halfQ = _mm_mul_ps(q, _mm_set1_ps(0.5f));
    const __m128 y = _mm_mul_ps(x0, _mm_sub_ps(_mm_set1_ps(1.5f), _mm_mul_ps(halfQ, _mm_mul_ps(x0, x0))));
    const __m128i fraction = sse_detail::EstimateFraction(y);
    const __m128i exponent = _mm_srli_epi32(bits, 23);
    const __m128i resultExponent = _mm_slli_epi32(_mm_srli_epi32(_mm_sub_epi32(_mm_set1_epi32(380), exponent), 1), 23);
    return Vec4{_mm_castsi128_ps(_mm_or_si128(resultExponent, fraction))};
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
