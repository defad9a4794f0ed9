// The fused kernels on AVX-512: the AVX2 target's eight-lane code, with the
// heavier loops' groups as one vector of sixteen lanes
// (vec16_group_avx512-inl.h), the warp on sixteen lanes
// (warp_rows_avx512-inl.h), and the SOR sweeps with u and v side by side in
// one vector (sor_uv_avx512-inl.h). Everything inside the region is
// compiled for AVX-512 and lives in the namespaces avx512; run only where the
// processor has it (fast_kernels.cpp).
//
// avx512_region.h comes first: it sets the warnings for the intrinsics.
#include "refine/simd/avx512_region.h"

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "refine/fast/fast_kernels.h"
#include "refine/fast/scratch_layout.h"
#include "common/mv_clock.h"
#include "refine/simd/mv_expf.h"
#include "refine/sor_pixel.h"
#include "refine/simd/arm_estimate_steps.h"
#include "refine/simd/exp8_constants.h"
#include "refine/simd/vec4.h"

MV_AVX512_REGION_BEGIN

#define MV_KERNEL_TARGET avx512
#include "refine/simd/vec8_avx2-inl.h"
#include "refine/simd/exp8_avx2-inl.h"
#include "refine/simd/vec16_group_avx512-inl.h"

// This target's tuning of the kernels: choices of speed, never of a result.
namespace MotionVector {
namespace fast {
namespace MV_KERNEL_TARGET {

// How many bands' sweeps the eight-row solver of sor_bands-inl.h runs in
// step. This target sweeps with its own solver (sor_uv_avx512-inl.h), whose
// tuning lives there; the eight-row one is compiled only as the shared
// kernels' default.
constexpr int kSweepsInStep = 3;

// The data term tests its groups for the form without the zero increments'
// terms (see derivative_rows-inl.h).
constexpr bool kDataTermTestsFiniteDerivatives = true;

// The presmoothing asks for the image's lines rows ahead (prefetch-inl.h);
// the warp asks for its own (warp_rows_avx512-inl.h).
constexpr bool kPrefetchesRowsAhead = true;

} // namespace MV_KERNEL_TARGET
} // namespace fast
} // namespace MotionVector

// The warp's row loop is this target's own (warp_rows_avx512-inl.h).
#define MV_KERNEL_WARP_ROW 1
#include "refine/fast/kernels-inl.h"
#include "refine/fast/warp_rows_avx512-inl.h"
#include "refine/fast/sor_uv_avx512-inl.h"
#undef MV_KERNEL_WARP_ROW
#undef MV_KERNEL_TARGET

MV_AVX512_REGION_END

namespace MotionVector {
namespace fast {

const Kernels &Avx512Kernels()
{
    static const Kernels kernels = avx512::TargetKernels<avx512::UvSolver>("avx512");
    return kernels;
}

} // namespace fast
} // namespace MotionVector
