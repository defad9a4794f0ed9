// The fused kernels on pairs of four-lane vectors: SSE2 on x86_64, NEON on
// AArch64. Compiled with the baseline flags of the build.
#include <cstddef>
#include <cstdint>

#include "refine/fast/fast_kernels.h"
#include "refine/fast/scratch_layout.h"
#include "common/mv_clock.h"
#include "refine/simd/mv_expf.h"
#include "refine/sor_pixel.h"
#include "refine/simd/exp8_constants.h"
#include "refine/simd/simd_config.h"
// On NEON the row loops read and write their rows with LDP and STP of their
// own (Reader, Writer), which GCC's scheduling before register allocation
// moves to the top of the loop, all of them: it then runs out of registers
// and copies and spills. Without that scheduling the kernels take 1.5 fewer
// instructions a pixel (of 185); the processor schedules them itself.
#if MV_SIMD_NEON && defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("no-schedule-insns")
#endif
#include "refine/simd/vec8_paired-inl.h"
#include "refine/simd/exp8_paired-inl.h"

#define MV_KERNEL_TARGET paired

// This target's tuning of the kernels: choices of speed, never of a result.
namespace MotionVector {
namespace fast {
namespace MV_KERNEL_TARGET {

// How many bands' SOR sweeps run in step, each a chain of its own (see
// sor_bands-inl.h). SSE2 takes two. On NEON one: its slots' walk
// (sor_walk_neon-inl.h) holds a band's pointers and chain in registers, and
// with a second band GCC spills (3 % more instructions in the sweeps); a
// slot's chain of latencies is shorter than its 56 floating-point
// operations take on two pipes.
constexpr int kSweepsInStep = MV_SIMD_NEON ? 1 : 2;

// Whether the data term tests its groups for the form without the zero
// increments' terms (see derivative_rows-inl.h): not on pairs, where the
// estimates take every lane class anyway and the test costs about as much
// as the terms, on NEON more.
constexpr bool kDataTermTestsFiniteDerivatives = false;

// Whether the presmoothing asks for the image's lines rows ahead
// (prefetch-inl.h): not on pairs, whose instruction count on the device is
// measured.
constexpr bool kPrefetchesRowsAhead = false;

} // namespace MV_KERNEL_TARGET
} // namespace fast
} // namespace MotionVector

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
