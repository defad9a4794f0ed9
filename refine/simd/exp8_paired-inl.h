// expf of eight lanes on the paired target, bit for bit the C library's
// (MvExpf): e^x in double precision, two lanes per vector (SSE2 __m128d,
// NEON float64x2_t), rounded to float, and the C library for the lanes where
// that could differ (see exp8_constants.h for the method and the argument).
// The double-precision operations, and so the doubles, are those of
// exp8_avx2-inl.h; nothing is fused.
//
// Included only by the paired kernel translation unit (baseline flags), after
// simd/mv_expf.h, simd/exp8_constants.h and vec8_paired-inl.h.
#ifndef MV_REFINE_SIMD_EXP8_PAIRED_INL_H
#define MV_REFINE_SIMD_EXP8_PAIRED_INL_H

#include "refine/simd/mv_expf.h"
#include "refine/simd/exp8_constants.h"
#include "refine/simd/simd_config.h"
#include "refine/simd/vec8_paired-inl.h"

namespace MotionVector {
namespace simd {
namespace paired {

namespace exp8_detail {

// Two doubles, and the few operations on them the exponential needs.
#if MV_SIMD_NEON

struct Pair {
    float64x2_t raw;
};

inline Pair Broadcast(double c) { return Pair{vdupq_n_f64(c)}; }
inline Pair Add(Pair a, Pair b) { return Pair{vaddq_f64(a.raw, b.raw)}; }
inline Pair Sub(Pair a, Pair b) { return Pair{vsubq_f64(a.raw, b.raw)}; }
inline Pair Mul(Pair a, Pair b) { return Pair{vmulq_f64(a.raw, b.raw)}; }
// Lanes 0, 1 and lanes 2, 3 of v; and back: a's lanes, then b's, to float.
inline Pair LowLanes(Vec4 v) { return Pair{vcvt_f64_f32(vget_low_f32(v.raw))}; }
inline Pair HighLanes(Vec4 v) { return Pair{vcvt_high_f64_f32(v.raw)}; }
inline Vec4 ToFloats(Pair a, Pair b) { return Vec4{vcvt_high_f32_f64(vcvt_f32_f64(a.raw), b.raw)}; }

// The rounding shift of exp8_constants.h with the double exponent's bias
// times 256 added: z + kBiasedShift rounds z to the same integer k, and the
// sum's low bits hold k + 1023 x 256, whose low byte is k's and whose bits
// 8 .. 19 are the exponent field of 2^(k >> 8). The sum and k are exact
// integers below 2^53, so k and every double after it are those of the
// other targets.
constexpr double kBiasedShift = exp8::kRoundingShift + 1023.0 * 256.0;
constexpr double kTargetRoundingShift = kBiasedShift;

// 2^(k/256) for the k that kBiasedShift put into the low bits of `shifted`:
// the table's entry for k & 255, its exponent field replaced by that of
// 2^(k >> 8) (its own is that of 1) by one shift and one insert (SLI).
inline __attribute__((always_inline)) Pair TwoToSteps(Pair shifted)
{
    using namespace exp8;
    const uint64x2_t bits = vreinterpretq_u64_f64(shifted.raw);
    static_assert(kStepMask == 0xFF, "the step is the lane's low byte");
    // UMOV of the lane's low byte: the index without a mask of its own.
    const uint8x16_t bytes = vreinterpretq_u8_u64(bits);
    const float64x1_t entry0 = vld1_f64(kExp2Steps + vgetq_lane_u8(bytes, 0));
    const float64x1_t entry1 = vld1_f64(kExp2Steps + vgetq_lane_u8(bytes, 8));
    const uint64x2_t entries = vreinterpretq_u64_f64(vcombine_f64(entry0, entry1));
    return Pair{vreinterpretq_f64_u64(vsliq_n_u64(entries, vshrq_n_u64(bits, kStepBits), 52))};
}

// Lane i set where double i of a0, a1, b0, b1 lies within 1/256 float ULP
// of a midpoint: the test of exp8_constants.h on the doubles' low words.
inline __attribute__((always_inline)) Mask4 NearMidpoint(Pair a, Pair b)
{
    using namespace exp8;
    const uint32x4_t low = vuzp1q_u32(vreinterpretq_u32_f64(a.raw), vreinterpretq_u32_f64(b.raw));
    const uint32x4_t biased = vaddq_u32(low, vdupq_n_u32(kMidpointBias));
    return Mask4{vceqq_u32(vandq_u32(biased, vdupq_n_u32(kMidpointField)), vdupq_n_u32(kMidpointNear))};
}
// Bit i set where lane i of m is set.
inline unsigned LaneBits(Mask4 m)
{
    const uint32x4_t weights = {1, 2, 4, 8};
    return vaddvq_u32(vandq_u32(m.raw, weights));
}

#else  // SSE2: the same operations as the NEON forms above

struct Pair {
    __m128d raw;
};

inline Pair Broadcast(double c) { return Pair{_mm_set1_pd(c)}; }
inline Pair Add(Pair a, Pair b) { return Pair{_mm_add_pd(a.raw, b.raw)}; }
inline Pair Sub(Pair a, Pair b) { return Pair{_mm_sub_pd(a.raw, b.raw)}; }
inline Pair Mul(Pair a, Pair b) { return Pair{_mm_mul_pd(a.raw, b.raw)}; }
inline Pair LowLanes(Vec4 v) { return Pair{_mm_cvtps_pd(v.raw)}; }
inline Pair HighLanes(Vec4 v) { return Pair{_mm_cvtps_pd(_mm_movehl_ps(v.raw, v.raw))}; }
inline Vec4 ToFloats(Pair a, Pair b) { return Vec4{_mm_movelh_ps(_mm_cvtpd_ps(a.raw), _mm_cvtpd_ps(b.raw))}; }

constexpr double kTargetRoundingShift = exp8::kRoundingShift;

inline __attribute__((always_inline)) Pair TwoToSteps(Pair shifted)
{
    using namespace exp8;
    const __m128i bits = _mm_castpd_si128(shifted.raw);
    const double *entry0 = kExp2Steps + (_mm_cvtsi128_si32(bits) & kStepMask);
    const double *entry1 = kExp2Steps + (_mm_extract_epi16(bits, 4) & kStepMask);
    const __m128i fraction = _mm_castpd_si128(_mm_loadh_pd(_mm_load_sd(entry0), entry1));
    const __m128i exponent =
        _mm_and_si128(_mm_slli_epi64(bits, kExponentShift), _mm_set1_epi64x(static_cast<long long>(kExponentField)));
    return Pair{_mm_castsi128_pd(_mm_add_epi64(fraction, exponent))};
}

inline __attribute__((always_inline)) Mask4 NearMidpoint(Pair a, Pair b)
{
    using namespace exp8;
    const __m128i low =
        _mm_castps_si128(_mm_shuffle_ps(_mm_castpd_ps(a.raw), _mm_castpd_ps(b.raw), _MM_SHUFFLE(2, 0, 2, 0)));
    const __m128i biased = _mm_add_epi32(low, _mm_set1_epi32(static_cast<int>(kMidpointBias)));
    const __m128i field = _mm_and_si128(biased, _mm_set1_epi32(static_cast<int>(kMidpointField)));
    return Mask4{_mm_castsi128_ps(_mm_cmpeq_epi32(field, _mm_set1_epi32(static_cast<int>(kMidpointNear))))};
}
inline unsigned LaneBits(Mask4 m) { return static_cast<unsigned>(_mm_movemask_ps(m.raw)); }

#endif

// e^x in double for two lanes with x in [kFastMin, kFastMax].
inline __attribute__((always_inline)) Pair ExpDouble(Pair x)
{
    using namespace exp8;
    const Pair shifted = Add(Mul(x, Broadcast(kStepsPerUnit)), Broadcast(kTargetRoundingShift));
    const Pair k = Sub(shifted, Broadcast(kTargetRoundingShift));
    const Pair r = Sub(x, Mul(k, Broadcast(kStep)));
    const Pair r2 = Mul(r, r);
    const Pair upper = Add(Broadcast(0.5), Mul(r, Broadcast(kInvFactorial3)));
    const Pair p = Add(Add(Broadcast(1.0), r), Mul(r2, upper));
    return Mul(TwoToSteps(shifted), p);
}

// Four lanes of e^x rounded to float; *near set in the lanes whose double
// lies within 1/256 float ULP of a midpoint.
inline __attribute__((always_inline)) Vec4 ExpOfFour(Vec4 x, Mask4 *near)
{
    const Pair low = ExpDouble(LowLanes(x));
    const Pair high = ExpDouble(HighLanes(x));
    *near = NearMidpoint(low, high);
    return ToFloats(low, high);
}

} // namespace exp8_detail

// e^x rounded to float in every lane; bit i of *libraryLanes is set where
// lane i is not provably the C library's result and must come from it. The
// lanes are turned into bits only for the few vectors that have such a lane.
inline __attribute__((always_inline)) Vec8 ExpOfLanesFast(Vec8 x, unsigned *libraryLanes)
{
    using namespace exp8_detail;
    Mask4 nearLow;
    Mask4 nearHigh;
    const Vec8 fast{ExpOfFour(x.lo, &nearLow), ExpOfFour(x.hi, &nearHigh)};
    const Mask8 inRange = And(GreaterEqual(x, Set1(exp8::kFastMin)), LessEqual(x, Set1(exp8::kFastMax)));
    const Mask4 libraryLow = OrNot(nearLow, inRange.lo);
    const Mask4 libraryHigh = OrNot(nearHigh, inRange.hi);
    *libraryLanes = __builtin_expect(AnyTrue(Or(libraryLow, libraryHigh)), 0)
                        ? LaneBits(libraryLow) | (LaneBits(libraryHigh) << 4)
                        : 0u;
    return fast;
}

#include "refine/simd/exp8_exact-inl.h"

} // namespace paired
} // namespace simd
} // namespace MotionVector

#endif
