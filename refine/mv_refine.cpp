// Workspace construction and the refinement driver.
#include "mv_refine.h"

#include <cstddef>

#include "mv_clock.h"
#include "mv_log.h"
#include "securec.h"
#include "simd/vec4.h"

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

} // namespace

MvRefine::MvRefine(int height, int width)
    : im0(width, height), im1(width, height), flowU(width, height), flowV(width, height),
      halfSmoothWeight(0.0f), dataFactor(0.0f), du(width, height), dv(width, height), warpMask(width, height),
      smoothHoriz(width, height), smoothVert(width, height), a11(width, height), a12(width, height),
      a22(width, height), b1(width, height), b2(width, height), dpsisWeight(width, height),
      im1Warped(width, height), ix(width, height), iy(width, height), iz(width, height), ixx(width, height),
      ixy(width, height), iyy(width, height), ixz(width, height), iyz(width, height)
{
}

void MvRefine::Process(VariationalParam &param)
{
    timespec start = MvNow();
    halfSmoothWeight = param.smoothWeight * 0.5f;
    dataFactor = static_cast<float>(static_cast<double>(param.dataWeight) * 0.5 / 3.0);

    derivConv5.PrepairConv(2, kDeriv5Half, false);
    derivConv3.PrepairConv(1, kDeriv3Half, false);

    int halfLength = 0;
    float *filter = GenerateGaussianFilter(param.sigma, halfLength);
    MvConv gauss;
    gauss.PrepairConv(halfLength, filter, true);
    // Each image is smoothed in place through ix.
    if (gauss.isReady) {
        gauss.ConvHoriz(ix, im0);
        gauss.ConvVert(im0, ix);
    } else {
        HiLog::Error(MV_LOG_LABEL, "conv is not ready");
    }
    if (gauss.isReady) {
        gauss.ConvHoriz(ix, im1);
        gauss.ConvVert(im1, ix);
    } else {
        HiLog::Error(MV_LOG_LABEL, "conv is not ready");
    }
    delete[] filter;
    HiLog::Info(MV_LOG_LABEL, "prepare timecost = %lld ms", MvElapsedMs(start));

    ComputeOneLevel(param);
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
    const ptrdiff_t count = static_cast<ptrdiff_t>(flowU.height) * flowU.stride;
    // The edge weight depends on im0 only: once for all outer iterations.
    ComputeDpsisWeight(im0, derivConv5, dpsisWeight);
    for (int iteration = 0; iteration < param.warpIterations; ++iteration) {
        ImageWarp(im1Warped, warpMask, im1, flowU, flowV);
        ComputeSmoothness(derivConv3);
        GetDerivatives(im0);
        ClearPlane(du);
        ClearPlane(dv);
        ComputeDataAndMatch();
        SubLaplacian(b1, flowU, smoothHoriz, smoothVert);
        SubLaplacian(b2, flowV, smoothHoriz, smoothVert);
        SorCoupledSlow(param.sorIterations);
        AddIncrement(count);
    }
}

} // namespace MotionVector
