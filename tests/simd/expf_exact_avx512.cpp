// The AVX-512 target's exact expf over arrays, through its groups of sixteen
// lanes, with the includes and the target region of the AVX-512 kernel
// translation unit. Called only where the processor has AVX-512.
//
// avx512_region.h comes first: it sets the warnings for the intrinsics.
#include "refine/simd/avx512_region.h"

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "expf_exact_targets.h"
#include "refine/simd/mv_expf.h"
#include "refine/simd/arm_estimate.h"
#include "refine/simd/arm_estimate_steps.h"
#include "refine/simd/exp8_constants.h"

MV_AVX512_REGION_BEGIN

#define MV_KERNEL_TARGET avx512
#include "refine/simd/vec8_avx2-inl.h"
#include "refine/simd/exp8_avx2-inl.h"
#include "refine/simd/vec16_group_avx512-inl.h"

#include "expf_exact_target-inl.h"
#undef MV_KERNEL_TARGET

MV_AVX512_REGION_END

namespace MotionVector {
namespace simd {
namespace test {

uint64_t Avx512GroupExpExact(const float *in, float *out, size_t n)
{
    return mv_expf_test::avx512::ExpExactByGroups(in, out, n);
}

} // namespace test
} // namespace simd
} // namespace MotionVector
