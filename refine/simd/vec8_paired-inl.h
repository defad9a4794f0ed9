// The eight-lane vocabulary as two vectors of four lanes: lanes 0 .. 3 in lo,
// 4 .. 7 in hi. Built only from the four-lane operations of vec4.h and
// lanes.h, so it serves NEON and SSE2 alike and inherits their exact
// semantics (see vec4.h). Included only by the kernel translation unit of the
// paired target, which is compiled with the baseline flags.
#ifndef MV_REFINE_SIMD_VEC8_PAIRED_INL_H
#define MV_REFINE_SIMD_VEC8_PAIRED_INL_H

#include <cstddef>
#include <cstdint>

#include "refine/simd/lanes.h"
#include "refine/simd/vec4.h"

namespace MotionVector {
namespace simd {
namespace paired {

constexpr int kLanes = 8;

struct Vec8 {
    Vec4 lo;
    Vec4 hi;
};

struct Mask8 {
    Mask4 lo;
    Mask4 hi;
};

struct Int8 {
    Int4 lo;
    Int4 hi;
};

inline Vec8 Load(const float *p) { return Vec8{simd::Load(p), simd::Load(p + 4)}; }
inline void Store(float *p, Vec8 v)
{
    simd::Store(p, v.lo);
    simd::Store(p + 4, v.hi);
}
inline Vec8 Set1(float x) { return Vec8{simd::Set1(x), simd::Set1(x)}; }
inline Vec8 Zero() { return Vec8{simd::Zero(), simd::Zero()}; }
// Lane i holds i.
inline Vec8 Iota() { return Vec8{FromLanes(0.0f, 1.0f, 2.0f, 3.0f), FromLanes(4.0f, 5.0f, 6.0f, 7.0f)}; }

// The groups of lanes of the kernels' heavier loops are one vector here: its
// two halves already give every iteration two independent chains.
using Group = Vec8;
constexpr int kGroupLanes = kLanes;
using WideGroup = Vec8;
constexpr int kWideGroupLanes = kLanes;
template <class V>
V LoadAs(const float *p);
template <>
inline Vec8 LoadAs<Vec8>(const float *p)
{
    return Load(p);
}
#if MV_SIMD_NEON
// One vector of four lanes as a group of its own, for the loops whose streams
// of rows are too many for the registers that their addresses take when each
// holds a pair (see DataTermGroup). A broadcast constant, as a Vec8, meets it
// with its first four lanes.
template <>
inline Vec4 LoadAs<Vec4>(const float *p)
{
    return simd::Load(p);
}
inline Vec4 Add(Vec8 a, Vec4 b) { return simd::Add(a.lo, b); }
inline Vec4 Add(Vec4 a, Vec8 b) { return simd::Add(a, b.lo); }
inline Vec4 Sub(Vec8 a, Vec4 b) { return simd::Sub(a.lo, b); }
inline Vec4 Sub(Vec4 a, Vec8 b) { return simd::Sub(a, b.lo); }
inline Vec4 Mul(Vec8 a, Vec4 b) { return simd::Mul(a.lo, b); }
inline Vec4 Mul(Vec4 a, Vec8 b) { return simd::Mul(a, b.lo); }
inline Vec4 RecipEstimateOfPositive(Vec4 a) { return simd::RecipEstimate(a); }
inline Vec4 RsqrtEstimateOfPositive(Vec4 a) { return simd::RsqrtEstimate(a); }
inline Vec4 RecipEstimateOfNormal(Vec4 a) { return simd::RecipEstimate(a); }
inline bool AllLess(Vec4 a, Vec4 b, float limit)
{
    const Vec4 l = simd::Set1(limit);
    return simd::AllTrue(simd::And(simd::Less(a, l), simd::Less(b, l)));
}
#endif
#if MV_SIMD_NEON
// A constant with one value in every lane as one register, which meets a
// pair and a single vector alike: as a pair it would be two registers, which
// GCC keeps, and spills, apart.
struct Splat {
    Vec4 v;
};
inline Splat SplatOf(float x) { return Splat{simd::Set1(x)}; }
inline Vec8 Add(Vec8 a, Splat b) { return Vec8{simd::Add(a.lo, b.v), simd::Add(a.hi, b.v)}; }
inline Vec8 Add(Splat a, Vec8 b) { return Vec8{simd::Add(a.v, b.lo), simd::Add(a.v, b.hi)}; }
inline Vec8 Sub(Vec8 a, Splat b) { return Vec8{simd::Sub(a.lo, b.v), simd::Sub(a.hi, b.v)}; }
inline Vec8 Sub(Splat a, Vec8 b) { return Vec8{simd::Sub(a.v, b.lo), simd::Sub(a.v, b.hi)}; }
inline Vec8 Mul(Vec8 a, Splat b) { return Vec8{simd::Mul(a.lo, b.v), simd::Mul(a.hi, b.v)}; }
inline Vec8 Mul(Splat a, Vec8 b) { return Vec8{simd::Mul(a.v, b.lo), simd::Mul(a.v, b.hi)}; }
inline Vec4 Add(Vec4 a, Splat b) { return simd::Add(a, b.v); }
inline Vec4 Add(Splat a, Vec4 b) { return simd::Add(a.v, b); }
inline Vec4 Sub(Vec4 a, Splat b) { return simd::Sub(a, b.v); }
inline Vec4 Sub(Splat a, Vec4 b) { return simd::Sub(a.v, b); }
inline Vec4 Mul(Vec4 a, Splat b) { return simd::Mul(a, b.v); }
inline Vec4 Mul(Splat a, Vec4 b) { return simd::Mul(a.v, b); }

// Up to four constants in the lanes of one register, each a factor by FMUL
// (by element), which gives the product by the lane's value: for a loop
// whose constants GCC would keep in a register each, and then reload or copy
// every step. The empty asm hides the lanes' values, from which GCC would
// make those broadcast constants again.
struct Factors {
    Vec4 v;
};
inline Factors FactorsOf(float l0, float l1, float l2, float l3)
{
    Vec4 v = simd::FromLanes(l0, l1, l2, l3);
    asm("" : "+w"(v.raw));
    return Factors{v};
}
// Lane kLane of a Factors register as a factor. The product a x lane is
// FMUL's a x element; lane x a too, which gives the same bits unless both
// are NaN (then the result is the first operand's NaN): only for constants
// that are not NaN.
template <int kLane>
struct FactorLane {
    Vec4 v;
};
template <int kLane>
inline FactorLane<kLane> LaneOf(Factors f)
{
    return FactorLane<kLane>{f.v};
}
template <int kLane>
inline Vec4 Mul(Vec4 a, FactorLane<kLane> b)
{
    return Vec4{vmulq_laneq_f32(a.raw, b.v.raw, kLane)};
}
template <int kLane>
inline Vec8 Mul(Vec8 a, FactorLane<kLane> b)
{
    return Vec8{Mul(a.lo, b), Mul(a.hi, b)};
}
template <int kLane>
inline Vec8 Mul(FactorLane<kLane> a, Vec8 b)
{
    return Mul(b, a);
}

// A row read or written a vector of eight after the other, from a pointer
// that each step moves on (LoadPairAndStep, StorePairAndStep).
class Reader {
public:
    explicit Reader(const float *p) : p_(p) {}
    Vec8 Next()
    {
        Vec8 v;
        simd::LoadPairAndStep(p_, v.lo, v.hi);
        return v;
    }

private:
    const float *p_;
};
class Writer {
public:
    explicit Writer(float *p) : p_(p) {}
    void Put(Vec8 v) { simd::StorePairAndStep(p_, v.lo, v.hi); }

private:
    float *p_;
};
// A row read and then written in place, a pair a step: Get reads the pair
// at the pointer, Put writes there and moves it on.
class Rewriter {
public:
    explicit Rewriter(float *p) : p_(p) {}
    Vec8 Get()
    {
        Vec8 v;
        simd::LoadPairBeforeStore(p_, v.lo, v.hi);
        return v;
    }
    void Put(Vec8 v) { simd::StorePairAndStep(p_, v.lo, v.hi); }
    // Moves on without writing.
    void Skip() { p_ += kLanes; }

private:
    float *p_;
};
#endif
inline Vec8 FirstVec(Vec8 g) { return g; }
inline Vec8 LastVec(Vec8 g) { return g; }
inline void SetFirstVec(Vec8 &g, Vec8 v) { g = v; }
inline void SetLastVec(Vec8 &g, Vec8 v) { g = v; }

inline Vec8 Add(Vec8 a, Vec8 b) { return Vec8{simd::Add(a.lo, b.lo), simd::Add(a.hi, b.hi)}; }
inline Vec8 Sub(Vec8 a, Vec8 b) { return Vec8{simd::Sub(a.lo, b.lo), simd::Sub(a.hi, b.hi)}; }
inline Vec8 Mul(Vec8 a, Vec8 b) { return Vec8{simd::Mul(a.lo, b.lo), simd::Mul(a.hi, b.hi)}; }
inline Vec8 Div(Vec8 a, Vec8 b) { return Vec8{simd::Div(a.lo, b.lo), simd::Div(a.hi, b.hi)}; }
inline Vec8 Sqrt(Vec8 a) { return Vec8{simd::Sqrt(a.lo), simd::Sqrt(a.hi)}; }
inline Vec8 RecipEstimate(Vec8 a) { return Vec8{simd::RecipEstimate(a.lo), simd::RecipEstimate(a.hi)}; }
inline Vec8 RsqrtEstimate(Vec8 a) { return Vec8{simd::RsqrtEstimate(a.lo), simd::RsqrtEstimate(a.hi)}; }
// For lanes of at least 2^-126 or not a number (see vec8_avx2-inl.h): the
// four-lane estimates take every lane class anyway.
inline Vec8 RecipEstimateOfPositive(Vec8 a) { return RecipEstimate(a); }
inline Vec8 RsqrtEstimateOfPositive(Vec8 a) { return RsqrtEstimate(a); }
// For lanes known to lie in [2^-126, 2^126).
inline Vec8 RecipEstimateOfNormal(Vec8 a) { return RecipEstimate(a); }

inline Mask8 Less(Vec8 a, Vec8 b) { return Mask8{simd::Less(a.lo, b.lo), simd::Less(a.hi, b.hi)}; }
inline Mask8 LessEqual(Vec8 a, Vec8 b) { return Mask8{simd::LessEqual(a.lo, b.lo), simd::LessEqual(a.hi, b.hi)}; }
inline Mask8 Greater(Vec8 a, Vec8 b) { return Mask8{simd::Greater(a.lo, b.lo), simd::Greater(a.hi, b.hi)}; }
inline Mask8 GreaterEqual(Vec8 a, Vec8 b)
{
    return Mask8{simd::GreaterEqual(a.lo, b.lo), simd::GreaterEqual(a.hi, b.hi)};
}
inline Mask8 And(Mask8 a, Mask8 b) { return Mask8{simd::And(a.lo, b.lo), simd::And(a.hi, b.hi)}; }
inline Mask8 Or(Mask8 a, Mask8 b) { return Mask8{simd::Or(a.lo, b.lo), simd::Or(a.hi, b.hi)}; }
inline Vec8 Select(Mask8 m, Vec8 ifTrue, Vec8 ifFalse)
{
    return Vec8{simd::Select(m.lo, ifTrue.lo, ifFalse.lo), simd::Select(m.hi, ifTrue.hi, ifFalse.hi)};
}
inline Vec8 IfThenElseZero(Mask8 m, Vec8 v) { return Select(m, v, Zero()); }
inline bool AllTrue(Mask8 m) { return simd::AllTrue(simd::And(m.lo, m.hi)); }
// Whether every lane of a and b is below limit (not where one is NaN).
inline bool AllLess(Vec8 a, Vec8 b, float limit)
{
    const Vec8 l = Set1(limit);
    return AllTrue(And(Less(a, l), Less(b, l)));
}

inline Int8 TruncToInt32Saturated(Vec8 a)
{
    return Int8{simd::TruncToInt32Saturated(a.lo), simd::TruncToInt32Saturated(a.hi)};
}
inline Int8 TruncToInt32(Vec8 a) { return Int8{simd::TruncToInt32(a.lo), simd::TruncToInt32(a.hi)}; }
inline Vec8 ToFloat(Int8 a) { return Vec8{simd::ToFloat(a.lo), simd::ToFloat(a.hi)}; }
inline Int8 Clamp(Int8 a, int32_t lo, int32_t hi) { return Int8{simd::Clamp(a.lo, lo, hi), simd::Clamp(a.hi, lo, hi)}; }
inline Int8 Add(Int8 a, int32_t b) { return Int8{simd::Add(a.lo, b), simd::Add(a.hi, b)}; }
inline Int8 Add(Int8 a, Int8 b) { return Int8{simd::Add(a.lo, b.lo), simd::Add(a.hi, b.hi)}; }
inline Int8 Sub(Int8 a, Int8 b) { return Int8{simd::Sub(a.lo, b.lo), simd::Sub(a.hi, b.hi)}; }
// Lane i holds i.
inline Int8 IotaInt() { return Int8{IntLanes(0, 1, 2, 3), IntLanes(4, 5, 6, 7)}; }
inline Int8 BroadcastFirstLane(Int8 a)
{
    const Int4 first = simd::BroadcastFirstLane(a.lo);
    return Int8{first, first};
}
inline int32_t FirstLane(Int8 a) { return simd::FirstLane(a.lo); }
template <int kBits>
inline Int8 ShiftLeft(Int8 a) { return Int8{simd::ShiftLeft<kBits>(a.lo), simd::ShiftLeft<kBits>(a.hi)}; }
inline Mask8 Equal(Int8 a, Int8 b) { return Mask8{simd::Equal(a.lo, b.lo), simd::Equal(a.hi, b.hi)}; }
inline void Store(int32_t *p, Int8 a)
{
    simd::Store(p, a.lo);
    simd::Store(p + 4, a.hi);
}

// A running test that lanes lie below kMagnitudeLimit in magnitude: none is
// NaN, infinite or huge.
constexpr float kMagnitudeLimit = 0x1p101f;
#if MV_SIMD_NEON
// It keeps the largest of the lanes' bits shifted left by one, which drops
// the sign: as unsigned integers those order the magnitudes, NaN above
// infinity above every number, and a magnitude lies below kMagnitudeLimit
// (bits 0x72000000) exactly when they lie below 0xE4000000. One shift and
// one maximum a vector, and neither overwrites its operand.
struct MagnitudeCheck {
    uint32x4_t largest;
};
inline MagnitudeCheck StartMagnitudeCheck() { return MagnitudeCheck{vdupq_n_u32(0)}; }
inline void Note(MagnitudeCheck &check, Vec8 v)
{
    const uint32x4_t lo = vshlq_n_u32(vreinterpretq_u32_f32(v.lo.raw), 1);
    const uint32x4_t hi = vshlq_n_u32(vreinterpretq_u32_f32(v.hi.raw), 1);
    check.largest = vmaxq_u32(check.largest, vmaxq_u32(lo, hi));
}
inline bool AllBelowMagnitudeLimit(const MagnitudeCheck &check) { return vmaxvq_u32(check.largest) < 0xE4000000u; }
#else
// It keeps the largest 16-bit halves of the lanes' magnitude bits (SSE2 has
// no larger maximum of integers). kMagnitudeLimit's bits, 0x72000000, have a
// zero lower half, so a magnitude lies below them exactly when its upper half
// lies below 0x7200; the lower halves are held against 0x7FFF, above which
// none lies.
struct MagnitudeCheck {
    Int8 largest;
};
inline MagnitudeCheck StartMagnitudeCheck() { return MagnitudeCheck{Int8{IntLanes(0, 0, 0, 0), IntLanes(0, 0, 0, 0)}}; }
inline void Note(MagnitudeCheck &check, Vec8 v)
{
    check.largest =
        Int8{MaxHalves(check.largest.lo, MagnitudeBits(v.lo)), MaxHalves(check.largest.hi, MagnitudeBits(v.hi))};
}
inline bool AllBelowMagnitudeLimit(const MagnitudeCheck &check)
{
    const int32_t limits = 0x71FF7FFF;
    return !AnyHalfAbove(MaxHalves(check.largest.lo, check.largest.hi), IntLanes(limits, limits, limits, limits));
}
#endif

#if MV_SIMD_NEON
// [w7, v0, v1, .. v6]: ShiftUpLanes with the lane moved in taken from lane 7
// of the vector w, without moving it to a register of its own first.
inline Vec8 ShiftUpLanesFrom(Vec8 v, Vec8 w) { return Vec8{ShiftUpFrom(v.lo, w.hi), ShiftUpFrom(v.hi, v.lo)}; }
#endif

inline Vec8 WithLastLane(Vec8 v, float x) { return Vec8{v.lo, simd::WithLastLane(v.hi, x)}; }
// [x, v0, v1, .. v6]: every lane moved up by one, x into lane 0.
inline Vec8 ShiftUpLanes(Vec8 v, float x) { return Vec8{ShiftUpFrom(v.lo, simd::Set1(x)), ShiftUpFrom(v.hi, v.lo)}; }

// The 8 x 8 block whose row j starts at p + j x stride, turned: lane i of
// m[j] holds element j of row i. Four 4 x 4 turns: the left quarters give
// the first four columns.
inline __attribute__((always_inline)) void LoadTransposed8x8(const float *p, ptrdiff_t stride, Vec8 (&m)[8])
{
    Vec4 a[4];
    Vec4 b[4];
    Vec4 c[4];
    Vec4 d[4];
#pragma GCC unroll 4
    for (int j = 0; j < 4; ++j) {
        a[j] = simd::Load(p + j * stride);
        b[j] = simd::Load(p + j * stride + 4);
        c[j] = simd::Load(p + (j + 4) * stride);
        d[j] = simd::Load(p + (j + 4) * stride + 4);
    }
    Transpose4(a[0], a[1], a[2], a[3]);
    Transpose4(b[0], b[1], b[2], b[3]);
    Transpose4(c[0], c[1], c[2], c[3]);
    Transpose4(d[0], d[1], d[2], d[3]);
#pragma GCC unroll 4
    for (int j = 0; j < 4; ++j) {
        m[j] = Vec8{a[j], c[j]};
        m[j + 4] = Vec8{b[j], d[j]};
    }
}

// The red, green and blue bytes of eight pixels (p[0 .. 23]) as floats.
inline void LoadRgb8(const uint8_t *p, Vec8 &red, Vec8 &green, Vec8 &blue)
{
#if MV_SIMD_NEON
    Vec4 r[2];
    Vec4 g[2];
    Vec4 b[2];
    simd::LoadRgb8(p, r, g, b);
    red = Vec8{r[0], r[1]};
    green = Vec8{g[0], g[1]};
    blue = Vec8{b[0], b[1]};
#else
    LoadRgb4(p, red.lo, green.lo, blue.lo);
    LoadRgb4(p + 12, red.hi, green.hi, blue.hi);
#endif
}

#if MV_SIMD_NEON
// The red, green and blue bytes of sixteen pixels (p[0 .. 47]) as floats,
// pixels 0 .. 7 in the first vectors, 8 .. 15 in the second.
inline void LoadRgb16(const uint8_t *p, Vec8 (&red)[2], Vec8 (&green)[2], Vec8 (&blue)[2])
{
    Vec4 r[4];
    Vec4 g[4];
    Vec4 b[4];
    simd::LoadRgb16(p, r, g, b);
    red[0] = Vec8{r[0], r[1]};
    red[1] = Vec8{r[2], r[3]};
    green[0] = Vec8{g[0], g[1]};
    green[1] = Vec8{g[2], g[3]};
    blue[0] = Vec8{b[0], b[1]};
    blue[1] = Vec8{b[2], b[3]};
}
#endif

// first = base[index[i]] and second = base[index[i] + 1] in lane i.
inline void LoadPairs(const float *base, const int32_t (&index)[8], Vec8 &first, Vec8 &second)
{
    simd::LoadPairs(base, index[0], index[1], index[2], index[3], first.lo, second.lo);
    simd::LoadPairs(base, index[4], index[5], index[6], index[7], first.hi, second.hi);
}

} // namespace paired
} // namespace simd
} // namespace MotionVector

#endif
