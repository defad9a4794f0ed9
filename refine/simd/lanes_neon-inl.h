// NEON backend of lanes.h. Included only through lanes.h.
#ifndef MV_REFINE_SIMD_LANES_NEON_INL_H
#define MV_REFINE_SIMD_LANES_NEON_INL_H

#include <arm_neon.h>

#include <cstddef>
#include <cstdint>

namespace MotionVector {
namespace simd {

struct Int4 {
    int32x4_t raw;
};

struct Mask4 {
    uint32x4_t raw;
};

inline Vec4 FromLanes(float l0, float l1, float l2, float l3) { return Vec4{float32x4_t{l0, l1, l2, l3}}; }

// Rows r0 .. r3 of a 4 x 4 block become its columns: afterwards lane i of rj
// holds what lane j of ri held.
inline void Transpose4(Vec4 &r0, Vec4 &r1, Vec4 &r2, Vec4 &r3)
{
    const float32x4x2_t t01 = vtrnq_f32(r0.raw, r1.raw);
    const float32x4x2_t t23 = vtrnq_f32(r2.raw, r3.raw);
    r0.raw = vcombine_f32(vget_low_f32(t01.val[0]), vget_low_f32(t23.val[0]));
    r1.raw = vcombine_f32(vget_low_f32(t01.val[1]), vget_low_f32(t23.val[1]));
    r2.raw = vcombine_f32(vget_high_f32(t01.val[0]), vget_high_f32(t23.val[0]));
    r3.raw = vcombine_f32(vget_high_f32(t01.val[1]), vget_high_f32(t23.val[1]));
}

// Ordered comparisons: false in a lane where either operand is NaN.
inline Mask4 GreaterEqual(Vec4 a, Vec4 b) { return Mask4{vcgeq_f32(a.raw, b.raw)}; }
inline Mask4 LessEqual(Vec4 a, Vec4 b) { return Mask4{vcleq_f32(a.raw, b.raw)}; }
inline Mask4 Less(Vec4 a, Vec4 b) { return Mask4{vcltq_f32(a.raw, b.raw)}; }
inline Mask4 Greater(Vec4 a, Vec4 b) { return Mask4{vcgtq_f32(a.raw, b.raw)}; }
inline Mask4 And(Mask4 a, Mask4 b) { return Mask4{vandq_u32(a.raw, b.raw)}; }
inline Mask4 Or(Mask4 a, Mask4 b) { return Mask4{vorrq_u32(a.raw, b.raw)}; }
inline bool AllTrue(Mask4 m) { return vminvq_u32(m.raw) != 0; }
inline bool AnyTrue(Mask4 m) { return vmaxvq_u32(m.raw) != 0; }
// a or not b.
inline Mask4 OrNot(Mask4 a, Mask4 b) { return Mask4{vornq_u32(a.raw, b.raw)}; }
inline Vec4 Select(Mask4 m, Vec4 ifTrue, Vec4 ifFalse) { return Vec4{vbslq_f32(m.raw, ifTrue.raw, ifFalse.raw)}; }
// v where m is set, +0 elsewhere.
inline Vec4 IfThenElseZero(Mask4 m, Vec4 v)
{
    return Vec4{vreinterpretq_f32_u32(vandq_u32(m.raw, vreinterpretq_u32_f32(v.raw)))};
}
// |a| <= limit, limit >= 0: false where a is NaN (FACGE). Written out: GCC
// makes the intrinsic an FABS and an FCMGE.
inline Mask4 MagnitudeAtMost(Vec4 a, Vec4 limit)
{
    uint32x4_t within;
    asm("facge %0.4s, %1.4s, %2.4s" : "=w"(within) : "w"(limit.raw), "w"(a.raw));
    return Mask4{within};
}

// FCVTZS: truncation toward zero, saturating, NaN to 0.
inline Int4 TruncToInt32Saturated(Vec4 a) { return Int4{vcvtq_s32_f32(a.raw)}; }
// Truncation toward zero of lanes known to lie inside the int range.
inline Int4 TruncToInt32(Vec4 a) { return Int4{vcvtq_s32_f32(a.raw)}; }
// Rounded to nearest, as a scalar int-to-float conversion.
inline Vec4 ToFloat(Int4 a) { return Vec4{vcvtq_f32_s32(a.raw)}; }
inline Int4 Clamp(Int4 a, int32_t lo, int32_t hi)
{
    return Int4{vminq_s32(vmaxq_s32(a.raw, vdupq_n_s32(lo)), vdupq_n_s32(hi))};
}
inline Int4 Add(Int4 a, int32_t b) { return Int4{vaddq_s32(a.raw, vdupq_n_s32(b))}; }

// The three bytes of each of eight pixels (p[0 .. 23], red, green, blue in
// turn) as floats, four pixels to a vector: one deinterleaving load.
inline void LoadRgb8(const uint8_t *p, Vec4 (&red)[2], Vec4 (&green)[2], Vec4 (&blue)[2])
{
    const uint8x8x3_t bytes = vld3_u8(p);
    // Each channel on its own, no array of them: the compiler would keep the
    // array in memory where it does not unroll its loop.
    const auto toFloats = [](uint8x8_t channel, Vec4(&out)[2]) {
        const uint16x8_t wide = vmovl_u8(channel);
        out[0] = Vec4{vcvtq_f32_u32(vmovl_u16(vget_low_u16(wide)))};
        out[1] = Vec4{vcvtq_f32_u32(vmovl_high_u16(wide))};
    };
    toFloats(bytes.val[0], red);
    toFloats(bytes.val[1], green);
    toFloats(bytes.val[2], blue);
}

// The same for sixteen pixels (p[0 .. 47]), with one deinterleaving load;
// each four bytes become 32-bit lanes with one table lookup (TBL puts zeros
// where its index lies outside the table), where widening takes one and a
// half instructions.
inline void LoadRgb16(const uint8_t *p, Vec4 (&red)[4], Vec4 (&green)[4], Vec4 (&blue)[4])
{
    const uint8x16x3_t bytes = vld3q_u8(p);
    constexpr uint8_t kNone = 0xFF;
    const uint8x16_t lanes0 = {0, kNone, kNone, kNone, 1, kNone, kNone, kNone, 2, kNone, kNone, kNone, 3, kNone, kNone, kNone};
    const uint8x16_t lanes1 = {4, kNone, kNone, kNone, 5, kNone, kNone, kNone, 6, kNone, kNone, kNone, 7, kNone, kNone, kNone};
    const uint8x16_t lanes2 = {8, kNone, kNone, kNone, 9, kNone, kNone, kNone, 10, kNone, kNone, kNone, 11, kNone, kNone, kNone};
    const uint8x16_t lanes3 = {12, kNone, kNone, kNone, 13, kNone, kNone, kNone, 14, kNone, kNone, kNone, 15, kNone, kNone, kNone};
    const auto toFloats = [=](uint8x16_t channel, Vec4(&out)[4]) {
        const auto lanesOf = [channel](uint8x16_t index) {
            return Vec4{vcvtq_f32_u32(vreinterpretq_u32_u8(vqtbl1q_u8(channel, index)))};
        };
        out[0] = lanesOf(lanes0);
        out[1] = lanesOf(lanes1);
        out[2] = lanesOf(lanes2);
        out[3] = lanesOf(lanes3);
    };
    toFloats(bytes.val[0], red);
    toFloats(bytes.val[1], green);
    toFloats(bytes.val[2], blue);
}

// first = base[i0 .. i3], second = base[i0 + 1 .. i3 + 1]: the two samples of
// each lane come from one 64-bit load.
inline void LoadPairs(const float *base, int32_t i0, int32_t i1, int32_t i2, int32_t i3, Vec4 &first, Vec4 &second)
{
    typedef float Float2Access __attribute__((vector_size(8), aligned(4)));
    const auto pair = [base](int32_t i) -> float32x2_t { return *reinterpret_cast<const Float2Access *>(base + i); };
    const float32x4_t lanes01 = vcombine_f32(pair(i0), pair(i1));
    const float32x4_t lanes23 = vcombine_f32(pair(i2), pair(i3));
    const float32x4x2_t split = vuzpq_f32(lanes01, lanes23);
    first = Vec4{split.val[0]};
    second = Vec4{split.val[1]};
}
inline Int4 Add(Int4 a, Int4 b) { return Int4{vaddq_s32(a.raw, b.raw)}; }
inline Int4 Sub(Int4 a, Int4 b) { return Int4{vsubq_s32(a.raw, b.raw)}; }
inline Int4 IntLanes(int32_t l0, int32_t l1, int32_t l2, int32_t l3) { return Int4{int32x4_t{l0, l1, l2, l3}}; }
inline Int4 BroadcastFirstLane(Int4 a) { return Int4{vdupq_laneq_s32(a.raw, 0)}; }
inline int32_t FirstLane(Int4 a) { return vgetq_lane_s32(a.raw, 0); }
template <int kBits>
inline Int4 ShiftLeft(Int4 a) { return Int4{vshlq_n_s32(a.raw, kBits)}; }
inline Mask4 Equal(Int4 a, Int4 b) { return Mask4{vceqq_s32(a.raw, b.raw)}; }

// The vector with lane 3 replaced by x.
inline Vec4 WithLastLane(Vec4 v, float x) { return Vec4{vsetq_lane_f32(x, v.raw, 3)}; }
// [before3, v0, v1, v2]: the lanes moved up by one, lane 3 of `before` in.
inline Vec4 ShiftUpFrom(Vec4 v, Vec4 before) { return Vec4{vextq_f32(before.raw, v.raw, 3)}; }
// [v1, v2, v3, after0]: the lanes moved down by one, lane 0 of `after` in.
inline Vec4 ShiftDownFrom(Vec4 v, Vec4 after) { return Vec4{vextq_f32(v.raw, after.raw, 1)}; }
// p[kOffset .. kOffset + 7] into lo and hi with one LDP. GCC pairs two
// neighbouring loads only where its schedule leaves them side by side, which
// in a long loop it mostly does not. The memory operand tells GCC what the
// instruction reads: from p on, so that its address is p itself.
template <int kOffset>
inline void LoadPairAt(const float *p, Vec4 &lo, Vec4 &hi)
{
    static_assert(kOffset >= 0 && kOffset % 4 == 0 && kOffset * 4 <= 1008, "LDP's offsets for two q registers");
    asm("ldp %q0, %q1, [%2, %3]"
        : "=w"(lo.raw), "=w"(hi.raw)
        : "r"(p), "i"(kOffset * 4), "m"(*reinterpret_cast<const float(*)[kOffset + 8]>(p)));
}
// The same at a negative offset too, from a p inside the kRegion floats
// from region on, which are what the instruction is said to read: a memory
// operand at p + kOffset would cost an address of its own.
template <int kOffset, size_t kRegion>
inline void LoadPairAtWithin(const float *p, const float *region, Vec4 &lo, Vec4 &hi)
{
    static_assert(kOffset % 4 == 0 && kOffset * 4 >= -1024 && kOffset * 4 <= 1008, "LDP's offsets for two q registers");
    asm("ldp %q0, %q1, [%2, %3]"
        : "=w"(lo.raw), "=w"(hi.raw)
        : "r"(p), "i"(kOffset * 4), "m"(*reinterpret_cast<const float(*)[kRegion]>(region)));
}
// p[0 .. 7] into lo and hi with one LDP that then moves p on by kStep
// floats (post-index), and the same for a store with STP. A loop that reads
// or writes its rows one pair after the other so takes one instruction for
// eight floats: GCC addresses a loop's rows as base plus index, which LDP
// and STP do not take, and so spends two loads or stores, and an add.
template <int kStep = 8>
inline void LoadPairAndStep(const float *&p, Vec4 &lo, Vec4 &hi)
{
    static_assert(kStep % 4 == 0 && kStep * 4 >= -1024 && kStep * 4 <= 1008, "LDP's steps for two q registers");
    asm("ldp %q0, %q1, [%2], %4"
        : "=w"(lo.raw), "=w"(hi.raw), "+r"(p)
        : "m"(*reinterpret_cast<const float(*)[8]>(p)), "i"(kStep * 4));
}
template <int kStep = 8>
inline void StorePairAndStep(float *&p, Vec4 lo, Vec4 hi)
{
    static_assert(kStep % 4 == 0 && kStep * 4 >= -1024 && kStep * 4 <= 1008, "STP's steps for two q registers");
    asm("stp %q2, %q3, [%0], %4"
        : "+r"(p), "=m"(*reinterpret_cast<float(*)[8]>(p))
        : "w"(lo.raw), "w"(hi.raw), "i"(kStep * 4));
}
// p[kStep .. kStep + 7] into lo and hi with one LDP that first moves p on
// by kStep floats (pre-index), and the same for a store with STP: for a walk
// whose pointer steps where it reads or writes first, so that no add of its
// own moves it. Their memory operands, p[0 .. kStep + 7], start at p, whose
// register then is their address; the store's reads as well as writes it.
template <int kStep>
inline void LoadPairPreStep(const float *&p, Vec4 &lo, Vec4 &hi)
{
    static_assert(kStep > 0 && kStep % 4 == 0 && kStep * 4 <= 1008, "LDP's pre-index steps");
    asm("ldp %q0, %q1, [%2, %4]!"
        : "=w"(lo.raw), "=w"(hi.raw), "+r"(p)
        : "m"(*reinterpret_cast<const float(*)[kStep + 8]>(p)), "i"(kStep * 4));
}
template <int kStep>
inline void StorePairPreStep(float *&p, Vec4 lo, Vec4 hi)
{
    static_assert(kStep > 0 && kStep % 4 == 0 && kStep * 4 <= 1008, "STP's pre-index steps");
    asm("stp %q2, %q3, [%0, %4]!"
        : "+r"(p), "+m"(*reinterpret_cast<float(*)[kStep + 8]>(p))
        : "w"(lo.raw), "w"(hi.raw), "i"(kStep * 4));
}
// p[0 .. 7] into lo and hi with one LDP, p left where it is: for a row read
// and then written in place by StorePairAndStep. p is the instruction's
// operand as much as that store's, so that GCC keeps it in one register for
// both; as an input only, it copies it between two registers every step.
inline void LoadPairBeforeStore(float *&p, Vec4 &lo, Vec4 &hi)
{
    asm("ldp %q0, %q1, [%2]" : "=w"(lo.raw), "=w"(hi.raw), "+r"(p) : "m"(*reinterpret_cast<const float(*)[8]>(p)));
}
// As the float stores of vec4_neon-inl.h: a store that writes 32-bit integers only.
typedef int32_t Int4Access __attribute__((vector_size(16), aligned(4)));
inline void Store(int32_t *p, Int4 a) { *reinterpret_cast<Int4Access *>(p) = a.raw; }

// Four vectors in four consecutive registers, as ST4 takes them. Make them
// once for all the lanes stored: GCC copies the vectors for every new set.
struct Vec4x4 {
    float32x4x4_t raw;
};
inline Vec4x4 LoadFour(const float *a, const float *b, const float *c, const float *d)
{
    Vec4x4 v;
    v.raw.val[0] = Load(a).raw;
    v.raw.val[1] = Load(b).raw;
    v.raw.val[2] = Load(c).raw;
    v.raw.val[3] = Load(d).raw;
    return v;
}
// p[0 .. 15] dealt out to four vectors (LD4): lane i of vector k holds
// p[4i + k].
inline Vec4x4 LoadDealtFour(const float *p)
{
    Vec4x4 v;
    v.raw = vld4q_f32(p);
    return v;
}
// The even and the odd lanes of a, then of b: [a0, a2, b0, b2] and
// [a1, a3, b1, b3] (UZP1, UZP2).
inline Vec4 EvenLanes(Vec4 a, Vec4 b) { return Vec4{vuzp1q_f32(a.raw, b.raw)}; }
inline Vec4 OddLanes(Vec4 a, Vec4 b) { return Vec4{vuzp2q_f32(a.raw, b.raw)}; }
// Lane kLane of the four vectors into p[0 .. 3] (ST4, one lane): one store
// turns a column of a 4 x 4 block into a row.
template <int kLane>
inline void StoreLaneOfFour(float *p, const Vec4x4 &v)
{
    vst4q_lane_f32(p, v.raw, kLane);
}

// Four rows of eight floats turned into eight columns of four: rj[i] into
// out[i x pitch + j] (pitch in bytes), with four LDP and eight ST4 of one
// lane. The rows' pointers step past what was read, eight floats, and out by
// eight pitches. Written out because GCC forms an address for every ST4 of
// one lane and copies the four registers for every one it stores.
inline void TurnFourRowsOfEight(const float *&r0, const float *&r1, const float *&r2, const float *&r3, float *&out,
                                ptrdiff_t pitch)
{
    asm volatile("ldp q0, q4, [%[r0]], #32\n\t"
                 "ldp q1, q5, [%[r1]], #32\n\t"
                 "ldp q2, q6, [%[r2]], #32\n\t"
                 "ldp q3, q7, [%[r3]], #32\n\t"
                 "st4 {v0.s, v1.s, v2.s, v3.s}[0], [%[out]], %[pitch]\n\t"
                 "st4 {v0.s, v1.s, v2.s, v3.s}[1], [%[out]], %[pitch]\n\t"
                 "st4 {v0.s, v1.s, v2.s, v3.s}[2], [%[out]], %[pitch]\n\t"
                 "st4 {v0.s, v1.s, v2.s, v3.s}[3], [%[out]], %[pitch]\n\t"
                 "st4 {v4.s, v5.s, v6.s, v7.s}[0], [%[out]], %[pitch]\n\t"
                 "st4 {v4.s, v5.s, v6.s, v7.s}[1], [%[out]], %[pitch]\n\t"
                 "st4 {v4.s, v5.s, v6.s, v7.s}[2], [%[out]], %[pitch]\n\t"
                 "st4 {v4.s, v5.s, v6.s, v7.s}[3], [%[out]], %[pitch]"
                 : [r0] "+r"(r0), [r1] "+r"(r1), [r2] "+r"(r2), [r3] "+r"(r3), [out] "+r"(out)
                 : [pitch] "r"(pitch)
                 : "v0", "v1", "v2", "v3", "v4", "v5", "v6", "v7", "memory");
}

// The bits of |a| as integers: in their order NaN lies above infinity, which
// lies above every number.
inline Int4 MagnitudeBits(Vec4 a)
{
    return Int4{vreinterpretq_s32_u32(vandq_u32(vreinterpretq_u32_f32(a.raw), vdupq_n_u32(0x7FFFFFFFu)))};
}
// The larger of a and b in every 16-bit half of a lane, as signed integers.
inline Int4 MaxHalves(Int4 a, Int4 b)
{
    return Int4{vreinterpretq_s32_s16(vmaxq_s16(vreinterpretq_s16_s32(a.raw), vreinterpretq_s16_s32(b.raw)))};
}
// Whether some 16-bit half of a lane of a lies above that half of limit.
inline bool AnyHalfAbove(Int4 a, Int4 limit)
{
    return vmaxvq_u16(vcgtq_s16(vreinterpretq_s16_s32(a.raw), vreinterpretq_s16_s32(limit.raw))) != 0;
}

} // namespace simd
} // namespace MotionVector

#endif
