// The smoothness term's link weights: for each link between neighbours p and
// q, (g(p) + g(q)) x halfSmoothWeight divided by the robust penalty's
// sqrt(|grad u|^2 + |grad v|^2 + eps), with the flow gradient taken at the
// link's midpoint. Square roots and divisions are exact, so four lanes give
// the bits of the one-by-one forms.
#include <cmath>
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

constexpr float kPenaltyEpsilon = 0x1.0c6f7cp-20f; // 0.001 x 0.001 in single precision

struct LinkPlanes {
    const float *u;
    const float *v;
    const float *g;
    float *alongU;   // forward difference of u along the link (ix or iy)
    float *alongV;   // of v (iz or ixx)
    float *crossU;   // central derivative of u across the link (iyy or ixy)
    float *crossV;   // of v (iyz or ixz)
    float *weight;
};

// The weight of the link from p to p + step.
inline float LinkWeight(const LinkPlanes &m, ptrdiff_t p, ptrdiff_t step, float halfSmoothWeight)
{
    const float cu = (m.crossU[p] + m.crossU[p + step]) * 0.5f;
    const float cv = (m.crossV[p] + m.crossV[p + step]) * 0.5f;
    const float penalty =
        std::sqrt(((m.alongU[p] * m.alongU[p] + cu * cu) + (m.alongV[p] * m.alongV[p] + cv * cv)) + kPenaltyEpsilon);
    return ((m.g[p] + m.g[p + step]) * halfSmoothWeight) / penalty;
}

// The same for the four links from p .. p + 3.
inline void LinkWeights4(const LinkPlanes &m, ptrdiff_t p, ptrdiff_t step, Vec4 halfSmoothWeight)
{
    const Vec4 half = Set1(0.5f);
    const Vec4 cu = Mul(Add(Load(m.crossU + p), Load(m.crossU + p + step)), half);
    const Vec4 cv = Mul(Add(Load(m.crossV + p), Load(m.crossV + p + step)), half);
    const Vec4 au = Load(m.alongU + p);
    const Vec4 av = Load(m.alongV + p);
    const Vec4 penalty =
        Sqrt(Add(Add(Add(Mul(au, au), Mul(cu, cu)), Add(Mul(av, av), Mul(cv, cv))), Set1(kPenaltyEpsilon)));
    Store(m.weight + p, Div(Mul(Add(Load(m.g + p), Load(m.g + p + step)), halfSmoothWeight), penalty));
}

// dst(k) = src(k + step) - src(k) for k = first .. first + count - 1.
template <bool kLanes>
inline void ForwardDifference(float *dst, const float *src, ptrdiff_t first, ptrdiff_t count, ptrdiff_t step)
{
    ptrdiff_t k = first;
    const ptrdiff_t end = first + count;
    if (kLanes) {
        for (; k + 4 <= end; k += 4) {
            Store(dst + k, Sub(Load(src + k + step), Load(src + k)));
        }
    }
    for (; k < end; ++k) {
        dst[k] = src[k + step] - src[k];
    }
}

} // namespace

// Forward differences along rows into ix (u) and iz (v), along columns into
// iy (u) and ixx (v). The last column, and the last row, keep what they held.
template <bool kLanes>
void MvRefine::FlowDifferences()
{
    const int w = flowU.width;
    const int h = flowU.height;
    for (int r = 0; r < h; ++r) {
        const ptrdiff_t rowStart = static_cast<ptrdiff_t>(r) * w;
        ForwardDifference<kLanes>(ix.data, flowU.data, rowStart, w - 1, 1);
        ForwardDifference<kLanes>(iz.data, flowV.data, rowStart, w - 1, 1);
    }
    if (h > 1) {
        const ptrdiff_t upper = static_cast<ptrdiff_t>(h - 1) * w;
        ForwardDifference<kLanes>(iy.data, flowU.data, 0, upper, w);
        ForwardDifference<kLanes>(ixx.data, flowV.data, 0, upper, w);
    }
}

// Horizontal links row by row, with 0 for the last column's missing link;
// vertical links for every row but the last.
template <bool kLanes>
void MvRefine::LinkWeights()
{
    const int w = flowU.width;
    const int h = flowU.height;
    const Vec4 halfWeight = Set1(halfSmoothWeight);
    const LinkPlanes horizontal{flowU.data, flowV.data, dpsisWeight.data, ix.data, iz.data, iyy.data, iyz.data,
                                smoothHoriz.data};
    for (int r = 0; r < h; ++r) {
        const ptrdiff_t rowStart = static_cast<ptrdiff_t>(r) * w;
        ptrdiff_t p = rowStart;
        const ptrdiff_t linksEnd = rowStart + w - 1;
        if (kLanes) {
            for (; p + 4 <= linksEnd; p += 4) {
                LinkWeights4(horizontal, p, 1, halfWeight);
            }
        }
        for (; p < linksEnd; ++p) {
            smoothHoriz.data[p] = LinkWeight(horizontal, p, 1, halfSmoothWeight);
        }
        if (w > 0) {
            smoothHoriz.data[linksEnd] = 0.0f;
        }
    }
    if (h > 1) {
        const LinkPlanes vertical{flowU.data, flowV.data, dpsisWeight.data, iy.data, ixx.data, ixy.data, ixz.data,
                                  smoothVert.data};
        const ptrdiff_t linksEnd = static_cast<ptrdiff_t>(h - 1) * w;
        ptrdiff_t p = 0;
        if (kLanes) {
            for (; p + 4 <= linksEnd; p += 4) {
                LinkWeights4(vertical, p, w, halfWeight);
            }
        }
        for (; p < linksEnd; ++p) {
            smoothVert.data[p] = LinkWeight(vertical, p, w, halfSmoothWeight);
        }
    }
}

template <bool kLanes>
void MvRefine::SmoothnessPasses(MvConv &conv)
{
    FlowDifferences<kLanes>();
    // Central derivatives across the links.
    conv.ConvHoriz(ixy, flowU);
    conv.ConvHoriz(ixz, flowV);
    conv.ConvVert(iyy, flowU);
    conv.ConvVert(iyz, flowV);
    LinkWeights<kLanes>();
    const int w = flowU.width;
    const int h = flowU.height;
    const size_t rowBytes = static_cast<size_t>(w) * sizeof(float);
    if (memset_s(smoothVert.data + static_cast<ptrdiff_t>(h - 1) * w, rowBytes, 0, rowBytes) != EOK) {
        HiLog::Error(MV_LOG_LABEL, "%s(%d), memset  error", "ComputeSmoothness", 635);
    }
}

void MvRefine::ComputeSmoothness(MvConv &conv)
{
    timespec start = MvNow();
    SmoothnessPasses<true>(conv);
    HiLog::Info(MV_LOG_LABEL, "ComputeSmoothness Time_Cost(%lld)ms", MvElapsedMs(start));
}

void MvRefine::ComputeSmoothnessScalar(MvConv &conv)
{
    SmoothnessPasses<false>(conv);
}

} // namespace MotionVector
