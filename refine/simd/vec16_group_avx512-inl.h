// The groups of lanes of the heavier kernel loops on AVX-512: one vector of
// sixteen lanes (Group), or two (WideGroup), where AVX2 takes two or three of
// eight (vec8_group_avx2-inl.h). Every operation is the eight-lane one of
// vec8_avx2-inl.h on each half, lane for lane: the same IEEE operations, and
// the estimates with the same bits (the reciprocal's by the same integer
// steps around an approximation of the same y, the square root's from a
// table). An operation with a Vec8 takes it for each half, as the AVX2 groups
// do.
//
// Included after vec8_avx2-inl.h and exp8_avx2-inl.h, inside the AVX-512
// region, with MV_KERNEL_TARGET naming the target; simd/arm_estimate_steps.h
// before the region.
#ifndef MV_REFINE_SIMD_VEC16_GROUP_AVX512_INL_H
#define MV_REFINE_SIMD_VEC16_GROUP_AVX512_INL_H

#include <immintrin.h>

#include "refine/simd/exp8_avx2-inl.h"
#include "refine/simd/vec8_avx2-inl.h"

namespace MotionVector {
namespace simd {
namespace MV_KERNEL_TARGET {

struct Vec16 {
    __m512 raw;
};

// Two vectors side by side, their steps alternating: the wide group of the
// loops whose chains of latencies are longest against their work (the data
// term, the matrices' completion, the edge weight), where a second chain
// still overlaps, as AVX2's three vectors do there (vec8_group_avx2-inl.h):
// the edge weight takes 15 % less time, the completion 5 %, the data term
// the same (Zen 5). The lanes are those of lo, then hi.
struct Vec16x2 {
    Vec16 lo;
    Vec16 hi;
};

using Group = Vec16;
constexpr int kGroupLanes = 2 * kLanes;
using WideGroup = Vec16x2;
constexpr int kWideGroupLanes = 4 * kLanes;

namespace group_detail {

inline __m512 Join(__m256 low, __m256 high)
{
    return _mm512_castpd_ps(_mm512_insertf64x4(_mm512_castpd256_pd512(_mm256_castps_pd(low)), _mm256_castps_pd(high), 1));
}
// A broadcast rather than an insert: where v lies in memory, as the loops'
// constants often do, it is a load alone, without a lane move.
inline __m512 Twice(Vec8 v) { return _mm512_castpd_ps(_mm512_broadcast_f64x4(_mm256_castps_pd(v.raw))); }
inline __m256 LowHalf(__m512 v) { return _mm512_castps512_ps256(v); }
inline __m256 HighHalf(__m512 v) { return _mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(v), 1)); }

// An eight-lane operation on each half: the rare groups with a special lane.
template <Vec8 (*kOperation)(Vec8)>
__attribute__((noinline, cold)) inline __m512 ByHalves(__m512 a)
{
    return Join(kOperation(Vec8{LowHalf(a)}).raw, kOperation(Vec8{HighHalf(a)}).raw);
}

// EstimateFraction and RecipMagnitude of vec8_avx2-inl.h on sixteen lanes.
inline __m512i EstimateFraction(__m512 y)
{
    const __m512i rounded = _mm512_castps_si512(_mm512_add_ps(y, _mm512_set1_ps(0x1p23f)));
    return _mm512_and_si512(_mm512_slli_epi32(rounded, 15), _mm512_set1_epi32(0x007F8000));
}

inline __m512i RecipMagnitude(__m512i bits)
{
    const __m512 t = _mm512_castsi512_ps(
        _mm512_or_si512(_mm512_and_si512(bits, _mm512_set1_epi32(0x007F8000)), _mm512_set1_epi32(0x3B004000)));
    const __m512i fraction = EstimateFraction(_mm512_div_ps(_mm512_set1_ps(1.0f), t));
    const __m512i exponent = _mm512_and_si512(bits, _mm512_set1_epi32(0x7F800000));
    return _mm512_or_si512(_mm512_sub_epi32(_mm512_set1_epi32(253 << 23), exponent), fraction);
}

// The reciprocal square-root estimate's nine-bit value r depends only on the
// exponent's parity and the top seven fraction bits: bits 16 .. 23 of the
// operand, one of 256 values of r (see ArmRsqrtEstimate). Here r - 256 is
// looked up in a table of those 256 bytes, four to a 32-bit lane in four
// vectors: two two-source permutes pick a lane by the index's top six bits,
// its top bit chooses between them, and a rotation by the low two brings the
// byte to the fraction's top bits 15 .. 22 (each lane is stored rotated left
// by 15 for that). That takes the rsqrt14 approximation's Newton step and
// rounding off the data term's longest chain of latencies.
struct RsqrtTable {
    uint32_t lanes[64];
    constexpr RsqrtTable() : lanes{}
    {
        for (uint32_t i = 0; i < 256; ++i) {
            // An odd exponent: seven fraction bits in [0.25, 0.5); an even
            // one: in [0.5, 1), of which RecipSqrtEstimate reads seven.
            const uint32_t operand = (i & 0x80) != 0 ? 0x80 | (i & 0x7F) : 0x100 | ((i & 0x7F) << 1);
            lanes[i / 4] |= (steps::RecipSqrtEstimate(operand) - 256) << (8 * (i % 4));
        }
        for (uint32_t &lane : lanes) {
            lane = (lane << 15) | (lane >> 17);
        }
    }
};
alignas(64) inline constexpr RsqrtTable kRsqrtTable{};

// The reciprocal square-root estimate of positive normal lanes.
inline __m512 RsqrtOfPositiveNormal(__m512i bits)
{
    const __m512i *table = reinterpret_cast<const __m512i *>(kRsqrtTable.lanes);
    const __m512i lane = _mm512_srli_epi32(bits, 18);
    const __m512i low = _mm512_permutex2var_epi32(_mm512_load_si512(table), lane, _mm512_load_si512(table + 1));
    const __m512i high = _mm512_permutex2var_epi32(_mm512_load_si512(table + 2), lane, _mm512_load_si512(table + 3));
    const __m512i four = _mm512_mask_blend_epi32(_mm512_test_epi32_mask(bits, _mm512_set1_epi32(0x00800000)), low, high);
    const __m512i byteShift = _mm512_and_si512(_mm512_srli_epi32(bits, 13), _mm512_set1_epi32(0x18));
    const __m512i fraction = _mm512_rorv_epi32(four, byteShift);
    // (380 - e) << 22 for the biased exponent e: (380 - e) / 2 in bits
    // 23 .. 30, its parity in bit 22, which the fraction's byte replaces.
    const __m512i halvedExponent = _mm512_srli_epi32(
        _mm512_sub_epi32(_mm512_set1_epi32(static_cast<int>(380u << 23)), _mm512_and_si512(bits, _mm512_set1_epi32(0x7F800000))),
        1);
    // Bits 15 .. 22 from the fraction's byte, the others from the exponent:
    // 0xE4 takes the first operand where the third is set, else the second.
    return _mm512_castsi512_ps(
        _mm512_ternarylogic_epi32(fraction, halvedExponent, _mm512_set1_epi32(0x007F8000), 0xE4));
}

} // namespace group_detail

template <>
inline Vec16 LoadAs<Vec16>(const float *p)
{
    return Vec16{_mm512_loadu_ps(p)};
}
inline void Store(float *p, Vec16 v) { _mm512_storeu_ps(p, v.raw); }

// The group's first and last eight lanes.
inline Vec8 FirstVec(Vec16 g) { return Vec8{group_detail::LowHalf(g.raw)}; }
inline Vec8 LastVec(Vec16 g) { return Vec8{group_detail::HighHalf(g.raw)}; }
inline void SetFirstVec(Vec16 &g, Vec8 v) { g.raw = group_detail::Join(v.raw, group_detail::HighHalf(g.raw)); }
inline void SetLastVec(Vec16 &g, Vec8 v) { g.raw = group_detail::Join(group_detail::LowHalf(g.raw), v.raw); }

#define MV_VEC16_BINARY(name, op)                                                                   \
    inline Vec16 name(Vec16 a, Vec16 b) { return Vec16{op(a.raw, b.raw)}; }                       \
    inline Vec16 name(Vec8 a, Vec16 b) { return Vec16{op(group_detail::Twice(a), b.raw)}; }       \
    inline Vec16 name(Vec16 a, Vec8 b) { return Vec16{op(a.raw, group_detail::Twice(b))}; }
MV_VEC16_BINARY(Add, _mm512_add_ps)
MV_VEC16_BINARY(Sub, _mm512_sub_ps)
MV_VEC16_BINARY(Mul, _mm512_mul_ps)
MV_VEC16_BINARY(Div, _mm512_div_ps)
#undef MV_VEC16_BINARY
inline Vec16 Sqrt(Vec16 a) { return Vec16{_mm512_sqrt_ps(a.raw)}; }

// The estimates of vec8_avx2-inl.h, with the same tests for the lanes that
// their formulas do not take; a group with one goes half by half.
inline __attribute__((always_inline)) Vec16 RecipEstimate(Vec16 a)
{
    const __m512i bits = _mm512_castps_si512(a.raw);
    const __m512i exponent = _mm512_and_si512(bits, _mm512_set1_epi32(0x7F800000));
    const __mmask16 special = _mm512_cmpeq_epi32_mask(exponent, _mm512_setzero_si512()) |
                              _mm512_cmpgt_epi32_mask(exponent, _mm512_set1_epi32(252 << 23));
    if (__builtin_expect(special != 0, 0)) {
        return Vec16{group_detail::ByHalves<RecipEstimate>(a.raw)};
    }
    const __m512i sign = _mm512_and_si512(bits, _mm512_set1_epi32(static_cast<int>(0x80000000u)));
    return Vec16{_mm512_castsi512_ps(_mm512_or_si512(sign, group_detail::RecipMagnitude(bits)))};
}

inline __attribute__((always_inline)) Vec16 RsqrtEstimate(Vec16 a)
{
    const __m512i bits = _mm512_castps_si512(a.raw);
    const __mmask16 ordinary = _mm512_cmpgt_epi32_mask(bits, _mm512_set1_epi32(0x007FFFFF)) &
                               _mm512_cmpgt_epi32_mask(_mm512_set1_epi32(0x7F800000), bits);
    if (__builtin_expect(ordinary != 0xFFFF, 0)) {
        return Vec16{group_detail::ByHalves<RsqrtEstimate>(a.raw)};
    }
    return Vec16{group_detail::RsqrtOfPositiveNormal(bits)};
}

inline __attribute__((always_inline)) Vec16 RecipEstimateOfPositive(Vec16 a)
{
    if (__builtin_expect(_mm512_cmp_ps_mask(a.raw, _mm512_set1_ps(0x1p126f), _CMP_NLT_UQ) != 0, 0)) {
        return Vec16{group_detail::ByHalves<RecipEstimateOfPositive>(a.raw)};
    }
    return Vec16{_mm512_castsi512_ps(group_detail::RecipMagnitude(_mm512_castps_si512(a.raw)))};
}

inline __attribute__((always_inline)) Vec16 RsqrtEstimateOfPositive(Vec16 a)
{
    if (__builtin_expect(_mm512_cmp_ps_mask(a.raw, _mm512_set1_ps(__builtin_inff()), _CMP_NLT_UQ) != 0, 0)) {
        return Vec16{group_detail::ByHalves<RsqrtEstimateOfPositive>(a.raw)};
    }
    return Vec16{group_detail::RsqrtOfPositiveNormal(_mm512_castps_si512(a.raw))};
}

inline __attribute__((always_inline)) Vec16 RecipEstimateOfNormal(Vec16 a)
{
    return Vec16{_mm512_castsi512_ps(group_detail::RecipMagnitude(_mm512_castps_si512(a.raw)))};
}

// The magnitude check of vec8_avx2-inl.h, half by half.
inline void Note(MagnitudeCheck &check, Vec16 g)
{
    Note(check, FirstVec(g));
    Note(check, LastVec(g));
}

// Whether every lane of a and b is below limit (not where one is NaN).
inline bool AllLess(Vec16 a, Vec16 b, float limit)
{
    const __m512 l = _mm512_set1_ps(limit);
    return (_mm512_cmp_ps_mask(a.raw, l, _CMP_NLT_UQ) | _mm512_cmp_ps_mask(b.raw, l, _CMP_NLT_UQ)) == 0;
}

namespace group_detail {

// 2^(j/16), j = 0 .. 15: every sixteenth entry of the table of steps.
struct SixteenthSteps {
    double value[16];
    constexpr SixteenthSteps() : value{}
    {
        for (int j = 0; j < 16; ++j) {
            value[j] = exp8::kExp2Steps[16 * j];
        }
    }
};
alignas(64) inline constexpr SixteenthSteps kExp2Sixteenths{};

// TwoToSteps of exp8_avx2-inl.h on eight doubles, without loading the
// table's entries one by one: the entry for the step j = 16 h + l is taken
// as the product of the entries for 16 h and for l, each of sixteen doubles
// that a two-table permute picks by the low four bits of its index. The
// product lies in [1, 2), as the entry does, and is rounded once more: the
// roundings of the table and of the double operations, then five of at most
// 2^-53 each, still stay below the 2^-49 of exp8_constants.h's argument.
inline __attribute__((always_inline)) __m512d TwoToSteps(__m512d shifted)
{
    const __m512i bits = _mm512_castpd_si512(shifted);
    const double *low = exp8::kExp2Steps;
    const double *high = kExp2Sixteenths.value;
    const __m512d lowStep = _mm512_permutex2var_pd(_mm512_load_pd(low), bits, _mm512_load_pd(low + 8));
    const __m512d highStep =
        _mm512_permutex2var_pd(_mm512_load_pd(high), _mm512_srli_epi64(bits, 4), _mm512_load_pd(high + 8));
    const __m512i fraction = _mm512_castpd_si512(_mm512_mul_pd(highStep, lowStep));
    const __m512i exponent = _mm512_and_si512(_mm512_slli_epi64(bits, exp8::kExponentShift),
                                              _mm512_set1_epi64(static_cast<long long>(exp8::kExponentField)));
    return _mm512_castsi512_pd(_mm512_add_epi64(fraction, exponent));
}

// ExpDoubles of exp8_avx2-inl.h on kChains vectors of eight doubles: the
// same operations, each rounded, the chains step by step.
template <int kChains>
inline __attribute__((always_inline)) void ExpDoubles(const __m512d (&x)[kChains], __m512d (&e)[kChains])
{
    using namespace exp8;
    __m512d shifted[kChains];
    __m512d r[kChains];
    for (int i = 0; i < kChains; ++i) {
        shifted[i] = _mm512_add_pd(_mm512_mul_pd(x[i], _mm512_set1_pd(kStepsPerUnit)), _mm512_set1_pd(kRoundingShift));
    }
    for (int i = 0; i < kChains; ++i) {
        const __m512d k = _mm512_sub_pd(shifted[i], _mm512_set1_pd(kRoundingShift));
        r[i] = _mm512_sub_pd(x[i], _mm512_mul_pd(k, _mm512_set1_pd(kStep)));
    }
    for (int i = 0; i < kChains; ++i) {
        const __m512d r2 = _mm512_mul_pd(r[i], r[i]);
        const __m512d upper = _mm512_add_pd(_mm512_set1_pd(0.5), _mm512_mul_pd(r[i], _mm512_set1_pd(kInvFactorial3)));
        const __m512d p = _mm512_add_pd(_mm512_add_pd(_mm512_set1_pd(1.0), r[i]), _mm512_mul_pd(r2, upper));
        e[i] = _mm512_mul_pd(TwoToSteps(shifted[i]), p);
    }
}

// NearMidpoint of exp8_avx2-inl.h on eight doubles.
inline unsigned NearMidpoint(__m512d d)
{
    using namespace exp8;
    const __m512i bits = _mm512_add_epi64(_mm512_castpd_si512(d), _mm512_set1_epi64(kMidpointBias));
    const __m512i field = _mm512_and_si512(bits, _mm512_set1_epi64(kMidpointField));
    return static_cast<unsigned>(_mm512_cmpeq_epi64_mask(field, _mm512_set1_epi64(kMidpointNear)));
}

} // namespace group_detail

// e^x rounded to float in the lanes of kVectors vectors, as
// ExpOfVectorsFast; bit i of libraryLanes[v] is set where lane i of vector v
// must come from the C library.
template <int kVectors>
inline __attribute__((always_inline)) void ExpOfVectors16Fast(const Vec16 (&x)[kVectors], Vec16 (&e)[kVectors],
                                                              unsigned (&libraryLanes)[kVectors])
{
    using namespace group_detail;
    __m512d in[2 * kVectors];
    __m512d doubles[2 * kVectors];
    for (int v = 0; v < kVectors; ++v) {
        in[2 * v] = _mm512_cvtps_pd(LowHalf(x[v].raw));
        in[2 * v + 1] = _mm512_cvtps_pd(HighHalf(x[v].raw));
    }
    ExpDoubles<2 * kVectors>(in, doubles);
    for (int v = 0; v < kVectors; ++v) {
        const __mmask16 inRange = _mm512_cmp_ps_mask(x[v].raw, _mm512_set1_ps(exp8::kFastMin), _CMP_GE_OQ) &
                                  _mm512_cmp_ps_mask(x[v].raw, _mm512_set1_ps(exp8::kFastMax), _CMP_LE_OQ);
        libraryLanes[v] = (~static_cast<unsigned>(inRange) & 0xFFFFu) | NearMidpoint(doubles[2 * v]) |
                          (NearMidpoint(doubles[2 * v + 1]) << kLanes);
        e[v] = Vec16{Join(_mm512_cvtpd_ps(doubles[2 * v]), _mm512_cvtpd_ps(doubles[2 * v + 1]))};
    }
}

// e^x rounded to float in the group's lanes; bit i of *libraryLanes is set
// where lane i must come from the C library.
inline __attribute__((always_inline)) Vec16 ExpOfLanesFast(Vec16 x, unsigned *libraryLanes)
{
    const Vec16 in[1] = {x};
    Vec16 e[1];
    unsigned lanes[1];
    ExpOfVectors16Fast<1>(in, e, lanes);
    *libraryLanes = lanes[0];
    return e[0];
}

// The operations of Vec16 on each vector of a Vec16x2, steps alternating.
template <>
inline Vec16x2 LoadAs<Vec16x2>(const float *p)
{
    return Vec16x2{LoadAs<Vec16>(p), LoadAs<Vec16>(p + 2 * kLanes)};
}
inline void Store(float *p, Vec16x2 v)
{
    Store(p, v.lo);
    Store(p + 2 * kLanes, v.hi);
}

// The group's first and last eight lanes.
inline Vec8 FirstVec(Vec16x2 g) { return FirstVec(g.lo); }
inline Vec8 LastVec(Vec16x2 g) { return LastVec(g.hi); }
inline void SetFirstVec(Vec16x2 &g, Vec8 v) { SetFirstVec(g.lo, v); }
inline void SetLastVec(Vec16x2 &g, Vec8 v) { SetLastVec(g.hi, v); }

#define MV_VEC16X2_BINARY(name)                                                                          \
    inline Vec16x2 name(Vec16x2 a, Vec16x2 b) { return Vec16x2{name(a.lo, b.lo), name(a.hi, b.hi)}; } \
    inline Vec16x2 name(Vec8 a, Vec16x2 b) { return Vec16x2{name(a, b.lo), name(a, b.hi)}; }          \
    inline Vec16x2 name(Vec16x2 a, Vec8 b) { return Vec16x2{name(a.lo, b), name(a.hi, b)}; }
#define MV_VEC16X2_UNARY(name) \
    inline __attribute__((always_inline)) Vec16x2 name(Vec16x2 a) { return Vec16x2{name(a.lo), name(a.hi)}; }
MV_VEC16X2_BINARY(Add)
MV_VEC16X2_BINARY(Sub)
MV_VEC16X2_BINARY(Mul)
MV_VEC16X2_BINARY(Div)
MV_VEC16X2_UNARY(Sqrt)
MV_VEC16X2_UNARY(RecipEstimate)
MV_VEC16X2_UNARY(RsqrtEstimate)
MV_VEC16X2_UNARY(RecipEstimateOfPositive)
MV_VEC16X2_UNARY(RsqrtEstimateOfPositive)
MV_VEC16X2_UNARY(RecipEstimateOfNormal)
#undef MV_VEC16X2_BINARY
#undef MV_VEC16X2_UNARY

// Whether every lane of a and b is below limit (not where one is NaN), with
// one test for all their vectors.
inline bool AllLess(Vec16x2 a, Vec16x2 b, float limit)
{
    const __m512 l = _mm512_set1_ps(limit);
    const __mmask16 notBelow = _mm512_cmp_ps_mask(a.lo.raw, l, _CMP_NLT_UQ) | _mm512_cmp_ps_mask(b.lo.raw, l, _CMP_NLT_UQ) |
                               _mm512_cmp_ps_mask(a.hi.raw, l, _CMP_NLT_UQ) | _mm512_cmp_ps_mask(b.hi.raw, l, _CMP_NLT_UQ);
    return notBelow == 0;
}

// The magnitude check of vec8_avx2-inl.h, vector by vector.
inline void Note(MagnitudeCheck &check, Vec16x2 g)
{
    Note(check, g.lo);
    Note(check, g.hi);
}

// e^x rounded to float in the group's lanes, both vectors' chains step by
// step; bit i of *libraryLanes is set where lane i must come from the C
// library.
inline __attribute__((always_inline)) Vec16x2 ExpOfLanesFast(Vec16x2 x, unsigned *libraryLanes)
{
    const Vec16 in[2] = {x.lo, x.hi};
    Vec16 e[2];
    unsigned lanes[2];
    ExpOfVectors16Fast<2>(in, e, lanes);
    *libraryLanes = lanes[0] | (lanes[1] << (2 * kLanes));
    return Vec16x2{e[0], e[1]};
}

} // namespace MV_KERNEL_TARGET
} // namespace simd
} // namespace MotionVector

#endif
