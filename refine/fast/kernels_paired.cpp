// The fused kernels on pairs of four-lane vectors: SSE2 on x86_64, NEON on
// AArch64. Compiled with the baseline flags of the build.
#include <cstddef>
#include <cstdint>

#include "refine/fast/fast_kernels.h"
#include "refine/fast/scratch_layout.h"
#include "common/mv_clock.h"
#include "refine/mv_expf.h"
#include "refine/sor_pixel.h"
#include "refine/simd/exp8_constants.h"
#include "refine/simd/simd_config.h"
#include "refine/simd/vec8_paired-inl.h"
#include "refine/simd/exp8_paired-inl.h"

#define MV_KERNEL_TARGET paired
#include "refine/fast/kernels-inl.h"
#undef MV_KERNEL_TARGET

namespace MotionVector {
namespace fast {

const Kernels &PairedKernels()
{
    static const Kernels kernels = paired::TargetKernels(MV_SIMD_BACKEND_NAME " pairs");
    return kernels;
}

} // namespace fast
} // namespace MotionVector
