// The paired target's exact expf over arrays: SSE2 on x86_64, NEON on
// AArch64, with the includes of the paired kernel translation unit.
#include <cstddef>
#include <cstdint>

#include "expf_exact_targets.h"
#include "refine/simd/mv_expf.h"
#include "refine/simd/exp8_constants.h"
#include "refine/simd/simd_config.h"
#include "refine/simd/vec8_paired-inl.h"
#include "refine/simd/exp8_paired-inl.h"

#define MV_KERNEL_TARGET paired
#include "expf_exact_target-inl.h"
#undef MV_KERNEL_TARGET

namespace MotionVector {
namespace simd {
namespace test {

uint64_t PairedExpExact(const float *in, float *out, size_t n) { return mv_expf_test::paired::ExpExact(in, out, n); }

} // namespace test
} // namespace simd
} // namespace MotionVector
