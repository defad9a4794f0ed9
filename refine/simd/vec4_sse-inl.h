// SSE2 backend of vec4.h. Included only through vec4.h.
// x86-64 has no instruction with the Arm estimates' results. The four-lane
// estimates compute them with integer operations on the bit patterns and a
// table of result fractions; the scalar forms are the functions of
// arm_estimate.h, which also serve the rare vectors with a special lane.
#ifndef MV_REFINE_SIMD_VEC4_SSE_INL_H
#define MV_REFINE_SIMD_VEC4_SSE_INL_H

#include <emmintrin.h>

#include <cstdint>

#include "simd/arm_estimate.h"
#include "simd/arm_estimate_table.h"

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

// The four table entries that the indices in bits 0..15 of each lane select.
inline __m128i Lookup4(const uint32_t *table, __m128i index)
{
    const int i0 = _mm_cvtsi128_si32(index);
    const int i1 = _mm_extract_epi16(index, 2);
    const int i2 = _mm_extract_epi16(index, 4);
    const int i3 = _mm_extract_epi16(index, 6);
    return _mm_set_epi32(static_cast<int>(table[i3]), static_cast<int>(table[i2]), static_cast<int>(table[i1]),
                         static_cast<int>(table[i0]));
}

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

} // namespace sse_detail

// For a biased exponent e in 1 .. 252 the reciprocal estimate is normal: sign
// kept, exponent 253 - e, fraction from the table. Every other lane class
// (zero, denormal, e >= 253 with a denormal result, inf, NaN) takes the
// scalar path.
inline Vec4 RecipEstimate(Vec4 a)
{
    const __m128i bits = _mm_castps_si128(a.raw);
    const __m128i exponent = _mm_and_si128(bits, _mm_set1_epi32(0x7F800000));
    const __m128i special = _mm_or_si128(_mm_cmpeq_epi32(exponent, _mm_setzero_si128()),
                                         _mm_cmpgt_epi32(exponent, _mm_set1_epi32(252 << 23)));
    if (__builtin_expect(_mm_movemask_epi8(special) != 0, 0)) {
        return Vec4{sse_detail::EachLane<ArmRecipEstimate>(a.raw)};
    }
    const __m128i index = _mm_and_si128(_mm_srli_epi32(bits, 15), _mm_set1_epi32(0xFF));
    const __m128i fraction = sse_detail::Lookup4(kRecipEstimateFraction.value, index);
    const __m128i sign = _mm_and_si128(bits, _mm_set1_epi32(static_cast<int>(0x80000000u)));
    const __m128i resultExponent = _mm_sub_epi32(_mm_set1_epi32(253 << 23), exponent);
    return Vec4{_mm_castsi128_ps(_mm_or_si128(_mm_or_si128(sign, resultExponent), fraction))};
}

// For a positive normal input (bits 0x00800000 .. 0x7F7FFFFF as a signed
// integer) the estimate is normal with exponent (380 - e) / 2 and the fraction
// from the table. Zeros, denormals, negatives, inf and NaN take the scalar
// path.
inline Vec4 RsqrtEstimate(Vec4 a)
{
    const __m128i bits = _mm_castps_si128(a.raw);
    const __m128i ordinary = _mm_and_si128(_mm_cmpgt_epi32(bits, _mm_set1_epi32(0x007FFFFF)),
                                           _mm_cmplt_epi32(bits, _mm_set1_epi32(0x7F800000)));
    if (__builtin_expect(_mm_movemask_epi8(ordinary) != 0xFFFF, 0)) {
        return Vec4{sse_detail::EachLane<ArmRsqrtEstimate>(a.raw)};
    }
    const __m128i index = _mm_and_si128(_mm_srli_epi32(bits, 15), _mm_set1_epi32(0x1FF));
    const __m128i fraction = sse_detail::Lookup4(kRsqrtEstimateFraction.value, index);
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
