// Which fused kernels this build has and this processor runs.
#include "refine/fast/fast_kernels.h"

#include "refine/fast/scratch_layout.h"

namespace MotionVector {
namespace fast {

// Two checks decide which kernels run: macros fix at compile time which targets exist, and the
// processor is queried at run time. BestKernelTarget tries the targets from widest to narrowest,
// and KernelsFor turns a target into its table of functions.
bool KernelTargetAvailable(KernelTarget target)
{
    switch (target) {
    case KernelTarget::kPaired:
        return true;
    case KernelTarget::kAvx2:
#if MV_HAVE_AVX2_KERNELS
        return __builtin_cpu_supports("avx2");
#else
        return false;
#endif
    case KernelTarget::kAvx512:
#if MV_HAVE_AVX512_KERNELS
        // AVX2 is required too, since this target keeps the AVX2 kernels for its lighter loops.
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl");
#else
        return false;
#endif
    }
    return false;
}

KernelTarget BestKernelTarget()
{
    // Chosen once, on the first call; initialization of a local static is thread-safe.
    static const KernelTarget best = KernelTargetAvailable(KernelTarget::kAvx512) ? KernelTarget::kAvx512
                                     : KernelTargetAvailable(KernelTarget::kAvx2) ? KernelTarget::kAvx2
                                                                                  : KernelTarget::kPaired;
    return best;
}

// Does not query the processor, so the caller must pass a target that KernelTargetAvailable
// accepts.
const Kernels &KernelsFor(KernelTarget target)
{
#if MV_HAVE_AVX512_KERNELS
    if (target == KernelTarget::kAvx512) {
        return Avx512Kernels();
    }
#endif
#if MV_HAVE_AVX2_KERNELS
    if (target == KernelTarget::kAvx2) {
        return Avx2Kernels();
    }
#else
    (void)target;
#endif
    // Also reached for a target whose kernels were not built.
    return PairedKernels();
}

size_t ScratchFloats() { return layout::kScratchFloats; }

} // namespace fast
} // namespace MotionVector
