// The paired target's vocabulary for the tests, with the baseline flags.
#include <cstddef>
#include <cstdint>

#include "refine/simd/vec8_paired-inl.h"
#include "vec8_target_ops.h"

// The included body takes its target from this macro, which puts its functions in
// mv_vec8_test::paired.
#define MV_KERNEL_TARGET paired
#include "vec8_target_ops-inl.h"
#undef MV_KERNEL_TARGET

namespace MotionVector {
namespace simd {
namespace test {

// Initialisers go by position: the four estimate entries share one signature, so swapping two
// would still compile.
const Vec8Ops kPairedOps{"paired",          &mv_vec8_test::paired::Estimates, &mv_vec8_test::paired::Saturate, &mv_vec8_test::paired::LaneMoves,
                         &mv_vec8_test::paired::Transpose, &mv_vec8_test::paired::Pairs,     &mv_vec8_test::paired::AllLess,  &mv_vec8_test::paired::Integers,
                         &mv_vec8_test::paired::PositiveEstimates, &mv_vec8_test::paired::GroupEstimates,
                         &mv_vec8_test::paired::GroupPositiveEstimates, &mv_vec8_test::paired::MagnitudesBelowLimit};

#if !MV_TEST_AVX2
// Stands in for the definition in vec8_avx2_ops.cpp, so the symbol links either way; Targets()
// skips a null table.
const Vec8Ops *const kAvx2Ops = nullptr;
#endif
#if !MV_TEST_AVX512
const Vec8Ops *const kAvx512Ops = nullptr;
#endif

} // namespace test
} // namespace simd
} // namespace MotionVector
