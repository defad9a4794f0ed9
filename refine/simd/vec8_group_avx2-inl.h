// A few eight-lane AVX2 vectors side by side: the group of lanes that one
// iteration of the heavier kernel loops works on. An iteration of those loops
// on one vector holds more operations than the processor keeps in flight, and
// its chain of latencies runs nearly alone; with several vectors whose steps
// alternate, independent chains overlap. The vectors hold the group's lanes
// in order (lo, then mid, then hi); every operation is the Vec8 one on each,
// so the lanes' results are those of one vector at a time.
//
// Group has two vectors. WideGroup has three, for the loops whose chains are
// longest against their work (the data term, the edge weight, the matrices'
// completion), where a third chain still overlaps; in the link weights it
// only adds spills. Four gain less than three in those loops.
//
// Included after vec8_avx2-inl.h and exp8_avx2-inl.h, inside the AVX2 region.
#ifndef MV_REFINE_SIMD_VEC8_GROUP_AVX2_INL_H
#define MV_REFINE_SIMD_VEC8_GROUP_AVX2_INL_H

#include "refine/simd/exp8_avx2-inl.h"
#include "refine/simd/vec8_avx2-inl.h"

namespace MotionVector {
namespace simd {
namespace MV_KERNEL_TARGET {

struct Vec8x2 {
    Vec8 lo;
    Vec8 hi;
};
struct Vec8x3 {
    Vec8 lo;
    Vec8 mid;
    Vec8 hi;
};

using Group = Vec8x2;
constexpr int kGroupLanes = 2 * kLanes;
using WideGroup = Vec8x3;
constexpr int kWideGroupLanes = 3 * kLanes;

template <>
inline Vec8x2 LoadAs<Vec8x2>(const float *p)
{
    return Vec8x2{Load(p), Load(p + kLanes)};
}
template <>
inline Vec8x3 LoadAs<Vec8x3>(const float *p)
{
    return Vec8x3{Load(p), Load(p + kLanes), Load(p + 2 * kLanes)};
}

inline void Store(float *p, Vec8x2 v)
{
    Store(p, v.lo);
    Store(p + kLanes, v.hi);
}
inline void Store(float *p, Vec8x3 v)
{
    Store(p, v.lo);
    Store(p + kLanes, v.mid);
    Store(p + 2 * kLanes, v.hi);
}

// The vector of the group's first and last eight lanes.
inline Vec8 FirstVec(Vec8x2 g) { return g.lo; }
inline Vec8 LastVec(Vec8x2 g) { return g.hi; }
inline void SetFirstVec(Vec8x2 &g, Vec8 v) { g.lo = v; }
inline void SetLastVec(Vec8x2 &g, Vec8 v) { g.hi = v; }
inline Vec8 FirstVec(Vec8x3 g) { return g.lo; }
inline Vec8 LastVec(Vec8x3 g) { return g.hi; }
inline void SetFirstVec(Vec8x3 &g, Vec8 v) { g.lo = v; }
inline void SetLastVec(Vec8x3 &g, Vec8 v) { g.hi = v; }

#define MV_VEC8_GROUP_BINARY(name)                                                                     \
    inline Vec8x2 name(Vec8x2 a, Vec8x2 b) { return Vec8x2{name(a.lo, b.lo), name(a.hi, b.hi)}; } \
    inline Vec8x2 name(Vec8 a, Vec8x2 b) { return Vec8x2{name(a, b.lo), name(a, b.hi)}; }         \
    inline Vec8x2 name(Vec8x2 a, Vec8 b) { return Vec8x2{name(a.lo, b), name(a.hi, b)}; }         \
    inline Vec8x3 name(Vec8x3 a, Vec8x3 b)                                                         \
    {                                                                                              \
        return Vec8x3{name(a.lo, b.lo), name(a.mid, b.mid), name(a.hi, b.hi)};                     \
    }                                                                                              \
    inline Vec8x3 name(Vec8 a, Vec8x3 b) { return Vec8x3{name(a, b.lo), name(a, b.mid), name(a, b.hi)}; } \
    inline Vec8x3 name(Vec8x3 a, Vec8 b) { return Vec8x3{name(a.lo, b), name(a.mid, b), name(a.hi, b)}; }
#define MV_VEC8_GROUP_UNARY(name)                                                                      \
    inline __attribute__((always_inline)) Vec8x2 name(Vec8x2 a) { return Vec8x2{name(a.lo), name(a.hi)}; } \
    inline __attribute__((always_inline)) Vec8x3 name(Vec8x3 a)                                        \
    {                                                                                                  \
        return Vec8x3{name(a.lo), name(a.mid), name(a.hi)};                                            \
    }
MV_VEC8_GROUP_BINARY(Add)
MV_VEC8_GROUP_BINARY(Sub)
MV_VEC8_GROUP_BINARY(Mul)
MV_VEC8_GROUP_BINARY(Div)
MV_VEC8_GROUP_UNARY(Sqrt)
MV_VEC8_GROUP_UNARY(RecipEstimate)
MV_VEC8_GROUP_UNARY(RsqrtEstimate)
MV_VEC8_GROUP_UNARY(RecipEstimateOfPositive)
MV_VEC8_GROUP_UNARY(RsqrtEstimateOfPositive)
MV_VEC8_GROUP_UNARY(RecipEstimateOfNormal)
#undef MV_VEC8_GROUP_BINARY
#undef MV_VEC8_GROUP_UNARY

namespace group_detail {

// Set in the lanes where a or b is not below limit, or is NaN.
inline __m256 NotBelow(Vec8 a, Vec8 b, __m256 limit)
{
    return _mm256_or_ps(_mm256_cmp_ps(a.raw, limit, _CMP_NLT_UQ), _mm256_cmp_ps(b.raw, limit, _CMP_NLT_UQ));
}

} // namespace group_detail

// Whether every lane of a and b is below limit (not where one is NaN), with
// one test for all their vectors.
inline bool AllLess(Vec8x2 a, Vec8x2 b, float limit)
{
    const __m256 l = _mm256_set1_ps(limit);
    const __m256 notBelow = _mm256_or_ps(group_detail::NotBelow(a.lo, b.lo, l), group_detail::NotBelow(a.hi, b.hi, l));
    return _mm256_testz_ps(notBelow, notBelow) != 0;
}
inline bool AllLess(Vec8x3 a, Vec8x3 b, float limit)
{
    const __m256 l = _mm256_set1_ps(limit);
    using group_detail::NotBelow;
    const __m256 notBelow =
        _mm256_or_ps(_mm256_or_ps(NotBelow(a.lo, b.lo, l), NotBelow(a.mid, b.mid, l)), NotBelow(a.hi, b.hi, l));
    return _mm256_testz_ps(notBelow, notBelow) != 0;
}

// The magnitude check of vec8_avx2-inl.h, vector by vector.
inline void Note(MagnitudeCheck &check, Vec8x2 g)
{
    Note(check, g.lo);
    Note(check, g.hi);
}

// e^x rounded to float in the group's lanes; bit i of *libraryLanes is set
// where lane i must come from the C library.
inline __attribute__((always_inline)) Vec8x2 ExpOfLanesFast(Vec8x2 x, unsigned *libraryLanes)
{
    const Vec8 in[2] = {x.lo, x.hi};
    Vec8 e[2];
    unsigned lanes[2];
    ExpOfVectorsFast<2>(in, e, lanes);
    *libraryLanes = lanes[0] | (lanes[1] << kLanes);
    return Vec8x2{e[0], e[1]};
}
inline __attribute__((always_inline)) Vec8x3 ExpOfLanesFast(Vec8x3 x, unsigned *libraryLanes)
{
    const Vec8 in[3] = {x.lo, x.mid, x.hi};
    Vec8 e[3];
    unsigned lanes[3];
    ExpOfVectorsFast<3>(in, e, lanes);
    *libraryLanes = lanes[0] | (lanes[1] << kLanes) | (lanes[2] << (2 * kLanes));
    return Vec8x3{e[0], e[1], e[2]};
}

} // namespace MV_KERNEL_TARGET
} // namespace simd
} // namespace MotionVector

#endif
