// The presmoothing Gaussian: the right half, centre first, of a normalised
// kernel of 2 x trunc(3 sigma) + 3 taps.
#include <cmath>
#include <cstddef>
#include <memory>
#include <new>

#include "common/mv_log.h"
#include "refine/simd/mv_expf.h"
#include "refine/mv_refine.h"
#include "securec.h"

namespace MotionVector {
namespace {

using OHOS::HiviewDFX::HiLog;

float *AllocateFloats(long long count)
{
    if (count < 0) {
        return nullptr;
    }
    return new (std::nothrow) float[static_cast<size_t>(count)];
}

} // namespace

float *MvRefine::GenerateGaussianFilter(float sigma, int &halfLength)
{
    if (std::fabs(sigma) < 1e-6f) {
        HiLog::Error(MV_LOG_LABEL, "gaussian_filter() error: sigma is zeros");
        return nullptr;
    }
    // Truncation toward zero: a negative sigma gives a radius of its own sign,
    // and the tap count 2r + 3 then decides whether a kernel exists at all.
    const int radius = static_cast<int>(sigma * 3.0f);
    halfLength = radius + 1;
    const long long taps = 2LL * radius + 3;
    std::unique_ptr<float[]> full(AllocateFloats(taps));
    if (!full) {
        HiLog::Error(MV_LOG_LABEL, "gaussian_filter() error: not enough memory");
        return nullptr;
    }
    const float inv = 1.0f / ((sigma + sigma) * sigma);
    float sum = 0.0f;
    for (int t = -(radius + 1); t <= radius + 1; ++t) {
        float g = MvExpf(inv * static_cast<float>(-t * t));
        full[t + radius + 1] = g;
        sum = sum + g;
    }
    for (long long i = 0; i < taps; ++i) {
        full[i] = full[i] / sum;
    }
    const long long halfCount = radius + 2;
    float *half = AllocateFloats(halfCount);
    if (half == nullptr) {
        HiLog::Error(MV_LOG_LABEL, "gaussian_filter() error: not enough memory");
        return nullptr;
    }
    const size_t halfBytes = static_cast<size_t>(halfCount) * sizeof(float);
    if (memcpy_s(half, halfBytes, full.get() + radius + 1, halfBytes) != EOK) {
        delete[] half;
        return nullptr;
    }
    return half;
}

} // namespace MotionVector
