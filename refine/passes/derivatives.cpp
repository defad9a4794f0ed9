// Image derivatives of the data term and the image-edge weight of the
// smoothness term.
#include <cmath>
#include <cstddef>

#include "common/mv_clock.h"
#include "common/mv_log.h"
#include "refine/simd/mv_expf.h"
#include "refine/mv_refine.h"
#include "refine/simd/vec4.h"

namespace MotionVector {
namespace {

using OHOS::HiviewDFX::HiLog;
using namespace simd;

} // namespace

void MvRefine::MeanAndDifference(MvGrayIm const &image)
{
    const ptrdiff_t count = static_cast<ptrdiff_t>(image.height) * image.stride;
    const Vec4 half = Set1(0.5f);
    // Per lane: see MeanAndDifferenceScalar.
    for (ptrdiff_t k = 0; k + 4 <= count; k += 4) {
        const Vec4 warped = Load(im1Warped.data + k);
        const Vec4 reference = Load(image.data + k);
        Store(b1.data + k, Mul(Add(warped, reference), half));
        Store(iz.data + k, Sub(warped, reference));
    }
}

void MvRefine::MeanAndDifferenceScalar(MvGrayIm const &image)
{
    // The mean image (into b1) carries the spatial derivatives, the temporal
    // difference (into iz) the residual; whole groups of four only.
    const ptrdiff_t count = static_cast<ptrdiff_t>(image.height) * image.stride / 4 * 4;
    for (ptrdiff_t k = 0; k < count; ++k) {
        b1.data[k] = (im1Warped.data[k] + image.data[k]) * 0.5f;
        iz.data[k] = im1Warped.data[k] - image.data[k];
    }
}

void MvRefine::GetDerivatives(MvGrayIm const &image)
{
    timespec start = MvNow();
    MeanAndDifference(image);
    GrayImageConvHoriz(ix, b1, derivConv5);
    GrayImageConvVert(iy, b1, derivConv5);
    GrayImageConvHoriz(ixx, ix, derivConv5);
    GrayImageConvVert(ixy, ix, derivConv5);
    GrayImageConvVert(iyy, iy, derivConv5);
    GrayImageConvHoriz(ixz, iz, derivConv5);
    GrayImageConvVert(iyz, iz, derivConv5);
    HiLog::Info(MV_LOG_LABEL, "GetDerivatives Time_Cost(%lld)ms", MvElapsedMs(start));
}

// weight = image / 255 (exact division); its derivatives; then
// expf(|gradient| x -5) x 0.5: 0.5 where the image is flat, falling towards 0
// across strong edges. The exponential is glibc's, one element at a time on
// either path; everything around it is exact and runs four lanes at once.
template <bool kLanes>
void MvRefine::EdgeWeightPasses(MvGrayIm &image, MvConv &conv, MvGrayIm &weight)
{
    const ptrdiff_t imageCount = static_cast<ptrdiff_t>(image.height) * image.stride;
    ptrdiff_t k = 0;
    if (kLanes) {
        const Vec4 scale = Set1(255.0f);
        for (; k + 4 <= imageCount; k += 4) {
            Store(weight.data + k, Div(Load(image.data + k), scale));
        }
    }
    for (; k < imageCount; ++k) {
        weight.data[k] = image.data[k] / 255.0f;
    }
    conv.ConvHoriz(ix, weight);
    conv.ConvVert(iy, weight);
    const ptrdiff_t weightCount = static_cast<ptrdiff_t>(weight.height) * weight.stride;
    k = 0;
    if (kLanes) {
        const Vec4 slope = Set1(-5.0f);
        const Vec4 half = Set1(0.5f);
        for (; k + 4 <= weightCount; k += 4) {
            const Vec4 gx = Load(ix.data + k);
            const Vec4 gy = Load(iy.data + k);
            alignas(16) float exponent[4];
            Store(exponent, Mul(Sqrt(Add(Mul(gx, gx), Mul(gy, gy))), slope));
            for (float &e : exponent) {
                e = MvExpf(e);
            }
            Store(weight.data + k, Mul(Load(exponent), half));
        }
    }
    for (; k < weightCount; ++k) {
        const float magnitude = std::sqrt(ix.data[k] * ix.data[k] + iy.data[k] * iy.data[k]);
        weight.data[k] = MvExpf(magnitude * -5.0f) * 0.5f;
    }
}

void MvRefine::ComputeDpsisWeight(MvGrayIm &image, MvConv &conv, MvGrayIm &weight)
{
    timespec start = MvNow();
    EdgeWeightPasses<true>(image, conv, weight);
    HiLog::Info(MV_LOG_LABEL, "ComputeDpsisWeight Time_Cost(%lld)ms", MvElapsedMs(start));
}

void MvRefine::ComputeDpsisWeightScalar(MvGrayIm &image, MvConv &conv, MvGrayIm &weight)
{
    EdgeWeightPasses<false>(image, conv, weight);
}

} // namespace MotionVector
