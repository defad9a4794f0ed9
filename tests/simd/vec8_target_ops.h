// The eight-lane vocabulary of one kernel target, run on plain arrays so that
// the tests can compare it with scalar definitions: one instance per target,
// compiled in a translation unit of its own (vec8_paired_ops.cpp,
// vec8_avx2_ops.cpp, vec8_avx512_ops.cpp).
#ifndef MV_TESTS_SIMD_VEC8_TARGET_OPS_H
#define MV_TESTS_SIMD_VEC8_TARGET_OPS_H

#include <cstddef>
#include <cstdint>

namespace MotionVector {
namespace simd {
namespace test {

struct Vec8Ops {
    const char *name;
    // recip[i], rsqrt[i]: the estimates of in[i], eight at a time; n a multiple of 8.
    void (*estimates)(const float *in, size_t n, float *recip, float *rsqrt);
    // TruncToInt32Saturated, eight at a time.
    void (*saturate)(const float *in, size_t n, int32_t *out);
    // ShiftUpLanes(v, x), WithLastLane(v, x).
    void (*laneMoves)(const float *v, float x, float *shiftedUp, float *last);
    // LoadTransposed8x8 of the rows p + j x stride.
    void (*transpose)(const float *p, ptrdiff_t stride, float *out64);
    // LoadPairs: base[index[i]] and base[index[i] + 1].
    void (*pairs)(const float *base, const int32_t *index, float *first, float *second);
    // AllTrue(Less(a, b)), and the lanes of Select(Less(a, b), a, b).
    bool (*allLess)(const float *a, const float *b, float *selected);
    // The integer lanes: FirstLane, BroadcastFirstLane and Sub(., IotaInt) of a.
    void (*integers)(const int32_t *a, int32_t *first, int32_t *broadcast, int32_t *minusIota);
    // RecipEstimateOfPositive, RsqrtEstimateOfPositive: as estimates.
    void (*positiveEstimates)(const float *in, size_t n, float *recip, float *rsqrt);
    // estimates and positiveEstimates through the target's group of lanes
    // (Group, the heavier kernel loops' type); n a multiple of 16.
    void (*groupEstimates)(const float *in, size_t n, float *recip, float *rsqrt);
    void (*groupPositiveEstimates)(const float *in, size_t n, float *recip, float *rsqrt);
    // A MagnitudeCheck that notes in[0 .. n), eight at a time: whether all lie
    // below kMagnitudeLimit.
    bool (*magnitudesBelowLimit)(const float *in, size_t n);
};

extern const Vec8Ops kPairedOps;
// Null where the build has no AVX2 kernels, or no AVX-512 ones.
extern const Vec8Ops *const kAvx2Ops;
extern const Vec8Ops *const kAvx512Ops;

} // namespace test
} // namespace simd
} // namespace MotionVector

#endif
