// Bilinear warping of the second image by the flow, with a validity mask.
// Positions outside the image are still sampled, from clamped indices; only
// the mask tells that they left it.
#include <cstddef>
#include <cstdint>

#include "common/mv_clock.h"
#include "common/mv_log.h"
#include "refine/float_to_int.h"
#include "refine/mv_refine.h"
#include "refine/simd/lanes.h"

namespace MotionVector {
namespace {

using OHOS::HiviewDFX::HiLog;
using namespace simd;

inline int Clamp(int64_t value, int last)
{
    return value < 0 ? 0 : (value > last ? last : static_cast<int>(value));
}

struct WarpPlanes {
    float *dst;
    float *mask;
    const float *src;
    const float *flowX;
    const float *flowY;
    int width;
    int height;
    ptrdiff_t stride;
};

// Pixel (r, c) one by one.
inline void WarpPixel(const WarpPlanes &m, int r, int c)
{
    const int w = m.width;
    const int h = m.height;
    const ptrdiff_t i = r * m.stride + c;
    const float x = m.flowX[i] + static_cast<float>(c);
    const float y = m.flowY[i] + static_cast<float>(r);
    m.mask[i] = (x >= 0.0f && x <= static_cast<float>(w - 1) && y >= 0.0f && y <= static_cast<float>(h - 1)) ? 1.0f
                                                                                                              : 0.0f;
    // Truncation, not the floor: for -1 < x < 0 the cell is column 0 and the
    // fraction is negative. A position that is NaN or beyond the int range (a
    // wild flow) saturates; the cell's second index is formed in 64 bits so
    // that it cannot overflow.
    const int32_t xi = TruncToInt32Saturated(x);
    const int32_t yi = TruncToInt32Saturated(y);
    const float fx = x - static_cast<float>(xi);
    const float fy = y - static_cast<float>(yi);
    const int x0 = Clamp(xi, w - 1);
    const int x1 = Clamp(int64_t{xi} + 1, w - 1);
    const int y0 = Clamp(yi, h - 1);
    const int y1 = Clamp(int64_t{yi} + 1, h - 1);
    const float *row0 = m.src + y0 * m.stride;
    const float *row1 = m.src + y1 * m.stride;
    const float a = (1.0f - fy) * ((1.0f - fx) * row0[x0]);
    const float b = (1.0f - fy) * (fx * row0[x1]);
    const float c2 = fy * ((1.0f - fx) * row1[x0]);
    const float d = fy * (fx * row1[x1]);
    m.dst[i] = ((a + b) + c2) + d;
}

// Pixels (r, c) .. (r, c + 3): WarpPixel in four lanes; only the four
// corner samples of each lane are fetched one by one.
inline void WarpPixels4(const WarpPlanes &m, int r, int c, Vec4 columns)
{
    const int w = m.width;
    const int h = m.height;
    const ptrdiff_t i = r * m.stride + c;
    const Vec4 x = Add(Load(m.flowX + i), columns);
    const Vec4 y = Add(Load(m.flowY + i), Set1(static_cast<float>(r)));
    const Vec4 zero = Zero();
    const Mask4 inside = And(And(GreaterEqual(x, zero), LessEqual(x, Set1(static_cast<float>(w - 1)))),
                             And(GreaterEqual(y, zero), LessEqual(y, Set1(static_cast<float>(h - 1)))));
    Store(m.mask + i, Select(inside, Set1(1.0f), zero));
    const Int4 xi = TruncToInt32Saturated(x);
    const Int4 yi = TruncToInt32Saturated(y);
    const Vec4 fx = Sub(x, ToFloat(xi));
    const Vec4 fy = Sub(y, ToFloat(yi));
    // clamp(xi + 1) as clamp(xi, -1, last - 1) + 1, which cannot overflow.
    alignas(16) int32_t x0[4];
    alignas(16) int32_t x1[4];
    alignas(16) int32_t y0[4];
    alignas(16) int32_t y1[4];
    Store(x0, Clamp(xi, 0, w - 1));
    Store(x1, Add(Clamp(xi, -1, w - 2), 1));
    Store(y0, Clamp(yi, 0, h - 1));
    Store(y1, Add(Clamp(yi, -1, h - 2), 1));
    float s00[4];
    float s01[4];
    float s10[4];
    float s11[4];
    for (int k = 0; k < 4; ++k) {
        const float *row0 = m.src + y0[k] * m.stride;
        const float *row1 = m.src + y1[k] * m.stride;
        s00[k] = row0[x0[k]];
        s01[k] = row0[x1[k]];
        s10[k] = row1[x0[k]];
        s11[k] = row1[x1[k]];
    }
    const Vec4 one = Set1(1.0f);
    const Vec4 restX = Sub(one, fx);
    const Vec4 restY = Sub(one, fy);
    const Vec4 a = Mul(restY, Mul(restX, FromLanes(s00[0], s00[1], s00[2], s00[3])));
    const Vec4 b = Mul(restY, Mul(fx, FromLanes(s01[0], s01[1], s01[2], s01[3])));
    const Vec4 c2 = Mul(fy, Mul(restX, FromLanes(s10[0], s10[1], s10[2], s10[3])));
    const Vec4 d = Mul(fy, Mul(fx, FromLanes(s11[0], s11[1], s11[2], s11[3])));
    Store(m.dst + i, Add(Add(Add(a, b), c2), d));
}

WarpPlanes PlanesOf(MvGrayIm &dst, MvGrayIm &mask, MvGrayIm const &src, MvGrayIm const &flowX,
                    MvGrayIm const &flowY)
{
    return WarpPlanes{dst.data, mask.data, src.data, flowX.data, flowY.data, src.width, src.height, src.stride};
}

} // namespace

void ImageWarp(MvGrayIm &dst, MvGrayIm &mask, MvGrayIm const &src, MvGrayIm const &flowX, MvGrayIm const &flowY)
{
    timespec start = MvNow();
    const WarpPlanes m = PlanesOf(dst, mask, src, flowX, flowY);
    const Vec4 firstColumns = FromLanes(0.0f, 1.0f, 2.0f, 3.0f);
    for (int r = 0; r < m.height; ++r) {
        int c = 0;
        // Column numbers are exact in single precision, so adding 4 gives
        // the converted column of every lane.
        Vec4 columns = firstColumns;
        for (; c + 4 <= m.width; c += 4) {
            WarpPixels4(m, r, c, columns);
            columns = Add(columns, Set1(4.0f));
        }
        for (; c < m.width; ++c) {
            WarpPixel(m, r, c);
        }
    }
    HiLog::Info(MV_LOG_LABEL, "ImageWarp Time_Cost(%lld)ms", MvElapsedMs(start));
}

void ImageWarpScalar(MvGrayIm &dst, MvGrayIm &mask, MvGrayIm const &src, MvGrayIm const &flowX,
                     MvGrayIm const &flowY)
{
    const WarpPlanes m = PlanesOf(dst, mask, src, flowX, flowY);
    for (int r = 0; r < m.height; ++r) {
        for (int c = 0; c < m.width; ++c) {
            WarpPixel(m, r, c);
        }
    }
}

} // namespace MotionVector
