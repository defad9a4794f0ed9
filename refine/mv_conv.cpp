// Kernel preparation, dispatch by order and the guarded entry points.
#include "refine/mv_conv.h"

#include <cstddef>
#include <new>

#include "common/mv_log.h"

namespace MotionVector {
namespace {

using OHOS::HiviewDFX::HiLog;

float *AllocateTaps(int order)
{
    // A negative order has no tap count; fail it like an exhausted heap.
    long long count = 2LL * order + 1;
    if (count < 0) {
        return nullptr;
    }
    return new (std::nothrow) float[static_cast<size_t>(count)];
}

} // namespace

MvConv::~MvConv()
{
    ReleaseArrays();
}

void MvConv::ReleaseArrays()
{
    delete[] coeffs;
    coeffs = nullptr;
    delete[] coeffs_accu;
    coeffs_accu = nullptr;
}

void MvConv::PrepairConv(int newOrder, const float *halfCoeffs, bool symmetric)
{
    // The old kernel is gone from here on, so a failed preparation must not
    // leave the object claiming to be ready.
    isReady = false;
    ReleaseArrays();
    order = newOrder;
    coeffs = AllocateTaps(order);
    coeffs_accu = AllocateTaps(order);
    if (coeffs == nullptr || coeffs_accu == nullptr) {
        HiLog::Error(MV_LOG_LABEL, "Allocate buffer fail, coeffs or coeffs_accu is null pointer");
        return;
    }
    if (halfCoeffs == nullptr) {
        HiLog::Error(MV_LOG_LABEL, "halfCoeffs is nullptr!");
        return;
    }
    // For i = 0 both stores hit the centre and the second stays: an
    // antisymmetric kernel's centre is the negated centre tap.
    for (int i = 0; i <= order; ++i) {
        coeffs[order - i] = halfCoeffs[i];
        coeffs[order + i] = symmetric ? halfCoeffs[i] : -halfCoeffs[i];
    }
    // The suffix sums of the right half mirror the prefix sums of the left.
    float sum = 0.0f;
    for (int i = 0; i <= order; ++i) {
        sum = sum + coeffs[i];
        coeffs_accu[i] = sum;
        coeffs_accu[2 * order - i] = symmetric ? sum : -sum;
    }
    isReady = true;
}

void MvConv::ConvHoriz(MvGrayIm &dst, const MvGrayIm &src) const
{
    if (!isReady) {
        HiLog::Error(MV_LOG_LABEL, "isReady is false");
        return;
    }
    if (order == 2) {
        HiLog::Debug(MV_LOG_LABEL, "JCC2h, order=%d", order);
        ConvHorizFast5(dst, src);
    } else if (order == 1) {
        HiLog::Debug(MV_LOG_LABEL, "JCC1h, order=%d", order);
        ConvHorizFast3(dst, src);
    } else {
        ConvHorizGeneric(dst, src);
    }
}

void MvConv::ConvVert(MvGrayIm &dst, const MvGrayIm &src) const
{
    if (!isReady) {
        HiLog::Error(MV_LOG_LABEL, "isReady is false");
        return;
    }
    if (order == 2) {
        HiLog::Debug(MV_LOG_LABEL, "JCC2, order=%d", order);
        ConvVertFast5(dst, src);
    } else if (order == 1) {
        HiLog::Debug(MV_LOG_LABEL, "JCC1 order=%d", order);
        ConvVertFast3(dst, src);
    } else {
        HiLog::Debug(MV_LOG_LABEL, "JCC error, order=%d", order);
        ConvVertGeneric(dst, src);
    }
}

void GrayImageConvHoriz(MvGrayIm &dst, MvGrayIm &src, MvConv &conv)
{
    if (!conv.isReady) {
        HiLog::Error(MV_LOG_LABEL, "conv is not ready");
        return;
    }
    conv.ConvHoriz(dst, src);
}

void GrayImageConvVert(MvGrayIm &dst, MvGrayIm &src, MvConv &conv)
{
    if (!conv.isReady) {
        HiLog::Error(MV_LOG_LABEL, "conv is not ready");
        return;
    }
    conv.ConvVert(dst, src);
}

} // namespace MotionVector
