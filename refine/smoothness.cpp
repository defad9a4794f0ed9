// The smoothness term's link weights: for each link between neighbours p and
// q, (g(p) + g(q)) x halfSmoothWeight divided by the robust penalty's
// sqrt(|grad u|^2 + |grad v|^2 + eps), with the flow gradient taken at the
// link's midpoint.
#include <cmath>
#include <cstddef>

#include "mv_clock.h"
#include "mv_log.h"
#include "mv_refine.h"
#include "securec.h"

namespace MotionVector {
namespace {

using OHOS::HiviewDFX::HiLog;

constexpr float kPenaltyEpsilon = 0x1.0c6f7cp-20f; // 0.001 x 0.001 in single precision

} // namespace

void MvRefine::ComputeSmoothness(MvConv &conv)
{
    timespec start = MvNow();
    const int w = flowU.width;
    const int h = flowU.height;
    const float *u = flowU.data;
    const float *v = flowV.data;
    const float *g = dpsisWeight.data;
    auto at = [w](int r, int c) { return static_cast<ptrdiff_t>(r) * w + c; };

    // Forward differences: along rows into ix (u) and iz (v), along columns
    // into iy (u) and ixx (v). The last column, and the last row, keep what
    // they held.
    for (int r = 0; r < h; ++r) {
        for (int c = 0; c + 1 < w; ++c) {
            ix.data[at(r, c)] = u[at(r, c + 1)] - u[at(r, c)];
            iz.data[at(r, c)] = v[at(r, c + 1)] - v[at(r, c)];
        }
    }
    for (int r = 0; r + 1 < h; ++r) {
        for (int c = 0; c < w; ++c) {
            iy.data[at(r, c)] = u[at(r + 1, c)] - u[at(r, c)];
            ixx.data[at(r, c)] = v[at(r + 1, c)] - v[at(r, c)];
        }
    }
    // Central derivatives across the links.
    conv.ConvHoriz(ixy, flowU);
    conv.ConvHoriz(ixz, flowV);
    conv.ConvVert(iyy, flowU);
    conv.ConvVert(iyz, flowV);

    for (int r = 0; r < h; ++r) {
        for (int c = 0; c + 1 < w; ++c) {
            const ptrdiff_t p = at(r, c);
            const float uy = (iyy.data[p] + iyy.data[p + 1]) * 0.5f;
            const float vy = (iyz.data[p] + iyz.data[p + 1]) * 0.5f;
            const float penalty = std::sqrt(((ix.data[p] * ix.data[p] + uy * uy) + (iz.data[p] * iz.data[p] + vy * vy)) +
                                            kPenaltyEpsilon);
            smoothHoriz.data[p] = ((g[p] + g[p + 1]) * halfSmoothWeight) / penalty;
        }
        if (w > 0) {
            smoothHoriz.data[at(r, w - 1)] = 0.0f;
        }
    }
    if (h > 1) {
        for (int r = 0; r + 1 < h; ++r) {
            for (int c = 0; c < w; ++c) {
                const ptrdiff_t p = at(r, c);
                const ptrdiff_t below = p + w;
                const float ux = (ixy.data[p] + ixy.data[below]) * 0.5f;
                const float vx = (ixz.data[p] + ixz.data[below]) * 0.5f;
                const float penalty = std::sqrt(
                    ((iy.data[p] * iy.data[p] + ux * ux) + (ixx.data[p] * ixx.data[p] + vx * vx)) + kPenaltyEpsilon);
                smoothVert.data[p] = ((g[p] + g[below]) * halfSmoothWeight) / penalty;
            }
        }
    }
    const size_t rowBytes = static_cast<size_t>(w) * sizeof(float);
    if (memset_s(smoothVert.data + static_cast<ptrdiff_t>(h - 1) * w, rowBytes, 0, rowBytes) != EOK) {
        HiLog::Error(MV_LOG_LABEL, "%s(%d), memset  error", "ComputeSmoothness", 635);
    }
    HiLog::Info(MV_LOG_LABEL, "ComputeSmoothness Time_Cost(%lld)ms", MvElapsedMs(start));
}

} // namespace MotionVector
