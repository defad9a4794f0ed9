// The AVX-512 target's vocabulary for the tests, in an AVX-512 region as in
// the library's kernels_avx512.cpp; called only where the processor has it.
//
// avx512_region.h comes first: it sets the warnings for the intrinsics.
#include "refine/simd/avx512_region.h"

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "refine/simd/mv_expf.h"
#include "refine/simd/arm_estimate.h"
#include "refine/simd/arm_estimate_steps.h"
#include "refine/simd/exp8_constants.h"
#include "refine/simd/vec4.h"
#include "vec8_target_ops.h"

MV_AVX512_REGION_BEGIN

#define MV_KERNEL_TARGET avx512
#include "refine/simd/vec8_avx2-inl.h"
#include "refine/simd/exp8_avx2-inl.h"
#include "refine/simd/vec16_group_avx512-inl.h"

#include "vec8_target_ops-inl.h"
#undef MV_KERNEL_TARGET

MV_AVX512_REGION_END

namespace MotionVector {
namespace simd {
namespace test {

namespace {
const Vec8Ops kOps{"avx512", &mv_vec8_test::avx512::Estimates, &mv_vec8_test::avx512::Saturate, &mv_vec8_test::avx512::LaneMoves,
                   &mv_vec8_test::avx512::Transpose, &mv_vec8_test::avx512::Pairs, &mv_vec8_test::avx512::AllLess, &mv_vec8_test::avx512::Integers,
                   &mv_vec8_test::avx512::PositiveEstimates, &mv_vec8_test::avx512::GroupEstimates,
                   &mv_vec8_test::avx512::GroupPositiveEstimates, &mv_vec8_test::avx512::MagnitudesBelowLimit};
} // namespace

const Vec8Ops *const kAvx512Ops = &kOps;

} // namespace test
} // namespace simd
} // namespace MotionVector
