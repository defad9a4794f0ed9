// Workspace construction and the refinement driver.
#include "refine/mv_refine.h"

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <new>

#include "common/mv_clock.h"
#include "common/mv_log.h"
#include "refine/flow_copy.h"
#include "refine/simd/vec4.h"
#include "securec.h"

namespace MotionVector {
namespace {

using OHOS::HiviewDFX::HiLog;

// First derivative (f(x-2) - 8 f(x-1) + 8 f(x+1) - f(x+2)) / 12 and central
// difference (f(x+1) - f(x-1)) / 2, as antisymmetric half kernels.
constexpr float kDeriv5Half[] = {0.0f, -0.6666667f, 0.083333336f};
constexpr float kDeriv3Half[] = {0.0f, -0.5f};

void ClearPlane(MvGrayIm &plane)
{
    size_t bytes = static_cast<size_t>(plane.height) * static_cast<size_t>(plane.stride) * sizeof(float);
    (void)memset_s(plane.data, bytes, 0, bytes);
}

constexpr size_t kAlignFloats = 16;  // the arena's planes start on cache lines

size_t PlaneFloats(int width, int height)
{
    const int64_t count = static_cast<int64_t>(width) * static_cast<int64_t>(height);
    // A negative count, or a workspace whose byte size does not fit, is a
    // request no allocator can serve: fail it the way an exhausted heap would.
    const uint64_t limit = (PTRDIFF_MAX / sizeof(float) - kAlignFloats) / MvWorkspaceArena::kPlanes -
                           MvWorkspaceArena::kStaggerFloats;
    if (count < 0 || static_cast<uint64_t>(count) > limit) {
        throw std::bad_array_new_length();
    }
    return static_cast<size_t>(count);
}

// A refinement walks a dozen or more planes of the arena at once. On 4 KiB
// pages that is a TLB miss every kilobyte or so of each stream, and a miss is
// dear, above all under virtualisation. So the arena's whole 2 MiB pages, not
// yet touched, are offered for transparent huge pages. It is advice only:
// where they are off or unsupported, nothing changes.
void AdviseHugePages(void *memory, size_t bytes)
{
#ifdef MADV_HUGEPAGE
    constexpr uintptr_t kHugePage = uintptr_t{2} << 20;
    const uintptr_t first = reinterpret_cast<uintptr_t>(memory);
    const uintptr_t begin = (first + kHugePage - 1) & ~(kHugePage - 1);
    const uintptr_t end = (first + bytes) & ~(kHugePage - 1);
    if (end > begin) {
        (void)madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
    }
#else
    (void)memory;
    (void)bytes;
#endif
}

} // namespace

MvWorkspaceArena::MvWorkspaceArena(int width, int height)
    : planeFloats_(PlaneFloats(width, height)),
      allocatedFloats_(kPlanes * (planeFloats_ + kStaggerFloats) + kAlignFloats),
      memory_(new float[allocatedFloats_]),
      base_(memory_.get())
{
    const uintptr_t misalignment = reinterpret_cast<uintptr_t>(base_) % (kAlignFloats * sizeof(float));
    if (misalignment != 0) {
        base_ += (kAlignFloats * sizeof(float) - misalignment) / sizeof(float);
    }
    AdviseHugePages(memory_.get(), Bytes());
}

MvRefine::MvRefine(int height, int width)
    : arena_(width, height), im0(width, height, width, arena_.Plane(0)),
      im1(width, height, width, arena_.Plane(1)), flowU(width, height, width, arena_.Plane(2)),
      flowV(width, height, width, arena_.Plane(3)), halfSmoothWeight(0.0f), dataFactor(0.0f),
      du(width, height, width, arena_.Plane(4)), dv(width, height, width, arena_.Plane(5)),
      warpMask(width, height, width, arena_.Plane(6)), smoothHoriz(width, height, width, arena_.Plane(7)),
      smoothVert(width, height, width, arena_.Plane(8)), a11(width, height, width, arena_.Plane(9)),
      a12(width, height, width, arena_.Plane(10)), a22(width, height, width, arena_.Plane(11)),
      b1(width, height, width, arena_.Plane(12)), b2(width, height, width, arena_.Plane(13)),
      dpsisWeight(width, height, width, arena_.Plane(14)), im1Warped(width, height, width, arena_.Plane(15)),
      ix(width, height, width, arena_.Plane(16)), iy(width, height, width, arena_.Plane(17)),
      iz(width, height, width, arena_.Plane(18)), ixx(width, height, width, arena_.Plane(19)),
      ixy(width, height, width, arena_.Plane(20)), iyy(width, height, width, arena_.Plane(21)),
      ixz(width, height, width, arena_.Plane(22)), iyz(width, height, width, arena_.Plane(23)),
      kernelTarget_(fast::BestKernelTarget())
{
}

int MvRefine::Process(VariationalParam &param)
{
    return Run(param, TakesFusedKernels()) == RunResult::NotRefined ? -1 : 0;
}

int MvRefine::ProcessAndCopyOut(VariationalParam &param, float *outU, float *outV)
{
    const RunResult result = Run(param, TakesFusedKernels(), outU, outV);
    if (result == RunResult::NotRefined) {
        return -1;
    }
    if (result == RunResult::Refined) {
        const size_t count = static_cast<size_t>(flowU.height) * static_cast<size_t>(flowU.stride);
        CopyCanonicalNan(outU, flowU.data, count);
        CopyCanonicalNan(outV, flowV.data, count);
    }
    return 0;
}

int MvRefine::ProcessReference(VariationalParam &param)
{
    return Run(param, false) == RunResult::NotRefined ? -1 : 0;
}

MvRefine::RunResult MvRefine::Run(VariationalParam &param, bool fused, float *outU, float *outV)
{
    timespec start = MvNow();
    halfSmoothWeight = param.smoothWeight * 0.5f;
    dataFactor = static_cast<float>(static_cast<double>(param.dataWeight) * 0.5 / 3.0);

    derivConv5.PrepairConv(2, kDeriv5Half, false);
    derivConv3.PrepairConv(1, kDeriv3Half, false);
    // Every pass after the presmoothing filters with these two kernels. One
    // that could not be prepared would leave its planes as an earlier frame
    // left them (or unset on the first), and the solver would make a flow of
    // them: so nothing is refined without both.
    if (!derivConv5.isReady || !derivConv3.isReady) {
        HiLog::Error(MV_LOG_LABEL, "derivative kernels not ready, the flow is not refined");
        return RunResult::NotRefined;
    }

    int halfLength = 0;
    float *filter = GenerateGaussianFilter(param.sigma, halfLength);
    MvConv gauss;
    gauss.PrepairConv(halfLength, filter, true);
    im0Bounded_ = Presmooth(gauss, im0, fused);
    im1Bounded_ = Presmooth(gauss, im1, fused);
    delete[] filter;
    HiLog::Info(MV_LOG_LABEL, "prepare timecost = %lld ms", MvElapsedMs(start));

    if (fused) {
        return ComputeOneLevelFused(param, outU, outV) ? RunResult::CopiedOut : RunResult::Refined;
    }
    ComputeOneLevel(param);
    return RunResult::Refined;
}

// Each image is smoothed in place, pass by pass through ix.
bool MvRefine::Presmooth(const MvConv &gauss, MvGrayIm &image, bool fused)
{
    if (!gauss.isReady) {
        HiLog::Error(MV_LOG_LABEL, "conv is not ready");
        return false;
    }
    if (fused && gauss.order == 2) {
        HiLog::Debug(MV_LOG_LABEL, "JCC2h, order=%d", gauss.order);
        HiLog::Debug(MV_LOG_LABEL, "JCC2, order=%d", gauss.order);
        return fast::KernelsFor(kernelTarget_).presmooth(image.data, gauss.coeffs, FusedScratch());
    }
    gauss.ConvHoriz(ix, image);
    gauss.ConvVert(image, ix);
    return false;  // not known
}

void MvRefine::AddIncrement(ptrdiff_t count)
{
    ptrdiff_t k = 0;
    for (; k + 4 <= count; k += 4) {
        simd::Store(flowU.data + k, simd::Add(simd::Load(flowU.data + k), simd::Load(du.data + k)));
        simd::Store(flowV.data + k, simd::Add(simd::Load(flowV.data + k), simd::Load(dv.data + k)));
    }
    for (; k < count; ++k) {
        flowU.data[k] += du.data[k];
        flowV.data[k] += dv.data[k];
    }
}

void MvRefine::ComputeOneLevel(VariationalParam const &param)
{
    // The edge weight depends on im0 only: once for all outer iterations.
    ComputeDpsisWeight(im0, derivConv5, dpsisWeight);
    for (int iteration = 0; iteration < param.warpIterations; ++iteration) {
        OuterIterationPassByPass(param);
    }
}

void MvRefine::OuterIterationPassByPass(VariationalParam const &param)
{
    ImageWarp(im1Warped, warpMask, im1, flowU, flowV);
    ComputeSmoothness(derivConv3);
    GetDerivatives(im0);
    ClearPlane(du);
    ClearPlane(dv);
    ComputeDataAndMatch();
    SubLaplacian(b1, flowU, smoothHoriz, smoothVert);
    SubLaplacian(b2, flowV, smoothHoriz, smoothVert);
    SorCoupledSlow(param.sorIterations);
    AddIncrement(static_cast<ptrdiff_t>(flowU.height) * flowU.stride);
}

} // namespace MotionVector
