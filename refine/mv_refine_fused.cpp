// The refinement driver on the fused kernels: the same steps, result and log
// lines as the pass-by-pass driver of mv_refine.cpp. Where passes run fused,
// their log lines still come in their order, each with the time the fused
// code spent on its part.
#include <cstddef>

#include "common/mv_clock.h"
#include "common/mv_log.h"
#include "refine/fast/fast_kernels.h"
#include "refine/mv_refine.h"

namespace MotionVector {
namespace {

using OHOS::HiviewDFX::HiLog;

// Integer division truncates, so 1999999 ns is logged as 1 ms and a part that took less than a
// millisecond as 0.
long long Milliseconds(int64_t nanoseconds) { return static_cast<long long>(nanoseconds / 1000000); }

// The fused kernels receive bare pointers without width or stride, so each plane has to match
// their compiled-in geometry exactly, with no padding between rows.
bool HasFusedGeometry(const MvGrayIm &plane)
{
    return plane.width == fast::kWidth && plane.height == fast::kHeight && plane.stride == fast::kWidth &&
           plane.data != nullptr;
}

} // namespace

bool MvRefine::RunsFused() const
{
    // The kernels' scratch memory is the arena's last eight planes, ix .. iyz.
    const size_t scratchRoom = static_cast<size_t>(iyz.data - ix.data) + static_cast<size_t>(fast::kWidth) * fast::kHeight;
    // The order iyz.data > ix.data matters: a negative distance cast to size_t in scratchRoom
    // would wrap to a huge value and pass the size test. With the arena's layout the room is 7 x
    // (442368 + 16) + 442368 = 3539056 floats, the stagger gaps included.
    return HasFusedGeometry(im0) && HasFusedGeometry(im1) && HasFusedGeometry(flowU) && HasFusedGeometry(flowV) &&
           HasFusedGeometry(dpsisWeight) && HasFusedGeometry(ix) && HasFusedGeometry(iyz) && iyz.data > ix.data &&
           scratchRoom >= fast::ScratchFloats();
}

bool MvRefine::SetKernelTarget(fast::KernelTarget target)
{
    // Tested before the store, because kernelTarget_ later goes to KernelsFor without another
    // check.
    if (!fast::KernelTargetAvailable(target)) {
        return false;
    }
    kernelTarget_ = target;
    return true;
}

// Computes the edge weight once, then runs the outer iterations, which all read it from
// dpsisWeight. Returns true only if the last iteration ran fused with both output pointers set;
// with no iterations, or a pass-by-pass last one, the caller still has to copy the flow out.
bool MvRefine::ComputeOneLevelFused(VariationalParam const &param, float *outU, float *outV)
{
    const fast::Kernels &kernels = fast::KernelsFor(kernelTarget_);
    if (derivConv5.isReady) {
        timespec start = MvNow();
        HiLog::Debug(MV_LOG_LABEL, "JCC2h, order=%d", derivConv5.order);
        HiLog::Debug(MV_LOG_LABEL, "JCC2, order=%d", derivConv5.order);
        // Uses ix to iyz as scratch, so their former contents are lost.
        edgeWeightFinite_ =
            kernels.edgeWeight(im0.data, derivConv5.coeffs, im0Bounded_, dpsisWeight.data, FusedScratch());
        HiLog::Info(MV_LOG_LABEL, "ComputeDpsisWeight Time_Cost(%lld)ms", MvElapsedMs(start));
    } else {
        ComputeDpsisWeight(im0, derivConv5, dpsisWeight);
        // The flag is a member and could still hold true from an earlier run.
        edgeWeightFinite_ = false;  // not known
    }
    bool copiedOut = false;
    for (int iteration = 0; iteration < param.warpIterations; ++iteration) {
        const bool last = iteration == param.warpIterations - 1;
        // A sweep count above kMaxSweeps sends the iteration to the separate passes; a negative
        // one passes this test and is clamped to 0 in OuterIterationFused.
        if (derivConv5.isReady && derivConv3.isReady && param.sorIterations <= fast::kMaxSweeps) {
            // Only the last iteration's flow is the refined one.
            OuterIterationFused(param, last ? outU : nullptr, last ? outV : nullptr);
            copiedOut = last && outU != nullptr && outV != nullptr;
        } else {
            OuterIterationPassByPass(param);
        }
    }
    return copiedOut;
}

void MvRefine::OuterIterationFused(VariationalParam const &param, float *outU, float *outV)
{
    // Positional initialisation: the values must follow the field order of fast::IterationPlanes,
    // and two swapped float pointers would still compile. The bounded flag needs both images,
    // since the derivatives are taken from their mean and difference.
    const fast::IterationPlanes planes{im0.data,
                                       im1.data,
                                       dpsisWeight.data,
                                       flowU.data,
                                       flowV.data,
                                       derivConv5.coeffs,
                                       derivConv3.coeffs,
                                       halfSmoothWeight,
                                       dataFactor,
                                       param.sorIterations > 0 ? param.sorIterations : 0,
                                       edgeWeightFinite_,
                                       im0Bounded_ && im1Bounded_,
                                       outU,
                                       outV};
    fast::IterationTimes times;
    fast::KernelsFor(kernelTarget_).outerIteration(planes, FusedScratch(), times);

    HiLog::Info(MV_LOG_LABEL, "ImageWarp Time_Cost(%lld)ms", Milliseconds(times.warp));
    HiLog::Debug(MV_LOG_LABEL, "JCC1h, order=%d", derivConv3.order);
    HiLog::Debug(MV_LOG_LABEL, "JCC1h, order=%d", derivConv3.order);
    HiLog::Debug(MV_LOG_LABEL, "JCC1 order=%d", derivConv3.order);
    HiLog::Debug(MV_LOG_LABEL, "JCC1 order=%d", derivConv3.order);
    HiLog::Info(MV_LOG_LABEL, "ComputeSmoothness Time_Cost(%lld)ms", Milliseconds(times.smoothness));
    // ix, iy, ixx, ixy, iyy, ixz, iyz: along the row (h) or the column.
    const int order = derivConv5.order;
    // These seven lines mirror the convolution calls of GetDerivatives, so a call added or
    // reordered there needs the same change here.
    HiLog::Debug(MV_LOG_LABEL, "JCC2h, order=%d", order);
    HiLog::Debug(MV_LOG_LABEL, "JCC2, order=%d", order);
    HiLog::Debug(MV_LOG_LABEL, "JCC2h, order=%d", order);
    HiLog::Debug(MV_LOG_LABEL, "JCC2, order=%d", order);
    HiLog::Debug(MV_LOG_LABEL, "JCC2, order=%d", order);
    HiLog::Debug(MV_LOG_LABEL, "JCC2h, order=%d", order);
    HiLog::Debug(MV_LOG_LABEL, "JCC2, order=%d", order);
    HiLog::Info(MV_LOG_LABEL, "GetDerivatives Time_Cost(%lld)ms", Milliseconds(times.derivatives));
    HiLog::Info(MV_LOG_LABEL, "ComputeDataAndMatch Time_Cost(%lld)ms", Milliseconds(times.dataTerm));
    HiLog::Info(MV_LOG_LABEL, "SubLaplacian Time_Cost(%lld)ms", Milliseconds(times.subLaplacianU));
    HiLog::Info(MV_LOG_LABEL, "SubLaplacian Time_Cost(%lld)ms", Milliseconds(times.subLaplacianV));
    // SetAMatrix logs nothing as a separate pass, so no line for it appears before this one.
    HiLog::Info(MV_LOG_LABEL, "SorCoupledSlow Time_Cost(%lld)ms", Milliseconds(times.Solver()));
}

} // namespace MotionVector
