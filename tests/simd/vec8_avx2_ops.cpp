// The AVX2 target's vocabulary for the tests, in an AVX2 region as in the
// library's kernels_avx2.cpp; called only where the processor has AVX2.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "refine/simd/mv_expf.h"
#include "refine/simd/arm_estimate.h"
#include "refine/simd/avx2_region.h"
#include "refine/simd/exp8_constants.h"
#include "refine/simd/vec4.h"
#include "vec8_target_ops.h"

MV_AVX2_REGION_BEGIN

#define MV_KERNEL_TARGET avx2
#include "refine/simd/vec8_avx2-inl.h"
#include "refine/simd/exp8_avx2-inl.h"
#include "refine/simd/vec8_group_avx2-inl.h"

#include "vec8_target_ops-inl.h"
#undef MV_KERNEL_TARGET

MV_AVX2_REGION_END

namespace MotionVector {
namespace simd {
namespace test {

namespace {
const Vec8Ops kOps{"avx2", &mv_vec8_test::avx2::Estimates, &mv_vec8_test::avx2::Saturate, &mv_vec8_test::avx2::LaneMoves,
                   &mv_vec8_test::avx2::Transpose, &mv_vec8_test::avx2::Pairs, &mv_vec8_test::avx2::AllLess, &mv_vec8_test::avx2::Integers,
                   &mv_vec8_test::avx2::PositiveEstimates, &mv_vec8_test::avx2::GroupEstimates,
                   &mv_vec8_test::avx2::GroupPositiveEstimates, &mv_vec8_test::avx2::MagnitudesBelowLimit};
} // namespace

const Vec8Ops *const kAvx2Ops = &kOps;

} // namespace test
} // namespace simd
} // namespace MotionVector
