// expf of eight lanes on AVX2, bit for bit the C library's (MvExpf): e^x in
// double precision, rounded to float, and the C library for the lanes where
// that could differ (see exp8_constants.h for the method and the argument).
// Products and sums are rounded separately: AVX2 without FMA.
//
// Included only inside the AVX2 target region of a translation unit that has
// included mv_expf.h and simd/exp8_constants.h before it, after
// vec8_avx2-inl.h.
#ifndef MV_REFINE_SIMD_EXP8_AVX2_INL_H
#define MV_REFINE_SIMD_EXP8_AVX2_INL_H

#include <immintrin.h>

#include "mv_expf.h"
#include "simd/exp8_constants.h"
#include "simd/vec8_avx2-inl.h"

namespace MotionVector {
namespace simd {
namespace avx2 {

namespace exp8_detail {

inline __m256d Broadcast(double c) { return _mm256_set1_pd(c); }

// e^x in double for four lanes with x in [kFastMin, kFastMax].
inline __attribute__((always_inline)) __m256d ExpDouble(__m128 x4)
{
    using namespace exp8;
    const __m256d x = _mm256_cvtps_pd(x4);
    // Rounded to nearest even (the default rounding mode).
    const __m128i k = _mm256_cvtpd_epi32(_mm256_mul_pd(x, Broadcast(kStepsPerUnit)));
    const __m256d kd = _mm256_cvtepi32_pd(k);
    const __m256d r =
        _mm256_sub_pd(_mm256_sub_pd(x, _mm256_mul_pd(kd, Broadcast(kStepHigh))), _mm256_mul_pd(kd, Broadcast(kStepLow)));
    // 1 + r + r^2/2 + r^3/6 + r^4/24
    __m256d p = _mm256_add_pd(_mm256_mul_pd(r, Broadcast(kInvFactorial4)), Broadcast(kInvFactorial3));
    p = _mm256_add_pd(_mm256_mul_pd(p, r), Broadcast(0.5));
    p = _mm256_add_pd(_mm256_mul_pd(p, r), Broadcast(1.0));
    p = _mm256_add_pd(_mm256_mul_pd(p, r), Broadcast(1.0));
    // 2^(k/32): the table's 2^((k & 31)/32) with k >> 5 added to its exponent.
    const __m128i step = _mm_and_si128(k, _mm_set1_epi32((1 << kStepBits) - 1));
    const __m256d fraction = _mm256_i32gather_pd(kExp2Steps, step, 8);
    const __m256i exponent = _mm256_slli_epi64(_mm256_cvtepi32_epi64(_mm_srai_epi32(k, kStepBits)), 52);
    const __m256d scale = _mm256_castsi256_pd(_mm256_add_epi64(_mm256_castpd_si256(fraction), exponent));
    return _mm256_mul_pd(scale, p);
}

// Bit i set where double i lies within 1/128 float ULP of a midpoint.
inline __attribute__((always_inline)) unsigned NearMidpoint(__m256d d)
{
    using namespace exp8;
    const __m256i bits = _mm256_add_epi64(_mm256_castpd_si256(d), _mm256_set1_epi64x(kMidpointBias));
    const __m256i field = _mm256_and_si256(bits, _mm256_set1_epi64x(kMidpointField));
    const __m256i near = _mm256_cmpeq_epi64(field, _mm256_set1_epi64x(kMidpointNear));
    return static_cast<unsigned>(_mm256_movemask_pd(_mm256_castsi256_pd(near)));
}

// The lanes of `lanes` (bit i for lane i) replaced by the C library's.
__attribute__((noinline)) inline Vec8 WithLibraryLanes(Vec8 x, Vec8 fast, unsigned lanes)
{
    alignas(32) float in[kLanes];
    alignas(32) float out[kLanes];
    Store(in, x);
    Store(out, fast);
    for (int i = 0; i < kLanes; ++i) {
        if ((lanes >> i) & 1u) {
            out[i] = MvExpf(in[i]);
        }
    }
    return Load(out);
}

} // namespace exp8_detail

// e^x rounded to float in every lane; bit i of *libraryLanes is set where
// lane i is not provably the C library's result and must come from it.
inline __attribute__((always_inline)) Vec8 ExpOfLanesFast(Vec8 x, unsigned *libraryLanes)
{
    using namespace exp8_detail;
    const __m256d low = ExpDouble(_mm256_castps256_ps128(x.raw));
    const __m256d high = ExpDouble(_mm256_extractf128_ps(x.raw, 1));
    const __m256 inRange = _mm256_and_ps(_mm256_cmp_ps(x.raw, _mm256_set1_ps(exp8::kFastMin), _CMP_GE_OQ),
                                         _mm256_cmp_ps(x.raw, _mm256_set1_ps(exp8::kFastMax), _CMP_LE_OQ));
    const unsigned outside = ~static_cast<unsigned>(_mm256_movemask_ps(inRange)) & 0xFFu;
    *libraryLanes = outside | NearMidpoint(low) | (NearMidpoint(high) << 4);
    return Vec8{_mm256_insertf128_ps(_mm256_castps128_ps256(_mm256_cvtpd_ps(low)), _mm256_cvtpd_ps(high), 1)};
}

// expf of every lane, bit for bit MvExpf.
inline __attribute__((always_inline)) Vec8 ExpOfLanesExact(Vec8 x)
{
    unsigned libraryLanes;
    const Vec8 fast = ExpOfLanesFast(x, &libraryLanes);
    if (__builtin_expect(libraryLanes != 0, 0)) {
        return exp8_detail::WithLibraryLanes(x, fast, libraryLanes);
    }
    return fast;
}

} // namespace avx2
} // namespace simd
} // namespace MotionVector

#endif
