// The four-lane vertical passes of orders 1 and 2 and their scalar twins.
//
// Rows are independent along a column, so every element of the stride is
// filtered four at a time without copies. The taps that fall above the first
// or below the last row read the edge row; they are folded into one summed
// coefficient for the border rows.
#include <cstddef>

#include "common/mv_log.h"
#include "refine/mv_conv.h"
#include "refine/simd/vec4.h"

namespace MotionVector {
namespace {

using OHOS::HiviewDFX::HiLog;
using namespace simd;

inline const float *Row(const MvGrayIm &plane, int y)
{
    return plane.data + static_cast<ptrdiff_t>(y) * plane.stride;
}

inline float *Row(MvGrayIm &plane, int y, int stride)
{
    return plane.data + static_cast<ptrdiff_t>(y) * stride;
}

} // namespace

void MvConv::ConvVertFast3(MvGrayIm &dst, const MvGrayIm &src) const
{
    if (!isReady) {
        HiLog::Error(MV_LOG_LABEL, "isReady is false");
        return;
    }
    const int h = src.height;
    const int p = src.stride;
    const Vec4 c0 = Set1(coeffs[0]);
    const Vec4 c1 = Set1(coeffs[1]);
    const Vec4 c2 = Set1(coeffs[2]);
    const Vec4 top = Set1(coeffs[0] + coeffs[1]);
    const Vec4 bottom = Set1(coeffs[1] + coeffs[2]);
    // Row formulas: see ConvVertFast3Scalar.
    for (int y = 0; y < h; ++y) {
        float *d = Row(dst, y, p);
        const float *s = Row(src, y);
        for (int x = 0; x + 4 <= p; x += 4) {
            Vec4 value;
            if (y == 0) {
                value = Add(Mul(top, Load(s + x)), Mul(c2, Load(s + p + x)));
            } else if (y == h - 1) {
                value = Add(Mul(c0, Load(s - p + x)), Mul(bottom, Load(s + x)));
            } else {
                value = Add(Add(Mul(c0, Load(s - p + x)), Mul(c1, Load(s + x))), Mul(c2, Load(s + p + x)));
            }
            Store(d + x, value);
        }
    }
}

void MvConv::ConvVertFast3Scalar(MvGrayIm &dst, const MvGrayIm &src) const
{
    const int h = src.height;
    const int p = src.stride;
    const int blocked = p / 4 * 4;
    const float c0 = coeffs[0];
    const float c1 = coeffs[1];
    const float c2 = coeffs[2];
    for (int y = 0; y < h; ++y) {
        float *d = Row(dst, y, p);
        const float *s = Row(src, y);
        for (int x = 0; x < blocked; ++x) {
            if (y == 0) {
                // The tap above the first row reads it again.
                d[x] = (c0 + c1) * s[x] + c2 * s[p + x];
            } else if (y == h - 1) {
                d[x] = c0 * s[x - p] + (c1 + c2) * s[x];
            } else {
                d[x] = (c0 * s[x - p] + c1 * s[x]) + c2 * s[p + x];
            }
        }
    }
}

void MvConv::ConvVertFast5(MvGrayIm &dst, const MvGrayIm &src) const
{
    if (!isReady) {
        HiLog::Error(MV_LOG_LABEL, "isReady is false");
        return;
    }
    const int h = src.height;
    const int p = src.stride;
    const Vec4 c0 = Set1(coeffs[0]);
    const Vec4 c1 = Set1(coeffs[1]);
    const Vec4 c2 = Set1(coeffs[2]);
    const Vec4 c3 = Set1(coeffs[3]);
    const Vec4 c4 = Set1(coeffs[4]);
    const Vec4 c01 = Set1(coeffs[0] + coeffs[1]);
    const Vec4 c012 = Set1((coeffs[0] + coeffs[1]) + coeffs[2]);
    const Vec4 c34 = Set1(coeffs[3] + coeffs[4]);
    const Vec4 c234 = Set1((coeffs[2] + coeffs[3]) + coeffs[4]);
    // Row formulas: see ConvVertFast5Scalar.
    for (int y = 0; y < h; ++y) {
        float *d = Row(dst, y, p);
        const float *s = Row(src, y);
        for (int x = 0; x + 4 <= p; x += 4) {
            const float *at = s + x;
            Vec4 value;
            if (y == 0) {
                value = Add(Add(Mul(c012, Load(at)), Mul(c3, Load(at + p))), Mul(c4, Load(at + 2 * p)));
            } else if (y == 1) {
                value = Add(Add(Add(Mul(c01, Load(at - p)), Mul(c2, Load(at))), Mul(c3, Load(at + p))),
                            Mul(c4, Load(at + 2 * p)));
            } else if (y == h - 2) {
                value = Add(Add(Mul(c0, Load(at - 2 * p)), Mul(c1, Load(at - p))),
                            Add(Mul(c2, Load(at)), Mul(c34, Load(at + p))));
            } else if (y == h - 1) {
                value = Add(Add(Mul(c234, Load(at)), Mul(c1, Load(at - p))), Mul(c0, Load(at - 2 * p)));
            } else {
                value = Add(Add(Add(Mul(c0, Load(at - 2 * p)), Mul(c1, Load(at - p))),
                                Add(Mul(c2, Load(at)), Mul(c3, Load(at + p)))),
                            Mul(c4, Load(at + 2 * p)));
            }
            Store(d + x, value);
        }
    }
}

void MvConv::ConvVertFast5Scalar(MvGrayIm &dst, const MvGrayIm &src) const
{
    const int h = src.height;
    const int p = src.stride;
    const int blocked = p / 4 * 4;
    const float c0 = coeffs[0];
    const float c1 = coeffs[1];
    const float c2 = coeffs[2];
    const float c3 = coeffs[3];
    const float c4 = coeffs[4];
    for (int y = 0; y < h; ++y) {
        float *d = Row(dst, y, p);
        const float *s = Row(src, y);
        for (int x = 0; x < blocked; ++x) {
            const float *at = s + x;
            if (y == 0) {
                // Taps -2, -1 and 0 all read row 0.
                d[x] = (((c0 + c1) + c2) * at[0] + c3 * at[p]) + c4 * at[2 * p];
            } else if (y == 1) {
                // Taps -2 and -1 both read row 0.
                d[x] = (((c0 + c1) * at[-p] + c2 * at[0]) + c3 * at[p]) + c4 * at[2 * p];
            } else if (y == h - 2) {
                // Taps +1 and +2 both read the last row.
                d[x] = (c0 * at[-2 * p] + c1 * at[-p]) + (c2 * at[0] + (c3 + c4) * at[p]);
            } else if (y == h - 1) {
                // Taps 0, +1 and +2 all read the last row; the sum runs backwards.
                d[x] = (((c2 + c3) + c4) * at[0] + c1 * at[-p]) + c0 * at[-2 * p];
            } else {
                d[x] = ((c0 * at[-2 * p] + c1 * at[-p]) + (c2 * at[0] + c3 * at[p])) + c4 * at[2 * p];
            }
        }
    }
}

} // namespace MotionVector
