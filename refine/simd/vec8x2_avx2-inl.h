// Two eight-lane AVX2 vectors side by side: the group of lanes that one
// iteration of the heavier kernel loops works on. An iteration of those loops
// on one vector holds more operations than the processor keeps in flight, and
// its chain of latencies runs nearly alone; with two vectors whose steps
// alternate, two independent chains overlap. Lanes 0 .. 7 are in lo, 8 .. 15
// in hi; every operation is the Vec8 one on each half, so the lanes' results
// are those of one vector at a time.
//
// Included after vec8_avx2-inl.h and exp8_avx2-inl.h, inside the AVX2 region.
#ifndef MV_REFINE_SIMD_VEC8X2_AVX2_INL_H
#define MV_REFINE_SIMD_VEC8X2_AVX2_INL_H

#include "simd/exp8_avx2-inl.h"
#include "simd/vec8_avx2-inl.h"

namespace MotionVector {
namespace simd {
namespace avx2 {

struct Vec8x2 {
    Vec8 lo;
    Vec8 hi;
};

using Group = Vec8x2;
constexpr int kGroupLanes = 2 * kLanes;

template <>
inline Vec8x2 LoadAs<Vec8x2>(const float *p)
{
    return Vec8x2{Load(p), Load(p + kLanes)};
}

inline void Store(float *p, Vec8x2 v)
{
    Store(p, v.lo);
    Store(p + kLanes, v.hi);
}

// The vector of the group's first and last eight lanes.
inline Vec8 &FirstVec(Vec8x2 &g) { return g.lo; }
inline Vec8 &LastVec(Vec8x2 &g) { return g.hi; }
inline const Vec8 &FirstVec(const Vec8x2 &g) { return g.lo; }
inline const Vec8 &LastVec(const Vec8x2 &g) { return g.hi; }

#define MV_VEC8X2_BINARY(name)                                                                              \
    inline Vec8x2 name(Vec8x2 a, Vec8x2 b) { return Vec8x2{name(a.lo, b.lo), name(a.hi, b.hi)}; }          \
    inline Vec8x2 name(Vec8 a, Vec8x2 b) { return Vec8x2{name(a, b.lo), name(a, b.hi)}; }                  \
    inline Vec8x2 name(Vec8x2 a, Vec8 b) { return Vec8x2{name(a.lo, b), name(a.hi, b)}; }
MV_VEC8X2_BINARY(Add)
MV_VEC8X2_BINARY(Sub)
MV_VEC8X2_BINARY(Mul)
MV_VEC8X2_BINARY(Div)
#undef MV_VEC8X2_BINARY

inline Vec8x2 Sqrt(Vec8x2 a) { return Vec8x2{Sqrt(a.lo), Sqrt(a.hi)}; }
inline __attribute__((always_inline)) Vec8x2 RecipEstimate(Vec8x2 a)
{
    return Vec8x2{RecipEstimate(a.lo), RecipEstimate(a.hi)};
}
inline __attribute__((always_inline)) Vec8x2 RsqrtEstimate(Vec8x2 a)
{
    return Vec8x2{RsqrtEstimate(a.lo), RsqrtEstimate(a.hi)};
}
inline __attribute__((always_inline)) Vec8x2 RecipEstimateOfPositive(Vec8x2 a)
{
    return Vec8x2{RecipEstimateOfPositive(a.lo), RecipEstimateOfPositive(a.hi)};
}
inline __attribute__((always_inline)) Vec8x2 RsqrtEstimateOfPositive(Vec8x2 a)
{
    return Vec8x2{RsqrtEstimateOfPositive(a.lo), RsqrtEstimateOfPositive(a.hi)};
}
// The data term tests its groups for the form without the zero increments'
// terms (see derivative_rows-inl.h).
constexpr bool kDataTermTestsFiniteDerivatives = true;
inline __attribute__((always_inline)) Vec8x2 RecipEstimateOfNormal(Vec8x2 a)
{
    return Vec8x2{RecipEstimateOfNormal(a.lo), RecipEstimateOfNormal(a.hi)};
}
// Whether every lane of a and b is below limit (not where one is NaN), with
// one test for all four vectors.
inline bool AllLess(Vec8x2 a, Vec8x2 b, float limit)
{
    const __m256 l = _mm256_set1_ps(limit);
    const __m256 notBelow =
        _mm256_or_ps(_mm256_or_ps(_mm256_cmp_ps(a.lo.raw, l, _CMP_NLT_UQ), _mm256_cmp_ps(a.hi.raw, l, _CMP_NLT_UQ)),
                     _mm256_or_ps(_mm256_cmp_ps(b.lo.raw, l, _CMP_NLT_UQ), _mm256_cmp_ps(b.hi.raw, l, _CMP_NLT_UQ)));
    return _mm256_testz_ps(notBelow, notBelow) != 0;
}
// e^x rounded to float in the group's lanes; bit i of *libraryLanes (i = 0 ..
// 15) is set where lane i must come from the C library.
inline __attribute__((always_inline)) Vec8x2 ExpOfLanesFast(Vec8x2 x, unsigned *libraryLanes)
{
    const Vec8 in[2] = {x.lo, x.hi};
    Vec8 e[2];
    unsigned lanes[2];
    ExpOfVectorsFast<2>(in, e, lanes);
    *libraryLanes = lanes[0] | (lanes[1] << kLanes);
    return Vec8x2{e[0], e[1]};
}

} // namespace avx2
} // namespace simd
} // namespace MotionVector

#endif
