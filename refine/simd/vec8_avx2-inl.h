// The eight-lane vocabulary on AVX2, with the semantics of vec8_paired-inl.h
// lane for lane: IEEE single-precision arithmetic rounded to nearest, nothing
// fused, and the Arm estimates FRECPE and FRSQRTE computed exactly.
//
// Included only by a kernel translation unit for AVX2 or AVX-512, after its
// standard and intrinsics headers and inside its target region, with
// MV_KERNEL_TARGET naming the target: every function here is compiled for
// that target and lives in simd::MV_KERNEL_TARGET, so no code of another
// translation unit can end up calling one of these definitions.
#ifndef MV_REFINE_SIMD_VEC8_AVX2_INL_H
#define MV_REFINE_SIMD_VEC8_AVX2_INL_H

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "refine/simd/vec4.h"

#ifndef MV_KERNEL_TARGET
#error "define MV_KERNEL_TARGET, the namespace of the target, before including"
#endif

namespace MotionVector {
namespace simd {
namespace MV_KERNEL_TARGET {

constexpr int kLanes = 8;

struct Vec8 {
    __m256 raw;
};

struct Mask8 {
    __m256 raw;
};

struct Int8 {
    __m256i raw;
};

inline Vec8 Load(const float *p) { return Vec8{_mm256_loadu_ps(p)}; }
// Loads of a vector or of a group of them (vec8_group_avx2-inl.h), by type.
template <class V>
V LoadAs(const float *p);
template <>
inline Vec8 LoadAs<Vec8>(const float *p)
{
    return Load(p);
}
inline void Store(float *p, Vec8 v) { _mm256_storeu_ps(p, v.raw); }
inline Vec8 Set1(float x) { return Vec8{_mm256_set1_ps(x)}; }
inline Vec8 Zero() { return Vec8{_mm256_setzero_ps()}; }
// Lane i holds i.
inline Vec8 Iota() { return Vec8{_mm256_setr_ps(0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f)}; }

inline Vec8 Add(Vec8 a, Vec8 b) { return Vec8{_mm256_add_ps(a.raw, b.raw)}; }
inline Vec8 Sub(Vec8 a, Vec8 b) { return Vec8{_mm256_sub_ps(a.raw, b.raw)}; }
inline Vec8 Mul(Vec8 a, Vec8 b) { return Vec8{_mm256_mul_ps(a.raw, b.raw)}; }
inline Vec8 Div(Vec8 a, Vec8 b) { return Vec8{_mm256_div_ps(a.raw, b.raw)}; }
inline Vec8 Sqrt(Vec8 a) { return Vec8{_mm256_sqrt_ps(a.raw)}; }

namespace avx2_estimate {

// The four-lane forms on each half: the rare vectors with a special lane,
// whose lanes those forms take one by one. They are compiled outside the
// AVX2 region, as everywhere else.
template <Vec4 (*kEstimate)(Vec4)>
__attribute__((noinline, cold)) inline __m256 ByHalves(__m256 a)
{
    const Vec4 low = kEstimate(Vec4{_mm256_castps256_ps128(a)});
    const Vec4 high = kEstimate(Vec4{_mm256_extractf128_ps(a, 1)});
    return _mm256_insertf128_ps(_mm256_castps128_ps256(low.raw), high.raw, 1);
}

// The fraction field of an estimate whose nine-bit value (256 .. 511) is the
// integer nearest to y: y + 2^23 rounds y into its low bits.
inline __m256i EstimateFraction(__m256 y)
{
    const __m256i rounded = _mm256_castps_si256(_mm256_add_ps(y, _mm256_set1_ps(0x1p23f)));
    return _mm256_and_si256(_mm256_slli_epi32(rounded, 15), _mm256_set1_epi32(0x007F8000));
}

// The reciprocal estimate of a lane with a biased exponent in 1 .. 252,
// without its sign: exponent 253 - e and the nine-bit r nearest to 1 / t.
inline __m256i RecipMagnitude(__m256i bits)
{
    const __m256 t = _mm256_castsi256_ps(_mm256_or_si256(_mm256_and_si256(bits, _mm256_set1_epi32(0x007F8000)),
                                                         _mm256_set1_epi32(0x3B004000)));
    // y = 1 / t, rounded once (far closer to 2^18 / (513 + 2m) than the
    // 0.0025 needed), on the divider: the loops that take reciprocal
    // estimates do not otherwise use it, and the estimate's chain of
    // latencies is shorter than with rcpps and a Newton step.
    const __m256i fraction = EstimateFraction(_mm256_div_ps(_mm256_set1_ps(1.0f), t));
    const __m256i exponent = _mm256_and_si256(bits, _mm256_set1_epi32(0x7F800000));
    return _mm256_or_si256(_mm256_sub_epi32(_mm256_set1_epi32(253 << 23), exponent), fraction);
}

// The reciprocal square-root estimate of a positive normal lane.
inline __m256 RsqrtOfPositiveNormal(__m256i bits)
{
    const __m256i qBits = _mm256_sub_epi32(_mm256_or_si256(_mm256_and_si256(bits, _mm256_set1_epi32(0x007F0000)),
                                                           _mm256_set1_epi32(0x37008000)),
                                           _mm256_and_si256(bits, _mm256_set1_epi32(0x00800000)));
    const __m256 q = _mm256_castsi256_ps(qBits);
    const __m256 x0 = _mm256_rsqrt_ps(q);
    const __m256 halfQ = _mm256_mul_ps(q, _mm256_set1_ps(0.5f));
    const __m256 y =
        _mm256_mul_ps(x0, _mm256_sub_ps(_mm256_set1_ps(1.5f), _mm256_mul_ps(halfQ, _mm256_mul_ps(x0, x0))));
    const __m256i fraction = EstimateFraction(y);
    const __m256i exponent = _mm256_srli_epi32(bits, 23);
    const __m256i resultExponent =
        _mm256_slli_epi32(_mm256_srli_epi32(_mm256_sub_epi32(_mm256_set1_epi32(380), exponent), 1), 23);
    return _mm256_castsi256_ps(_mm256_or_si256(resultExponent, fraction));
}

} // namespace avx2_estimate

// The estimates of vec4_sse-inl.h on eight lanes: the same integer steps
// around an approximation of the same y.
inline __attribute__((always_inline)) Vec8 RecipEstimate(Vec8 a)
{
    const __m256i bits = _mm256_castps_si256(a.raw);
    const __m256i exponent = _mm256_and_si256(bits, _mm256_set1_epi32(0x7F800000));
    const __m256i special = _mm256_or_si256(_mm256_cmpeq_epi32(exponent, _mm256_setzero_si256()),
                                            _mm256_cmpgt_epi32(exponent, _mm256_set1_epi32(252 << 23)));
    if (__builtin_expect(!_mm256_testz_si256(special, special), 0)) {
        return Vec8{avx2_estimate::ByHalves<simd::RecipEstimate>(a.raw)};
    }
    const __m256i sign = _mm256_and_si256(bits, _mm256_set1_epi32(static_cast<int>(0x80000000u)));
    return Vec8{_mm256_castsi256_ps(_mm256_or_si256(sign, avx2_estimate::RecipMagnitude(bits)))};
}

inline __attribute__((always_inline)) Vec8 RsqrtEstimate(Vec8 a)
{
    const __m256i bits = _mm256_castps_si256(a.raw);
    const __m256i ordinary = _mm256_and_si256(_mm256_cmpgt_epi32(bits, _mm256_set1_epi32(0x007FFFFF)),
                                              _mm256_cmpgt_epi32(_mm256_set1_epi32(0x7F800000), bits));
    if (__builtin_expect(_mm256_movemask_ps(_mm256_castsi256_ps(ordinary)) != 0xFF, 0)) {
        return Vec8{avx2_estimate::ByHalves<simd::RsqrtEstimate>(a.raw)};
    }
    return Vec8{avx2_estimate::RsqrtOfPositiveNormal(bits)};
}

// RecipEstimate and RsqrtEstimate of lanes that are at least 2^-126 or not a
// number, as the data term's sums of squares and a positive epsilon: one
// comparison then finds the lanes that the formulas above do not take (not a
// number, infinite, or from 2^126 on for the reciprocal), and the reciprocal
// has no sign to carry. A lane below 2^-126 gets an unspecified value.
inline __attribute__((always_inline)) Vec8 RecipEstimateOfPositive(Vec8 a)
{
    const __m256 special = _mm256_cmp_ps(a.raw, _mm256_set1_ps(0x1p126f), _CMP_NLT_UQ);
    if (__builtin_expect(!_mm256_testz_ps(special, special), 0)) {
        return Vec8{avx2_estimate::ByHalves<simd::RecipEstimate>(a.raw)};
    }
    return Vec8{_mm256_castsi256_ps(avx2_estimate::RecipMagnitude(_mm256_castps_si256(a.raw)))};
}

inline __attribute__((always_inline)) Vec8 RsqrtEstimateOfPositive(Vec8 a)
{
    const __m256 special = _mm256_cmp_ps(a.raw, _mm256_set1_ps(__builtin_inff()), _CMP_NLT_UQ);
    if (__builtin_expect(!_mm256_testz_ps(special, special), 0)) {
        return Vec8{avx2_estimate::ByHalves<simd::RsqrtEstimate>(a.raw)};
    }
    return Vec8{avx2_estimate::RsqrtOfPositiveNormal(_mm256_castps_si256(a.raw))};
}

// RecipEstimate of lanes known to lie in [2^-126, 2^126): no lane to check.
inline __attribute__((always_inline)) Vec8 RecipEstimateOfNormal(Vec8 a)
{
    return Vec8{_mm256_castsi256_ps(avx2_estimate::RecipMagnitude(_mm256_castps_si256(a.raw)))};
}

// Ordered comparisons: false in a lane where either operand is NaN.
inline Mask8 Less(Vec8 a, Vec8 b) { return Mask8{_mm256_cmp_ps(a.raw, b.raw, _CMP_LT_OQ)}; }
inline Mask8 LessEqual(Vec8 a, Vec8 b) { return Mask8{_mm256_cmp_ps(a.raw, b.raw, _CMP_LE_OQ)}; }
inline Mask8 Greater(Vec8 a, Vec8 b) { return Mask8{_mm256_cmp_ps(a.raw, b.raw, _CMP_GT_OQ)}; }
inline Mask8 GreaterEqual(Vec8 a, Vec8 b) { return Mask8{_mm256_cmp_ps(a.raw, b.raw, _CMP_GE_OQ)}; }
inline Mask8 And(Mask8 a, Mask8 b) { return Mask8{_mm256_and_ps(a.raw, b.raw)}; }
inline Mask8 Or(Mask8 a, Mask8 b) { return Mask8{_mm256_or_ps(a.raw, b.raw)}; }
inline Vec8 Select(Mask8 m, Vec8 ifTrue, Vec8 ifFalse) { return Vec8{_mm256_blendv_ps(ifFalse.raw, ifTrue.raw, m.raw)}; }
inline Vec8 IfThenElseZero(Mask8 m, Vec8 v) { return Vec8{_mm256_and_ps(m.raw, v.raw)}; }
inline bool AllTrue(Mask8 m) { return _mm256_movemask_ps(m.raw) == 0xFF; }

// FCVTZS's results: truncation inside the int range, the nearest limit
// beyond it, 0 for NaN (see lanes_sse-inl.h).
inline Int8 TruncToInt32Saturated(Vec8 a)
{
    const __m256 limit = _mm256_set1_ps(2147483648.0f);
    const __m256 above = _mm256_cmp_ps(a.raw, limit, _CMP_GE_OQ);
    const __m256 below = _mm256_cmp_ps(a.raw, _mm256_set1_ps(-2147483648.0f), _CMP_LT_OQ);
    const __m256 inside =
        _mm256_and_ps(_mm256_cmp_ps(a.raw, limit, _CMP_LT_OQ), _mm256_cmp_ps(a.raw, _mm256_set1_ps(-2147483648.0f), _CMP_GE_OQ));
    const __m256i truncated = _mm256_cvttps_epi32(_mm256_and_ps(inside, a.raw));
    const __m256i saturated =
        _mm256_or_si256(_mm256_and_si256(_mm256_castps_si256(above), _mm256_set1_epi32(0x7FFFFFFF)),
                        _mm256_and_si256(_mm256_castps_si256(below), _mm256_set1_epi32(INT32_MIN)));
    return Int8{_mm256_or_si256(_mm256_and_si256(_mm256_castps_si256(inside), truncated), saturated)};
}
// Truncation toward zero of lanes known to lie inside the int range.
inline Int8 TruncToInt32(Vec8 a) { return Int8{_mm256_cvttps_epi32(a.raw)}; }
inline Vec8 ToFloat(Int8 a) { return Vec8{_mm256_cvtepi32_ps(a.raw)}; }
inline Int8 Clamp(Int8 a, int32_t lo, int32_t hi)
{
    return Int8{_mm256_min_epi32(_mm256_max_epi32(a.raw, _mm256_set1_epi32(lo)), _mm256_set1_epi32(hi))};
}
inline Int8 Add(Int8 a, int32_t b) { return Int8{_mm256_add_epi32(a.raw, _mm256_set1_epi32(b))}; }
inline Int8 Add(Int8 a, Int8 b) { return Int8{_mm256_add_epi32(a.raw, b.raw)}; }
inline Int8 Sub(Int8 a, Int8 b) { return Int8{_mm256_sub_epi32(a.raw, b.raw)}; }
// Lane i holds i.
inline Int8 IotaInt() { return Int8{_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)}; }
inline Int8 BroadcastFirstLane(Int8 a) { return Int8{_mm256_broadcastd_epi32(_mm256_castsi256_si128(a.raw))}; }
inline int32_t FirstLane(Int8 a) { return _mm_cvtsi128_si32(_mm256_castsi256_si128(a.raw)); }
template <int kBits>
inline Int8 ShiftLeft(Int8 a) { return Int8{_mm256_slli_epi32(a.raw, kBits)}; }
inline Mask8 Equal(Int8 a, Int8 b) { return Mask8{_mm256_castsi256_ps(_mm256_cmpeq_epi32(a.raw, b.raw))}; }
inline void Store(int32_t *p, Int8 a) { _mm256_storeu_si256(reinterpret_cast<__m256i *>(p), a.raw); }

// [x, v0, v1, .. v6]: every lane moved up by one, x into lane 0.
// Two in-lane steps instead of a lane-crossing permute, which is slow where
// 256-bit operations are split: a vector of x in its low half and v0 .. v3 in
// its high half goes below v, then each 128-bit half of v moves up by one lane
// and takes the top lane of the half below it.
inline Vec8 ShiftUpLanes(Vec8 v, float x)
{
    // Only lane 3 of the low half of `below` reaches the result, so x needs
    // only a four-lane broadcast, which is cheaper than one of eight lanes
    // where 256-bit operations are split.
    const __m256i below = _mm256_castps_si256(
        _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_set1_ps(x)), _mm256_castps256_ps128(v.raw), 1));
    return Vec8{_mm256_castsi256_ps(_mm256_alignr_epi8(_mm256_castps_si256(v.raw), below, 12))};
}
inline Vec8 WithLastLane(Vec8 v, float x) { return Vec8{_mm256_blend_ps(v.raw, _mm256_set1_ps(x), 0x80)}; }

// A running test that lanes lie below kMagnitudeLimit in magnitude, from the
// largest 16-bit halves of their magnitude bits (see vec8_paired-inl.h).
constexpr float kMagnitudeLimit = 0x1p101f;
struct MagnitudeCheck {
    __m256i largest;
};
inline MagnitudeCheck StartMagnitudeCheck() { return MagnitudeCheck{_mm256_setzero_si256()}; }
inline void Note(MagnitudeCheck &check, Vec8 v)
{
    const __m256i magnitude = _mm256_and_si256(_mm256_castps_si256(v.raw), _mm256_set1_epi32(0x7FFFFFFF));
    check.largest = _mm256_max_epi16(check.largest, magnitude);
}
inline bool AllBelowMagnitudeLimit(const MagnitudeCheck &check)
{
    return _mm256_movemask_epi8(_mm256_cmpgt_epi16(check.largest, _mm256_set1_epi32(0x71FF7FFF))) == 0;
}

namespace avx2_detail {

// The 4 x 4 blocks in each 128-bit half turned: lane i of r[j] takes lane j
// of r[i], in both halves at once.
inline void TransposeHalves4x4(__m256 (&r)[4])
{
    const __m256 a = _mm256_unpacklo_ps(r[0], r[1]);
    const __m256 b = _mm256_unpackhi_ps(r[0], r[1]);
    const __m256 c = _mm256_unpacklo_ps(r[2], r[3]);
    const __m256 d = _mm256_unpackhi_ps(r[2], r[3]);
    r[0] = _mm256_shuffle_ps(a, c, _MM_SHUFFLE(1, 0, 1, 0));
    r[1] = _mm256_shuffle_ps(a, c, _MM_SHUFFLE(3, 2, 3, 2));
    r[2] = _mm256_shuffle_ps(b, d, _MM_SHUFFLE(1, 0, 1, 0));
    r[3] = _mm256_shuffle_ps(b, d, _MM_SHUFFLE(3, 2, 3, 2));
}

inline __m256 LoadHalves(const float *low, const float *high)
{
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(low)), _mm_loadu_ps(high), 1);
}

} // namespace avx2_detail

// The 8 x 8 block whose row j starts at p + j x stride, turned: lane i of
// m[j] holds element j of row i. Rows j and j + 4 share a vector as its two
// halves, so that only turns within the halves are needed.
inline __attribute__((always_inline)) void LoadTransposed8x8(const float *p, ptrdiff_t stride, Vec8 (&m)[8])
{
    using namespace avx2_detail;
    __m256 left[4];
    __m256 right[4];
#pragma GCC unroll 4
    for (int j = 0; j < 4; ++j) {
        left[j] = LoadHalves(p + j * stride, p + (j + 4) * stride);
        right[j] = LoadHalves(p + j * stride + 4, p + (j + 4) * stride + 4);
    }
    TransposeHalves4x4(left);
    TransposeHalves4x4(right);
#pragma GCC unroll 4
    for (int j = 0; j < 4; ++j) {
        m[j].raw = left[j];
        m[j + 4].raw = right[j];
    }
}

// The red, green and blue bytes of eight pixels (p[0 .. 23]) as floats: two
// 16-byte loads (bytes 0 .. 15 and 8 .. 23) and a byte shuffle per channel
// and half into the low byte of each 32-bit lane.
inline void LoadRgb8(const uint8_t *p, Vec8 &red, Vec8 &green, Vec8 &blue)
{
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 8));
    const auto channel = [low, high](int first) {
        // Pixels 0 .. 3 at bytes first + 3i of low, pixels 4 .. 7 at bytes
        // first + 3i - 8 of high (i = 4 .. 7); -1 clears a byte.
        const __m128i lowPick = _mm_setr_epi8(first, -1, -1, -1, first + 3, -1, -1, -1, first + 6, -1, -1, -1,
                                              first + 9, -1, -1, -1);
        const __m128i highPick = _mm_setr_epi8(first + 4, -1, -1, -1, first + 7, -1, -1, -1, first + 10, -1, -1, -1,
                                               first + 13, -1, -1, -1);
        const __m256i bytes = _mm256_insertf128_si256(_mm256_castsi128_si256(_mm_shuffle_epi8(low, lowPick)),
                                                      _mm_shuffle_epi8(high, highPick), 1);
        return Vec8{_mm256_cvtepi32_ps(bytes)};
    };
    red = channel(0);
    green = channel(1);
    blue = channel(2);
}

// first = base[index[i]] and second = base[index[i] + 1] in lane i, each
// lane's two samples from one 64-bit load.
inline void LoadPairs(const float *base, const int32_t (&index)[8], Vec8 &first, Vec8 &second)
{
    const auto pair = [base](int32_t i) { return _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64 *>(base + i)); };
    const __m128 p01 = _mm_movelh_ps(pair(index[0]), pair(index[1]));
    const __m128 p23 = _mm_movelh_ps(pair(index[2]), pair(index[3]));
    const __m128 p45 = _mm_movelh_ps(pair(index[4]), pair(index[5]));
    const __m128 p67 = _mm_movelh_ps(pair(index[6]), pair(index[7]));
    const __m256 low = _mm256_insertf128_ps(_mm256_castps128_ps256(p01), p45, 1);
    const __m256 high = _mm256_insertf128_ps(_mm256_castps128_ps256(p23), p67, 1);
    first.raw = _mm256_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0));
    second.raw = _mm256_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1));
}

} // namespace MV_KERNEL_TARGET
} // namespace simd
} // namespace MotionVector

#endif
