// expf of eight lanes on AVX2, bit for bit the C library's (MvExpf): e^x in
// double precision, rounded to float, and the C library for the lanes where
// that could differ (see exp8_constants.h for the method and the argument).
// Products and sums are rounded separately: AVX2 without FMA.
//
// Included only inside the AVX2 or AVX-512 target region of a translation unit
// that has included simd/mv_expf.h and simd/exp8_constants.h before it, after
// vec8_avx2-inl.h.
#ifndef MV_REFINE_SIMD_EXP8_AVX2_INL_H
#define MV_REFINE_SIMD_EXP8_AVX2_INL_H

#include <immintrin.h>

#include "refine/simd/mv_expf.h"
#include "refine/simd/exp8_constants.h"
#include "refine/simd/vec8_avx2-inl.h"

namespace MotionVector {
namespace simd {
namespace MV_KERNEL_TARGET {

namespace exp8_detail {

inline __m256d Broadcast(double c) { return _mm256_set1_pd(c); }

// The table's entry for the step k & 255 held in the low bits of `bits`.
inline const double *StepEntry(long long bits) { return exp8::kExp2Steps + (bits & exp8::kStepMask); }

// 2^(k/256) for the k that kRoundingShift put into the low bits of
// `shifted`: the table's entry for k & 255, loaded into two halves (cheaper
// than a gather where 256-bit operations are split), with k >> 8 added to
// its exponent.
inline __attribute__((always_inline)) __m256d TwoToSteps(__m256d shifted)
{
    using namespace exp8;
    const __m256i bits = _mm256_castpd_si256(shifted);
    const __m128i low = _mm256_castsi256_si128(bits);
    const __m128i high = _mm256_extracti128_si256(bits, 1);
    const __m128d lowPair =
        _mm_loadh_pd(_mm_load_sd(StepEntry(_mm_cvtsi128_si64(low))), StepEntry(_mm_extract_epi64(low, 1)));
    const __m128d highPair =
        _mm_loadh_pd(_mm_load_sd(StepEntry(_mm_cvtsi128_si64(high))), StepEntry(_mm_extract_epi64(high, 1)));
    const __m256i fraction = _mm256_castpd_si256(_mm256_insertf128_pd(_mm256_castpd128_pd256(lowPair), highPair, 1));
    const __m256i exponent = _mm256_and_si256(_mm256_slli_epi64(bits, kExponentShift),
                                              _mm256_set1_epi64x(static_cast<long long>(kExponentField)));
    return _mm256_castsi256_pd(_mm256_add_epi64(fraction, exponent));
}

// e^x in double for kQuads groups of four lanes with x in [kFastMin,
// kFastMax], step by step across the groups: their chains of latencies are
// independent and overlap.
template <int kQuads>
inline __attribute__((always_inline)) void ExpDoubles(const __m128 (&x4)[kQuads], __m256d (&e)[kQuads])
{
    using namespace exp8;
    __m256d x[kQuads];
    __m256d shifted[kQuads];
    __m256d r[kQuads];
    __m256d r2[kQuads];
    __m256d p[kQuads];
    for (int i = 0; i < kQuads; ++i) {
        x[i] = _mm256_cvtps_pd(x4[i]);
    }
    for (int i = 0; i < kQuads; ++i) {
        shifted[i] = _mm256_add_pd(_mm256_mul_pd(x[i], Broadcast(kStepsPerUnit)), Broadcast(kRoundingShift));
    }
    for (int i = 0; i < kQuads; ++i) {
        const __m256d k = _mm256_sub_pd(shifted[i], Broadcast(kRoundingShift));
        r[i] = _mm256_sub_pd(x[i], _mm256_mul_pd(k, Broadcast(kStep)));
    }
    for (int i = 0; i < kQuads; ++i) {
        r2[i] = _mm256_mul_pd(r[i], r[i]);
    }
    for (int i = 0; i < kQuads; ++i) {
        const __m256d upper = _mm256_add_pd(Broadcast(0.5), _mm256_mul_pd(r[i], Broadcast(kInvFactorial3)));
        p[i] = _mm256_add_pd(_mm256_add_pd(Broadcast(1.0), r[i]), _mm256_mul_pd(r2[i], upper));
    }
    for (int i = 0; i < kQuads; ++i) {
        e[i] = _mm256_mul_pd(TwoToSteps(shifted[i]), p[i]);
    }
}

// Bit i set where double i lies within 1/256 float ULP of a midpoint.
inline __attribute__((always_inline)) unsigned NearMidpoint(__m256d d)
{
    using namespace exp8;
    const __m256i bits = _mm256_add_epi64(_mm256_castpd_si256(d), _mm256_set1_epi64x(kMidpointBias));
    const __m256i field = _mm256_and_si256(bits, _mm256_set1_epi64x(kMidpointField));
    const __m256i near = _mm256_cmpeq_epi64(field, _mm256_set1_epi64x(kMidpointNear));
    return static_cast<unsigned>(_mm256_movemask_pd(_mm256_castsi256_pd(near)));
}

} // namespace exp8_detail

// e^x rounded to float in every lane of kVectors vectors; bit i of
// libraryLanes[v] is set where lane i of vector v is not provably the C
// library's result and must come from it.
template <int kVectors>
inline __attribute__((always_inline)) void ExpOfVectorsFast(const Vec8 (&x)[kVectors], Vec8 (&e)[kVectors],
                                                            unsigned (&libraryLanes)[kVectors])
{
    using namespace exp8_detail;
    __m128 quads[2 * kVectors];
    __m256d doubles[2 * kVectors];
    for (int v = 0; v < kVectors; ++v) {
        quads[2 * v] = _mm256_castps256_ps128(x[v].raw);
        quads[2 * v + 1] = _mm256_extractf128_ps(x[v].raw, 1);
    }
    ExpDoubles<2 * kVectors>(quads, doubles);
    for (int v = 0; v < kVectors; ++v) {
        const __m256 inRange = _mm256_and_ps(_mm256_cmp_ps(x[v].raw, _mm256_set1_ps(exp8::kFastMin), _CMP_GE_OQ),
                                             _mm256_cmp_ps(x[v].raw, _mm256_set1_ps(exp8::kFastMax), _CMP_LE_OQ));
        const unsigned outside = ~static_cast<unsigned>(_mm256_movemask_ps(inRange)) & 0xFFu;
        libraryLanes[v] = outside | NearMidpoint(doubles[2 * v]) | (NearMidpoint(doubles[2 * v + 1]) << 4);
        e[v] = Vec8{_mm256_insertf128_ps(_mm256_castps128_ps256(_mm256_cvtpd_ps(doubles[2 * v])),
                                         _mm256_cvtpd_ps(doubles[2 * v + 1]), 1)};
    }
}

inline __attribute__((always_inline)) Vec8 ExpOfLanesFast(Vec8 x, unsigned *libraryLanes)
{
    const Vec8 in[1] = {x};
    Vec8 e[1];
    unsigned lanes[1];
    ExpOfVectorsFast<1>(in, e, lanes);
    *libraryLanes = lanes[0];
    return e[0];
}

#include "refine/simd/exp8_exact-inl.h"

} // namespace MV_KERNEL_TARGET
} // namespace simd
} // namespace MotionVector

#endif
