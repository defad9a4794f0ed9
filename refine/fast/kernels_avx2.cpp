// The fused kernels on AVX2 vectors. Everything inside the AVX2 region is
// compiled for AVX2 and lives in the namespaces avx2; the headers before it
// are compiled as everywhere else, so that no shared inline function picks up
// AVX2 instructions. Run only where the processor has AVX2 (fast_kernels.cpp).
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "refine/fast/fast_kernels.h"
#include "refine/fast/scratch_layout.h"
#include "common/mv_clock.h"
#include "refine/simd/mv_expf.h"
#include "refine/simd/avx2_region.h"
#include "refine/sor_pixel.h"
#include "refine/simd/exp8_constants.h"
#include "refine/simd/vec4.h"

MV_AVX2_REGION_BEGIN

#define MV_KERNEL_TARGET avx2
#include "refine/simd/vec8_avx2-inl.h"
#include "refine/simd/exp8_avx2-inl.h"
#include "refine/simd/vec8_group_avx2-inl.h"

// This target's tuning of the kernels: choices of speed, never of a result.
namespace MotionVector {
namespace fast {
namespace MV_KERNEL_TARGET {

// How many bands' SOR sweeps run in step, each a chain of its own (see
// sor_bands-inl.h): three are faster than two, and four spill registers.
constexpr int kSweepsInStep = 3;

// The data term tests its groups for the form without the zero increments'
// terms (see derivative_rows-inl.h).
constexpr bool kDataTermTestsFiniteDerivatives = true;

// Whether the presmoothing asks for the image's lines rows ahead
// (prefetch-inl.h): not measured on this target.
constexpr bool kPrefetchesRowsAhead = false;

} // namespace MV_KERNEL_TARGET
} // namespace fast
} // namespace MotionVector

#include "refine/fast/kernels-inl.h"
#undef MV_KERNEL_TARGET

MV_AVX2_REGION_END

namespace MotionVector {
namespace fast {

const Kernels &Avx2Kernels()
{
    static const Kernels kernels = avx2::TargetKernels("avx2");
    return kernels;
}

} // namespace fast
} // namespace MotionVector
