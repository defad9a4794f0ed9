// NEON backend of vec4.h. Included only through vec4.h.
#ifndef MV_REFINE_SIMD_VEC4_NEON_INL_H
#define MV_REFINE_SIMD_VEC4_NEON_INL_H

#include <arm_neon.h>

namespace MotionVector {
namespace simd {

// Wraps one NEON register of four floats and maps each operation onto a single intrinsic, so lanes
// never mix and values pass from Load through the arithmetic to Store or GetLane.
struct Vec4 {
    float32x4_t raw;
};

// Loads and stores are plain accesses of a four-float vector type: GCC takes
// a store of the st1 intrinsic to write any memory, and so reloads every
// pointer and constant that a loop keeps in memory after each one. These
// write floats only.
typedef float Float4Access __attribute__((vector_size(16), aligned(4)));

inline Vec4 Load(const float *p) { return Vec4{*reinterpret_cast<const Float4Access *>(p)}; }
inline void Store(float *p, Vec4 v) { *reinterpret_cast<Float4Access *>(p) = v.raw; }
inline Vec4 Set1(float x) { return Vec4{vdupq_n_f32(x)}; }
inline Vec4 Zero() { return Vec4{vdupq_n_f32(0.0f)}; }
inline Vec4 Add(Vec4 a, Vec4 b) { return Vec4{vaddq_f32(a.raw, b.raw)}; }
inline Vec4 Sub(Vec4 a, Vec4 b) { return Vec4{vsubq_f32(a.raw, b.raw)}; }
inline Vec4 Mul(Vec4 a, Vec4 b) { return Vec4{vmulq_f32(a.raw, b.raw)}; }
inline Vec4 Div(Vec4 a, Vec4 b) { return Vec4{vdivq_f32(a.raw, b.raw)}; }
inline Vec4 Sqrt(Vec4 a) { return Vec4{vsqrtq_f32(a.raw)}; }
inline Vec4 RecipEstimate(Vec4 a) { return Vec4{vrecpeq_f32(a.raw)}; }
inline Vec4 RsqrtEstimate(Vec4 a) { return Vec4{vrsqrteq_f32(a.raw)}; }

// The intrinsic takes the lane as an immediate, hence a template argument, 0 to 3.
template <int kLane>
inline float GetLane(Vec4 v) { return vgetq_lane_f32(v.raw, kLane); }

inline float ScalarRecipEstimate(float x) { return vrecpes_f32(x); }
inline float ScalarRsqrtEstimate(float x) { return vrsqrtes_f32(x); }

} // namespace simd
} // namespace MotionVector

#endif
