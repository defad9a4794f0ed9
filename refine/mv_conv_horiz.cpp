// The four-lane horizontal passes of orders 1 and 2 and their scalar twins.
//
// Each source row is first extended into its padding with its last sample v,
// then shifted copies of the row are made so that every block of four outputs
// is formed from plain loads, with no per-element border test. Shifting in s[0]
// on the left and v on the right is exactly the clamp to the edge, so every
// element of the stride, padding included, receives the clamp-to-edge result
// over the width real samples.
//
// Without memory for the shifted rows a pass runs its scalar twin, which
// needs none and gives the same bits: a destination left unfilled would pass
// stale values on to the refinement.
#include <cstddef>
#include <memory>
#include <new>

#include "common/mv_log.h"
#include "refine/mv_conv.h"
#include "refine/simd/vec4.h"
#include "securec.h"

namespace MotionVector {
namespace {

using OHOS::HiviewDFX::HiLog;
using namespace simd;

constexpr size_t kFloatBytes = sizeof(float);

// Writes the row's last real sample into its padding elements.
void ExtendRow(float *row, int width, int stride)
{
    float last = row[width - 1];
    for (int x = width; x < stride; ++x) {
        row[x] = last;
    }
}

void LogCopyError(const char *routine, int number)
{
    HiLog::Error(MV_LOG_LABEL, "%s(%d), memcopy  error", routine, number);
}

inline int ClampIndex(int k, int last)
{
    return k < 0 ? 0 : (k > last ? last : k);
}

} // namespace

void MvConv::ConvHorizFast3(MvGrayIm &dst, const MvGrayIm &src) const
{
    if (!isReady) {
        HiLog::Error(MV_LOG_LABEL, "isReady is false");
        return;
    }
    const int w = src.width;
    const int h = src.height;
    const int p = src.stride;
    std::unique_ptr<float[]> left(new (std::nothrow) float[p]);
    std::unique_ptr<float[]> right(new (std::nothrow) float[p]);
    if (!left || !right) {
        HiLog::Error(MV_LOG_LABEL, "ConvHorizFast3: no memory for the shifted rows");
        ConvHorizFast3Scalar(dst, src);
        return;
    }
    const size_t shiftBytes = static_cast<size_t>(p - 1) * kFloatBytes;
    const Vec4 c0 = Set1(coeffs[0]);
    const Vec4 c1 = Set1(coeffs[1]);
    const Vec4 c2 = Set1(coeffs[2]);
    for (int y = 0; y < h; ++y) {
        float *s = src.data + static_cast<ptrdiff_t>(y) * p;
        float *d = dst.data + static_cast<ptrdiff_t>(y) * p;
        ExtendRow(s, w, p);
        left[0] = s[0];
        if (memcpy_s(left.get() + 1, shiftBytes, s, shiftBytes) != EOK) {
            LogCopyError("ConvHorizFast3", 29);
        }
        right[p - 1] = s[w - 1];
        if (memcpy_s(right.get(), shiftBytes, s + 1, shiftBytes) != EOK) {
            LogCopyError("ConvHorizFast3", 31);
        }
        // Per block: see ConvHorizFast3Scalar.
        for (int x = 0; x + 4 <= p; x += 4) {
            Vec4 sum = Add(Mul(c0, Load(left.get() + x)), Mul(c1, Load(s + x)));
            Store(d + x, Add(sum, Mul(c2, Load(right.get() + x))));
        }
    }
}

void MvConv::ConvHorizFast3Scalar(MvGrayIm &dst, const MvGrayIm &src) const
{
    const int w = src.width;
    const int h = src.height;
    const int p = src.stride;
    const int blocked = p / 4 * 4;
    for (int y = 0; y < h; ++y) {
        float *s = src.data + static_cast<ptrdiff_t>(y) * p;
        float *d = dst.data + static_cast<ptrdiff_t>(y) * p;
        ExtendRow(s, w, p);
        // After the extension s[p - 1] is the last real sample, so clamping
        // the index into the stride clamps the position to the image's edge.
        for (int x = 0; x < blocked; ++x) {
            float sum = coeffs[0] * s[ClampIndex(x - 1, p - 1)] + coeffs[1] * s[x];
            d[x] = sum + coeffs[2] * s[ClampIndex(x + 1, p - 1)];
        }
    }
}

void MvConv::ConvHorizFast5(MvGrayIm &dst, const MvGrayIm &src) const
{
    if (!isReady) {
        HiLog::Error(MV_LOG_LABEL, "isReady is false");
        return;
    }
    const int w = src.width;
    const int h = src.height;
    const int p = src.stride;
    std::unique_ptr<float[]> shifted(new (std::nothrow) float[static_cast<size_t>(p) * 4]);
    if (!shifted) {
        HiLog::Error(MV_LOG_LABEL, "ConvHorizFast5: no memory for the shifted rows");
        ConvHorizFast5Scalar(dst, src);
        return;
    }
    float *left1 = shifted.get();
    float *left2 = left1 + p;
    float *right1 = left2 + p;
    float *right2 = right1 + p;
    const size_t shift1Bytes = static_cast<size_t>(p - 1) * kFloatBytes;
    const size_t shift2Bytes = static_cast<size_t>(p - 2) * kFloatBytes;
    const Vec4 c0 = Set1(coeffs[0]);
    const Vec4 c1 = Set1(coeffs[1]);
    const Vec4 c2 = Set1(coeffs[2]);
    const Vec4 c3 = Set1(coeffs[3]);
    const Vec4 c4 = Set1(coeffs[4]);
    for (int y = 0; y < h; ++y) {
        float *s = src.data + static_cast<ptrdiff_t>(y) * p;
        float *d = dst.data + static_cast<ptrdiff_t>(y) * p;
        ExtendRow(s, w, p);
        const float first = s[0];
        const float last = s[w - 1];
        left1[0] = first;
        if (memcpy_s(left1 + 1, shift1Bytes, s, shift1Bytes) != EOK) {
            LogCopyError("ConvHorizFast5", 80);
        }
        left2[0] = first;
        left2[1] = first;
        if (memcpy_s(left2 + 2, shift2Bytes, s, shift2Bytes) != EOK) {
            LogCopyError("ConvHorizFast5", 83);
        }
        right1[p - 1] = last;
        if (memcpy_s(right1, shift1Bytes, s + 1, shift1Bytes) != EOK) {
            LogCopyError("ConvHorizFast5", 85);
        }
        right2[p - 2] = last;
        right2[p - 1] = last;
        if (memcpy_s(right2, shift2Bytes, s + 2, shift2Bytes) != EOK) {
            LogCopyError("ConvHorizFast5", 88);
        }
        // Per block: see ConvHorizFast5Scalar.
        for (int x = 0; x + 4 <= p; x += 4) {
            Vec4 leftPart = Add(Add(Mul(c0, Load(left2 + x)), Mul(c1, Load(left1 + x))), Mul(c2, Load(s + x)));
            Vec4 rightPart = Add(Mul(c3, Load(right1 + x)), Mul(c4, Load(right2 + x)));
            Store(d + x, Add(leftPart, rightPart));
        }
    }
}

void MvConv::ConvHorizFast5Scalar(MvGrayIm &dst, const MvGrayIm &src) const
{
    const int w = src.width;
    const int h = src.height;
    const int p = src.stride;
    const int blocked = p / 4 * 4;
    for (int y = 0; y < h; ++y) {
        float *s = src.data + static_cast<ptrdiff_t>(y) * p;
        float *d = dst.data + static_cast<ptrdiff_t>(y) * p;
        ExtendRow(s, w, p);
        for (int x = 0; x < blocked; ++x) {
            // ((c0 s[x-2] + c1 s[x-1]) + c2 s[x]) + (c3 s[x+1] + c4 s[x+2]),
            // positions clamped into the extended row.
            float leftPart = (coeffs[0] * s[ClampIndex(x - 2, p - 1)] + coeffs[1] * s[ClampIndex(x - 1, p - 1)]) +
                             coeffs[2] * s[x];
            float rightPart = coeffs[3] * s[ClampIndex(x + 1, p - 1)] + coeffs[4] * s[ClampIndex(x + 2, p - 1)];
            d[x] = leftPart + rightPart;
        }
    }
}

} // namespace MotionVector
