#include "refine/post_process.h"

#include <cstddef>
#include <cstdint>

#include "common/mv_clock.h"
#include "common/mv_geometry.h"
#include "common/mv_log.h"
#include "refine/flow_copy.h"
#include "securec.h"

namespace MotionVector {
namespace {

using OHOS::HiviewDFX::HiLog;

constexpr int kPlaneFloats = MV_IN_IMAGE_W * MV_IN_IMAGE_H;
constexpr int kFlowChannels = 2;

// ITU-R BT.601 luma of the pixels' first, second and third bytes (R, G, B),
// one by one: what the kernels' luminance computes eight pixels at a time.
void LuminanceOneByOne(MvGrayIm &plane, const uint8_t *pixels)
{
    const ptrdiff_t count = static_cast<ptrdiff_t>(plane.width) * plane.height;
    for (ptrdiff_t i = 0; i < count; ++i) {
        const float red = static_cast<float>(pixels[3 * i]);
        const float green = static_cast<float>(pixels[3 * i + 1]);
        const float blue = static_cast<float>(pixels[3 * i + 2]);
        plane.data[i] = (red * 0.299f + green * 0.587f) + blue * 0.114f;
    }
}

} // namespace

void PostProcess::Luminance(MvGrayIm &plane, const uint8_t *pixels)
{
    if (mvRefine.TakesFusedKernels()) {
        fast::KernelsFor(mvRefine.KernelTargetInUse()).luminance(pixels, plane.data);
    } else {
        LuminanceOneByOne(plane, pixels);
    }
}

PostProcess::PostProcess(int width, int height)
    : flowWidth(width), flowHeight(height), mvRefine(MV_IN_IMAGE_H, MV_IN_IMAGE_W)
{
    this->height = height;
    this->width = width;
}

int PostProcess::Create()
{
    return 0;
}

void PostProcess::Destroy()
{
}

int PostProcess::PostProcessMain(float *flow, MVFovParamIn const &paramIn, MVFovParamOut &paramOut)
{
    if (flow == nullptr || paramOut.flowImg.flowPtr == nullptr || paramIn.frameHeight != height ||
        paramIn.frameWidth != width) {
        HiLog::Error(MV_LOG_LABEL, "Error:input flow is null or paramOut.flowImg.flowPtr is nullptr or frameSize "
                                   "and flowSize not equal");
        return 0;
    }
    HiLog::Info(MV_LOG_LABEL, "Post processing:flowWidth = %d,flowHeight = %d,flowChannel = %d", flowWidth,
                flowHeight, kFlowChannels);
    float *out = paramOut.flowImg.flowPtr;

    if (paramIn.flowMode != 0) {
        WriteGeometry(paramOut);
        if (paramIn.flowMode == 1) {
            const int64_t floats = static_cast<int64_t>(kFlowChannels) * flowWidth * flowHeight;
            const size_t bytes = floats > 0 ? static_cast<size_t>(floats) * sizeof(float) : 0;
            if (memcpy_s(out, bytes, flow, bytes) != EOK) {
                HiLog::Error(MV_LOG_LABEL, "%s(%d), memcopy  error", "PostProcessMain", 109);
            }
        }
        return 0;
    }

    timespec start = MvNow();
    VariationalParam param = BuiltInVariationalParam();
    Luminance(mvRefine.im0, paramIn.imageBuffer[0].data);
    Luminance(mvRefine.im1, paramIn.imageBuffer[1].data);
    // The network's tensor is read, never written: a faulty value is replaced
    // in the workspace only, before the SOR could spread it over the frame.
    const size_t replaced = CopyNetworkFlow(mvRefine.flowU.data, flow, kPlaneFloats) +
                            CopyNetworkFlow(mvRefine.flowV.data, flow + kPlaneFloats, kPlaneFloats);
    if (replaced != 0) {
        HiLog::Error(MV_LOG_LABEL, "network flow has %d values that are not finite or above %d px in magnitude, "
                                   "replaced by 0", static_cast<int>(replaced), MV_NETWORK_FLOW_LIMIT_PX);
    }
    // Even from bounded flows a pixel's 2 x 2 system may round to a zero
    // determinant and its update to NaN; any NaN leaves with one bit pattern,
    // the same on every architecture (CopyCanonicalNan, which the fused
    // refinement does with its last flow update). A refinement that could not
    // run has written nothing: the frame fails and the host's record is left
    // as it came.
    if (mvRefine.ProcessAndCopyOut(param, out, out + kPlaneFloats) != 0) {
        return -1;
    }
    WriteGeometry(paramOut);
    HiLog::Info(MV_LOG_LABEL, "VariationalRefine Time_Cost(%lld)ms", MvElapsedMs(start));
    return 0;
}

void PostProcess::WriteGeometry(MVFovParamOut &paramOut) const
{
    paramOut.flowImg.flowWidth = flowWidth;
    paramOut.flowImg.flowHeight = flowHeight;
    paramOut.flowImg.flowChannel = kFlowChannels;
}

} // namespace MotionVector
