// Every fused kernel of one target, in the order they build on each other.
//
// A kernels_*.cpp file defines MV_KERNEL_TARGET (the namespace of its target,
// which must also be that of its eight-lane vocabulary in simd/), includes that
// vocabulary, sets the target's tuning (kSweepsInStep,
// kDataTermTestsFiniteDerivatives, kPrefetchesRowsAhead) and then includes
// this file. The kernel headers include nothing themselves: every standard
// and project header they use is included by the kernels_*.cpp file before
// its target region, so that no function shared with other translation units
// is ever compiled with the target's instruction set.
#ifndef MV_KERNEL_TARGET
#error "define MV_KERNEL_TARGET before including the kernels"
#endif

// The kernels' hot functions are inlined into their loops whatever their
// size: a call would cost the vector registers and the overlap of the loop's
// iterations.
#define MV_HOT_INLINE inline __attribute__((always_inline))

#include "refine/fast/prefetch-inl.h"
#include "refine/fast/filters-inl.h"
#include "refine/fast/presmooth-inl.h"
#include "refine/fast/edge_weight-inl.h"
#include "refine/fast/warp_rows-inl.h"
#include "refine/fast/derivative_rows-inl.h"
#include "refine/fast/link_rows-inl.h"
#include "refine/fast/system_rows-inl.h"
#include "refine/fast/sor_bands-inl.h"
// NEON loads and stores one lane of four vectors in one instruction, which
// packs the bands' slots and reads them back without turning blocks.
// MV_SIMD_NEON holds only in the paired target's translation unit on AArch64.
#if MV_SIMD_NEON
#include "refine/fast/slots_neon-inl.h"
#include "refine/fast/sor_walk_neon-inl.h"
#endif
#include "refine/fast/outer_iteration-inl.h"
#include "refine/fast/luminance-inl.h"

namespace MotionVector {
namespace fast {
namespace MV_KERNEL_TARGET {

// The kernels, with the SOR bands of Solver: EightRowSolver, or a target's
// own, included after this file.
template <class Solver = EightRowSolver>
inline Kernels TargetKernels(const char *name)
{
    return Kernels{name, &Presmooth, &EdgeWeight, &OuterIteration<Solver>, &Luminance};
}

} // namespace MV_KERNEL_TARGET
} // namespace fast
} // namespace MotionVector
