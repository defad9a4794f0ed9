// The smoothness term's action on the current flow: every link between a pixel
// p and its right or lower neighbour q moves w x (flow(q) - flow(p)) from q to
// p, so dst gains the weighted divergence of the flow's gradient.
#include <cstddef>

#include "common/mv_clock.h"
#include "common/mv_log.h"
#include "refine/mv_refine.h"
#include "refine/simd/vec4.h"

namespace MotionVector {
namespace {

using OHOS::HiviewDFX::HiLog;
using namespace simd;

// One row's horizontal links. Pixel c receives -d(c - 1) from its left link
// first and then +d(c) from its right link, in that order, so four pixels can
// take both at once: (dst - d(c - 1)) + d(c).
void HorizontalLinksRow(float *dst, const float *flow, const float *weights, int width)
{
    if (width < 2) {
        return;
    }
    auto link = [&](int c) { return weights[c] * (flow[c + 1] - flow[c]); };
    dst[0] = dst[0] + link(0);
    int c = 1;
    for (; c + 3 <= width - 2; c += 4) {
        const Vec4 leftLinks = Mul(Load(weights + c - 1), Sub(Load(flow + c), Load(flow + c - 1)));
        const Vec4 rightLinks = Mul(Load(weights + c), Sub(Load(flow + c + 1), Load(flow + c)));
        Store(dst + c, Add(Sub(Load(dst + c), leftLinks), rightLinks));
    }
    for (; c <= width - 2; ++c) {
        dst[c] = (dst[c] - link(c - 1)) + link(c);
    }
    dst[width - 1] = dst[width - 1] - link(width - 2);
}

void HorizontalLinksRowScalar(float *dst, const float *flow, const float *weights, int width)
{
    for (int c = 0; c + 1 < width; ++c) {
        const float d = weights[c] * (flow[c + 1] - flow[c]);
        dst[c] += d;
        dst[c + 1] -= d;
    }
}

} // namespace

void MvRefine::SubLaplacian(MvGrayIm &dst, MvGrayIm &flow, MvGrayIm const &horizWeights,
                            MvGrayIm const &vertWeights)
{
    timespec start = MvNow();
    const int width = flow.width;
    for (int r = 0; r < flow.height; ++r) {
        const ptrdiff_t row = static_cast<ptrdiff_t>(r) * width;
        HorizontalLinksRow(dst.data + row, flow.data + row, horizWeights.data + row, width);
    }
    // Vertical links: see SubLaplacianScalar.
    const ptrdiff_t s = flow.stride;
    const ptrdiff_t links = static_cast<ptrdiff_t>(flow.height - 1) * s;
    for (ptrdiff_t i = 0; i + 4 <= links; i += 4) {
        const Vec4 d = Mul(Load(vertWeights.data + i), Sub(Load(flow.data + i + s), Load(flow.data + i)));
        Store(dst.data + i, Add(Load(dst.data + i), d));
        Store(dst.data + i + s, Sub(Load(dst.data + i + s), d));
    }
    HiLog::Info(MV_LOG_LABEL, "SubLaplacian Time_Cost(%lld)ms", MvElapsedMs(start));
}

void MvRefine::SubLaplacianScalar(MvGrayIm &dst, MvGrayIm &flow, MvGrayIm const &horizWeights,
                                  MvGrayIm const &vertWeights)
{
    // Horizontal links row by row, rows addressed as runs of width elements.
    const int width = flow.width;
    for (int r = 0; r < flow.height; ++r) {
        const ptrdiff_t row = static_cast<ptrdiff_t>(r) * width;
        HorizontalLinksRowScalar(dst.data + row, flow.data + row, horizWeights.data + row, width);
    }
    // Vertical links after all rows, over the whole groups of four among the
    // (height - 1) x stride elements that have a lower neighbour.
    const ptrdiff_t s = flow.stride;
    const ptrdiff_t links = static_cast<ptrdiff_t>(flow.height - 1) * s;
    const ptrdiff_t grouped = links < 4 ? 0 : links / 4 * 4;
    for (ptrdiff_t i = 0; i < grouped; ++i) {
        const float d = vertWeights.data[i] * (flow.data[i + s] - flow.data[i]);
        dst.data[i] += d;
        dst.data[i + s] -= d;
    }
}

} // namespace MotionVector
