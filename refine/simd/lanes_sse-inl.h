// SSE2 backend of lanes.h. Included only through lanes.h.
#ifndef MV_REFINE_SIMD_LANES_SSE_INL_H
#define MV_REFINE_SIMD_LANES_SSE_INL_H

#include <emmintrin.h>

#include <cstdint>

namespace MotionVector {
namespace simd {

struct Int4 {
    __m128i raw;
};

struct Mask4 {
    __m128 raw;
};

inline Vec4 FromLanes(float l0, float l1, float l2, float l3) { return Vec4{_mm_setr_ps(l0, l1, l2, l3)}; }

// Rows r0 .. r3 of a 4 x 4 block become its columns: afterwards lane i of rj
// holds what lane j of ri held.
inline void Transpose4(Vec4 &r0, Vec4 &r1, Vec4 &r2, Vec4 &r3)
{
    _MM_TRANSPOSE4_PS(r0.raw, r1.raw, r2.raw, r3.raw);
}

// Ordered comparisons: false in a lane where either operand is NaN.
inline Mask4 GreaterEqual(Vec4 a, Vec4 b) { return Mask4{_mm_cmpge_ps(a.raw, b.raw)}; }
inline Mask4 LessEqual(Vec4 a, Vec4 b) { return Mask4{_mm_cmple_ps(a.raw, b.raw)}; }
inline Mask4 Less(Vec4 a, Vec4 b) { return Mask4{_mm_cmplt_ps(a.raw, b.raw)}; }
inline Mask4 Greater(Vec4 a, Vec4 b) { return Mask4{_mm_cmpgt_ps(a.raw, b.raw)}; }
inline Mask4 And(Mask4 a, Mask4 b) { return Mask4{_mm_and_ps(a.raw, b.raw)}; }
inline Mask4 Or(Mask4 a, Mask4 b) { return Mask4{_mm_or_ps(a.raw, b.raw)}; }
inline bool AllTrue(Mask4 m) { return _mm_movemask_ps(m.raw) == 0xF; }
inline bool AnyTrue(Mask4 m) { return _mm_movemask_ps(m.raw) != 0; }
// a or not b.
inline Mask4 OrNot(Mask4 a, Mask4 b)
{
    return Mask4{_mm_or_ps(a.raw, _mm_xor_ps(b.raw, _mm_castsi128_ps(_mm_set1_epi32(-1))))};
}
inline Vec4 Select(Mask4 m, Vec4 ifTrue, Vec4 ifFalse)
{
    return Vec4{_mm_or_ps(_mm_and_ps(m.raw, ifTrue.raw), _mm_andnot_ps(m.raw, ifFalse.raw))};
}
// v where m is set, +0 elsewhere.
inline Vec4 IfThenElseZero(Mask4 m, Vec4 v) { return Vec4{_mm_and_ps(m.raw, v.raw)}; }
// |a| <= limit, limit >= 0: false where a is NaN.
inline Mask4 MagnitudeAtMost(Vec4 a, Vec4 limit)
{
    return Mask4{_mm_cmple_ps(_mm_andnot_ps(_mm_set1_ps(-0.0f), a.raw), limit.raw)};
}

// CVTTPS2DQ converts the lanes inside the int range; the others are set
// apart first (the compiler may treat a conversion outside the range as
// undefined when it folds one) and receive FCVTZS's results: the nearest
// limit beyond the range, 0 for NaN.
inline Int4 TruncToInt32Saturated(Vec4 a)
{
    const __m128 limit = _mm_set1_ps(2147483648.0f);
    const __m128 above = _mm_cmpge_ps(a.raw, limit);
    const __m128 below = _mm_cmplt_ps(a.raw, _mm_set1_ps(-2147483648.0f));
    // Ordered comparisons: NaN lanes are in none of the three.
    const __m128 inside = _mm_and_ps(_mm_cmplt_ps(a.raw, limit), _mm_cmpge_ps(a.raw, _mm_set1_ps(-2147483648.0f)));
    const __m128i truncated = _mm_cvttps_epi32(_mm_and_ps(inside, a.raw));
    const __m128i saturated = _mm_or_si128(_mm_and_si128(_mm_castps_si128(above), _mm_set1_epi32(0x7FFFFFFF)),
                                           _mm_and_si128(_mm_castps_si128(below), _mm_set1_epi32(INT32_MIN)));
    return Int4{_mm_or_si128(_mm_and_si128(_mm_castps_si128(inside), truncated), saturated)};
}
// Truncation toward zero of lanes known to lie inside the int range.
inline Int4 TruncToInt32(Vec4 a) { return Int4{_mm_cvttps_epi32(a.raw)}; }
// Rounded to nearest (the default rounding mode), as a scalar conversion.
inline Vec4 ToFloat(Int4 a) { return Vec4{_mm_cvtepi32_ps(a.raw)}; }
// SSE2 has no 32-bit min and max: compare and blend.
inline Int4 Clamp(Int4 a, int32_t lo, int32_t hi)
{
    const __m128i low = _mm_set1_epi32(lo);
    const __m128i high = _mm_set1_epi32(hi);
    const __m128i belowLow = _mm_cmplt_epi32(a.raw, low);
    __m128i v = _mm_or_si128(_mm_and_si128(belowLow, low), _mm_andnot_si128(belowLow, a.raw));
    const __m128i aboveHigh = _mm_cmpgt_epi32(v, high);
    v = _mm_or_si128(_mm_and_si128(aboveHigh, high), _mm_andnot_si128(aboveHigh, v));
    return Int4{v};
}
inline Int4 Add(Int4 a, int32_t b) { return Int4{_mm_add_epi32(a.raw, _mm_set1_epi32(b))}; }

// The three bytes of each of four pixels (p[0 .. 11], red, green, blue in
// turn) as floats. SSE2 has no byte shuffle: the bytes are gathered one by one.
inline void LoadRgb4(const uint8_t *p, Vec4 &red, Vec4 &green, Vec4 &blue)
{
    red = Vec4{_mm_cvtepi32_ps(_mm_setr_epi32(p[0], p[3], p[6], p[9]))};
    green = Vec4{_mm_cvtepi32_ps(_mm_setr_epi32(p[1], p[4], p[7], p[10]))};
    blue = Vec4{_mm_cvtepi32_ps(_mm_setr_epi32(p[2], p[5], p[8], p[11]))};
}

// first = base[i0 .. i3], second = base[i0 + 1 .. i3 + 1]: the two samples of
// each lane come from one 64-bit load.
inline void LoadPairs(const float *base, int32_t i0, int32_t i1, int32_t i2, int32_t i3, Vec4 &first, Vec4 &second)
{
    const auto pair = [base](int32_t i) { return _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64 *>(base + i)); };
    const __m128 lanes01 = _mm_movelh_ps(pair(i0), pair(i1));
    const __m128 lanes23 = _mm_movelh_ps(pair(i2), pair(i3));
    first = Vec4{_mm_shuffle_ps(lanes01, lanes23, _MM_SHUFFLE(2, 0, 2, 0))};
    second = Vec4{_mm_shuffle_ps(lanes01, lanes23, _MM_SHUFFLE(3, 1, 3, 1))};
}
inline Int4 Add(Int4 a, Int4 b) { return Int4{_mm_add_epi32(a.raw, b.raw)}; }
inline Int4 Sub(Int4 a, Int4 b) { return Int4{_mm_sub_epi32(a.raw, b.raw)}; }
inline Int4 IntLanes(int32_t l0, int32_t l1, int32_t l2, int32_t l3) { return Int4{_mm_setr_epi32(l0, l1, l2, l3)}; }
inline Int4 BroadcastFirstLane(Int4 a) { return Int4{_mm_shuffle_epi32(a.raw, 0)}; }
inline int32_t FirstLane(Int4 a) { return _mm_cvtsi128_si32(a.raw); }
template <int kBits>
inline Int4 ShiftLeft(Int4 a) { return Int4{_mm_slli_epi32(a.raw, kBits)}; }
inline Mask4 Equal(Int4 a, Int4 b) { return Mask4{_mm_castsi128_ps(_mm_cmpeq_epi32(a.raw, b.raw))}; }

// [before3, v0, v1, v2]: the lanes moved up by one, lane 3 of `before` in.
inline Vec4 ShiftUpFrom(Vec4 v, Vec4 before)
{
    const __m128 joint = _mm_shuffle_ps(before.raw, v.raw, _MM_SHUFFLE(0, 0, 3, 3));  // [b3, b3, v0, v0]
    return Vec4{_mm_shuffle_ps(joint, v.raw, _MM_SHUFFLE(2, 1, 2, 0))};
}
// The vector with lane 3 replaced by x.
inline Vec4 WithLastLane(Vec4 v, float x)
{
    // [v2, x, v3, x], then v0, v1 from v and lanes 0, 1 of that.
    const __m128 high = _mm_unpackhi_ps(v.raw, _mm_set1_ps(x));
    return Vec4{_mm_shuffle_ps(v.raw, high, _MM_SHUFFLE(1, 0, 1, 0))};
}
inline void Store(int32_t *p, Int4 a) { _mm_storeu_si128(reinterpret_cast<__m128i *>(p), a.raw); }

// The bits of |a| as integers: in their order NaN lies above infinity, which
// lies above every number.
inline Int4 MagnitudeBits(Vec4 a)
{
    return Int4{_mm_and_si128(_mm_castps_si128(a.raw), _mm_set1_epi32(0x7FFFFFFF))};
}
// The larger of a and b in every 16-bit half of a lane, as signed integers.
inline Int4 MaxHalves(Int4 a, Int4 b) { return Int4{_mm_max_epi16(a.raw, b.raw)}; }
// Whether some 16-bit half of a lane of a lies above that half of limit.
inline bool AnyHalfAbove(Int4 a, Int4 limit) { return _mm_movemask_epi8(_mm_cmpgt_epi16(a.raw, limit.raw)) != 0; }

} // namespace simd
} // namespace MotionVector

#endif
