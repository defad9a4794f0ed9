// Bilinear warping of the second image by the flow, with a validity mask.
// Positions outside the image are still sampled, from clamped indices; only
// the mask tells that they left it.
#include <cstddef>
#include <cstdint>

#include "float_to_int.h"
#include "image_warp.h"
#include "mv_clock.h"
#include "mv_log.h"

namespace MotionVector {
namespace {

using OHOS::HiviewDFX::HiLog;

inline int Clamp(int64_t value, int last)
{
    return value < 0 ? 0 : (value > last ? last : static_cast<int>(value));
}

} // namespace

void ImageWarp(MvGrayIm &dst, MvGrayIm &mask, MvGrayIm const &src, MvGrayIm const &flowX, MvGrayIm const &flowY)
{
    timespec start = MvNow();
    const int w = src.width;
    const int h = src.height;
    const ptrdiff_t s = src.stride;
    const float lastX = static_cast<float>(w - 1);
    const float lastY = static_cast<float>(h - 1);
    for (int r = 0; r < h; ++r) {
        for (int c = 0; c < w; ++c) {
            const ptrdiff_t i = r * s + c;
            const float x = flowX.data[i] + static_cast<float>(c);
            const float y = flowY.data[i] + static_cast<float>(r);
            mask.data[i] = (x >= 0.0f && x <= lastX && y >= 0.0f && y <= lastY) ? 1.0f : 0.0f;
            // Truncation, not the floor: for -1 < x < 0 the cell is column 0
            // and the fraction is negative. A position that is NaN or beyond
            // the int range (a wild flow) saturates; the cell's second index
            // is formed in 64 bits so that it cannot overflow.
            const int32_t xi = TruncToInt32Saturated(x);
            const int32_t yi = TruncToInt32Saturated(y);
            const float fx = x - static_cast<float>(xi);
            const float fy = y - static_cast<float>(yi);
            const int x0 = Clamp(xi, w - 1);
            const int x1 = Clamp(int64_t{xi} + 1, w - 1);
            const int y0 = Clamp(yi, h - 1);
            const int y1 = Clamp(int64_t{yi} + 1, h - 1);
            const float *row0 = src.data + y0 * s;
            const float *row1 = src.data + y1 * s;
            const float a = (1.0f - fy) * ((1.0f - fx) * row0[x0]);
            const float b = (1.0f - fy) * (fx * row0[x1]);
            const float c2 = fy * ((1.0f - fx) * row1[x0]);
            const float d = fy * (fx * row1[x1]);
            dst.data[i] = ((a + b) + c2) + d;
        }
    }
    HiLog::Info(MV_LOG_LABEL, "ImageWarp Time_Cost(%lld)ms", MvElapsedMs(start));
}

} // namespace MotionVector
