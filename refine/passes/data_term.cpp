// The data term: per pixel the 2 x 2 system of the linearised, normalised
// gradient constancy under a robust penalty, four pixels at a time.
#include <cstddef>

#include "common/mv_clock.h"
#include "common/mv_log.h"
#include "refine/mv_refine.h"
#include "refine/simd/vec4.h"
#include "securec.h"

namespace MotionVector {
namespace {

using OHOS::HiviewDFX::HiLog;
using namespace simd;

// 0.1 x 0.1 and 0.001 x 0.001 in single precision.
constexpr float kNormEpsilon = 0x1.47ae16p-7f;    // 0.010000001
constexpr float kPenaltyEpsilon = 0x1.0c6f7cp-20f; // 1.0000001e-6
// The gray value stands for three identical colour channels.
constexpr float kChannels = 3.0f;

} // namespace

void MvRefine::ClearDataTerm()
{
    const size_t bytes = static_cast<size_t>(du.height) * static_cast<size_t>(du.stride) * sizeof(float);
    MvGrayIm *planes[] = {&a11, &a12, &a22, &b1, &b2};
    const int numbers[] = {79, 80, 81, 82, 83};
    for (int i = 0; i < 5; ++i) {
        if (memset_s(planes[i]->data, bytes, 0, bytes) != EOK) {
            HiLog::Error(MV_LOG_LABEL, "%s(%d), memset  error", "ComputeDataAndMatch", numbers[i]);
        }
    }
}

void MvRefine::ComputeDataAndMatch()
{
    timespec start = MvNow();
    ClearDataTerm();
    const ptrdiff_t count = static_cast<ptrdiff_t>(du.height) * du.stride;
    const Vec4 normEpsilon = Set1(kNormEpsilon);
    const Vec4 penaltyEpsilon = Set1(kPenaltyEpsilon);
    const Vec4 channels = Set1(kChannels);
    const Vec4 factor = Set1(dataFactor);
    // Per lane: see ComputeDataAndMatchScalar.
    for (ptrdiff_t k = 0; k < count; k += 4) {
        const Vec4 a = Load(ixx.data + k);
        const Vec4 b = Load(ixy.data + k);
        const Vec4 c = Load(iyy.data + k);
        const Vec4 e = Load(ixz.data + k);
        const Vec4 f = Load(iyz.data + k);
        const Vec4 m = Load(warpMask.data + k);
        const Vec4 incU = Load(du.data + k);
        const Vec4 incV = Load(dv.data + k);
        const Vec4 aa = Mul(a, a);
        const Vec4 bb = Mul(b, b);
        const Vec4 cc = Mul(c, c);
        const Vec4 nx = RecipEstimate(Add(Add(aa, bb), normEpsilon));
        const Vec4 ny = RecipEstimate(Add(Add(cc, bb), normEpsilon));
        const Vec4 tx = Add(Add(e, Mul(a, incU)), Mul(b, incV));
        const Vec4 ty = Add(Add(f, Mul(b, incU)), Mul(c, incV));
        const Vec4 residual = Add(Mul(Mul(Mul(nx, channels), tx), tx), Mul(Mul(Mul(ny, channels), ty), ty));
        const Vec4 psi = Mul(m, Mul(RsqrtEstimate(Add(residual, penaltyEpsilon)), factor));
        const Vec4 px = Mul(nx, psi);
        const Vec4 py = Mul(ny, psi);
        Store(a11.data + k, Add(Load(a11.data + k), Mul(Add(Mul(aa, px), Mul(bb, py)), channels)));
        Store(a12.data + k, Add(Load(a12.data + k), Mul(Add(Mul(Mul(a, b), px), Mul(Mul(c, b), py)), channels)));
        Store(a22.data + k, Add(Load(a22.data + k), Mul(Add(Mul(cc, py), Mul(bb, px)), channels)));
        Store(b1.data + k, Sub(Load(b1.data + k), Mul(Add(Mul(Mul(a, e), px), Mul(Mul(b, f), py)), channels)));
        Store(b2.data + k, Sub(Load(b2.data + k), Mul(Add(Mul(Mul(c, f), py), Mul(Mul(b, e), px)), channels)));
    }
    HiLog::Info(MV_LOG_LABEL, "ComputeDataAndMatch Time_Cost(%lld)ms", MvElapsedMs(start));
}

void MvRefine::ComputeDataAndMatchScalar()
{
    ClearDataTerm();
    const ptrdiff_t count = static_cast<ptrdiff_t>(du.height) * du.stride;
    const ptrdiff_t grouped = (count + 3) / 4 * 4;
    for (ptrdiff_t k = 0; k < grouped; ++k) {
        // a, b, c: the second derivatives ixx, ixy, iyy of the mean image;
        // e, f: the spatial derivatives ixz, iyz of the temporal difference.
        const float a = ixx.data[k];
        const float b = ixy.data[k];
        const float c = iyy.data[k];
        const float e = ixz.data[k];
        const float f = iyz.data[k];
        // Each gradient-constancy residual is normalised by the squared
        // magnitude of its own gradient, through the reciprocal estimate.
        const float nx = ScalarRecipEstimate((a * a + b * b) + kNormEpsilon);
        const float ny = ScalarRecipEstimate((c * c + b * b) + kNormEpsilon);
        // The residuals linearised around the current increment.
        const float tx = (e + a * du.data[k]) + b * dv.data[k];
        const float ty = (f + b * du.data[k]) + c * dv.data[k];
        // Robust weight: the derivative of sqrt(s + eps), up to the factor in
        // dataFactor, through the reciprocal square-root estimate; switched
        // off where the warped sample left the image.
        const float residual = ((nx * kChannels) * tx) * tx + ((ny * kChannels) * ty) * ty;
        const float psi = warpMask.data[k] * (ScalarRsqrtEstimate(residual + kPenaltyEpsilon) * dataFactor);
        const float px = nx * psi;
        const float py = ny * psi;
        // Products of three factors left to right, the squared factor first.
        a11.data[k] = a11.data[k] + ((a * a) * px + (b * b) * py) * kChannels;
        a12.data[k] = a12.data[k] + ((a * b) * px + (c * b) * py) * kChannels;
        a22.data[k] = a22.data[k] + ((c * c) * py + (b * b) * px) * kChannels;
        b1.data[k] = b1.data[k] - ((a * e) * px + (b * f) * py) * kChannels;
        b2.data[k] = b2.data[k] - ((c * f) * py + (b * e) * px) * kChannels;
    }
}

} // namespace MotionVector
