// The QBHD model's frame conversion and flow hand-over.
#include <cstddef>
#include <cstdint>

#include "algo/motion_vector_algo.h"
#include "common/mv_geometry.h"
#include "common/mv_log.h"
#include "refine/simd/stream_copy.h"
#include "securec.h"

using OHOS::HiviewDFX::HiLog;

namespace MotionVector {
namespace {

constexpr size_t QBHD_PIXELS = static_cast<size_t>(MV_QBHD_IMAGE_W) * MV_QBHD_IMAGE_H;
constexpr size_t QBHD_INPUT_BYTES = QBHD_PIXELS * sizeof(float);
constexpr size_t QBHD_FLOW_BYTES = 2 * QBHD_PIXELS * sizeof(float);

// Whether two ranges of `bytes` bytes share a byte; ranges at the same address do.
bool RangesMeet(const void *first, const void *second, size_t bytes)
{
    const uintptr_t a = reinterpret_cast<uintptr_t>(first);
    const uintptr_t b = reinterpret_cast<uintptr_t>(second);
    return a < b ? b - a < bytes : a - b < bytes;
}

} // namespace

int MotionVectorAlgo::PreProcessCoreQBHD(const MVFovParamIn &paramIn)
{
    if (paramIn.frameWidth != MV_QBHD_IMAGE_W || paramIn.frameHeight != MV_QBHD_IMAGE_H ||
        paramIn.frameStride != MV_QBHD_IMAGE_W) {
        HiLog::Error(MV_LOG_LABEL, "Error Preprocess paramIn, frameWidth=%d, frameHeight=%d, frameStride=%d",
                     paramIn.frameWidth, paramIn.frameHeight, paramIn.frameStride);
        return -1;
    }
    if (!InputsFitFramePair()) {
        return -1;
    }
    for (int index = 0; static_cast<uint64_t>(index) < pModelManager->GetInputTensorsSize(); index++) {
        float *tensor = static_cast<float *>(InputBuffer(index, QBHD_INPUT_BYTES));
        if (tensor == nullptr) {
            return -2;
        }
        // Streaming stores: the tensor is left for the NPU, not read here again.
        simd::StreamBytesToFloats(tensor, paramIn.imageBuffer[index].data, QBHD_PIXELS);
    }
    return 0;
}

void MotionVectorAlgo::PostProcessCoreQBHD(const MVFovParamIn &paramIn, MVFovParamOut &paramOut)
{
    const void *flow = pModelManager->GetNthOuputTensorBuffer(0);
    float *flowPtr = paramOut.flowImg.flowPtr;
    const size_t outputBytes = pModelManager->GetNthOutputTensorSize(0);
    if (flow != nullptr && outputBytes < QBHD_FLOW_BYTES) {
        HiLog::Error(MV_LOG_LABEL, "output tensor holds %zu bytes, %zu needed", outputBytes, QBHD_FLOW_BYTES);
    }
    if (flow == nullptr || flowPtr == nullptr || paramIn.frameHeight != MV_QBHD_IMAGE_H ||
        paramIn.frameWidth != MV_QBHD_IMAGE_W || outputBytes < QBHD_FLOW_BYTES) {
        HiLog::Error(MV_LOG_LABEL, "buffer or size is invalid");
        return;
    }
    paramOut.flowImg.flowWidth = MV_QBHD_IMAGE_W;
    paramOut.flowImg.flowHeight = MV_QBHD_IMAGE_H;
    paramOut.flowImg.flowChannel = 2;
    // Both buffers exist and the sizes agree, so memcpy_s can fail only for
    // buffers that meet. Separate ones take the streaming copy, which leaves
    // the caches alone (the library does not read the flow again); meeting
    // ones still go through memcpy_s and its result.
    if (!RangesMeet(flowPtr, flow, QBHD_FLOW_BYTES)) {
        simd::StreamCopy(flowPtr, flow, QBHD_FLOW_BYTES);
    } else if (memcpy_s(flowPtr, QBHD_FLOW_BYTES, flow, QBHD_FLOW_BYTES) != EOK) {
        HiLog::Error(MV_LOG_LABEL, "%s(%d), memcopy  error", "PostProcessCoreQBHD", 278);
    }
    HiLog::Info(MV_LOG_LABEL, "postprocess QBHD finish");
}

} // namespace MotionVector
