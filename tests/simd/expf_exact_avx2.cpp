// The AVX2 target's exact expf over arrays, with the includes and the target
// region of the AVX2 kernel translation unit. Called only where the
// processor has AVX2.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "expf_exact_targets.h"
#include "refine/simd/mv_expf.h"
#include "refine/simd/arm_estimate.h"
#include "refine/simd/avx2_region.h"
#include "refine/simd/exp8_constants.h"

MV_AVX2_REGION_BEGIN

#define MV_KERNEL_TARGET avx2
#include "refine/simd/vec8_avx2-inl.h"
#include "refine/simd/exp8_avx2-inl.h"
#include "refine/simd/vec8_group_avx2-inl.h"

#include "expf_exact_target-inl.h"
#undef MV_KERNEL_TARGET

MV_AVX2_REGION_END

namespace MotionVector {
namespace simd {
namespace test {

uint64_t Avx2ExpExact(const float *in, float *out, size_t n) { return mv_expf_test::avx2::ExpExact(in, out, n); }
uint64_t Avx2GroupExpExact(const float *in, float *out, size_t n)
{
    return mv_expf_test::avx2::ExpExactByGroups(in, out, n);
}

} // namespace test
} // namespace simd
} // namespace MotionVector
