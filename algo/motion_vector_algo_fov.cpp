// The FOV model's frame steps: both frames to the model's image-buffer inputs
// unchanged, the run, and the network's flow through PostProcess.
#include <cstddef>
#include <cstdint>

#include "algo/motion_vector_algo.h"
#include "common/mv_clock.h"
#include "common/mv_geometry.h"
#include "common/mv_log.h"
#include "refine/post_process.h"

using OHOS::HiviewDFX::HiLog;

namespace MotionVector {
namespace {

constexpr int FOV_CHANNELS = 3;
// ORNU_ImageFormat of interleaved 8-bit R, G, B.
constexpr ORNU_ImageFormat FOV_IMAGE_FORMAT = static_cast<ORNU_ImageFormat>(7);
constexpr size_t FOV_FRAME_BYTES = static_cast<size_t>(MV_IN_IMAGE_W) * MV_IN_IMAGE_H * FOV_CHANNELS;
constexpr size_t FOV_FLOW_BYTES = 2 * static_cast<size_t>(MV_IN_IMAGE_W) * MV_IN_IMAGE_H * sizeof(float);

} // namespace

int MotionVectorAlgo::RunFovSteps(const MVFovParamIn &paramIn, MVFovParamOut &paramOut,
                                  const timespec &frameStart)
{
    if (pModelManager->CreateInputTensorAipp(MV_IN_IMAGE_W, MV_IN_IMAGE_H, FOV_CHANNELS, FOV_IMAGE_FORMAT) != 0) {
        return -1;
    }
    if (FillFovInputs(paramIn) != 0) {
        HiLog::Error(MV_LOG_LABEL, "Error:PreProcessCore failed");
        return -1;
    }
    HiLog::Info(MV_LOG_LABEL, "MotionVectorAlgo:PreProcess Time_Cost(%lld)us.", MvElapsedUs(frameStart));

    timespec start = MvNow();
    if (MakeOutputsAndRun() != 0) {
        return -1;
    }
    HiLog::Info(MV_LOG_LABEL, "MotionVectorAlgo: model Time_Cost(%lld)us.", MvElapsedUs(start));

    start = MvNow();
    if (PostProcessFov(paramIn, paramOut) != 0) {
        return -1;
    }
    HiLog::Info(MV_LOG_LABEL, "MotionVectorAlgo:PostProcess Time_Cost(%lld)us.", MvElapsedUs(start));
    return 0;
}

// Copies frame i into input i. 0, or -1 after logging why an input could not
// be filled (inputs before it keep what was copied into them).
//
// The size InputBuffer checks is the one the library asked the runtime for,
// not one the runtime reports: it has no size query. Here that is an RGB888
// image buffer of 768 x 576, exactly a frame, so on this path the check cannot
// fail; it stands only against a change of the format or geometry above that
// would ask for less. A runtime that handed back a smaller buffer than it was
// asked for would go unnoticed.
int MotionVectorAlgo::FillFovInputs(const MVFovParamIn &paramIn)
{
    if (!InputsFitFramePair()) {
        return -1;
    }
    for (int index = 0; static_cast<uint64_t>(index) < pModelManager->GetInputTensorsSize(); index++) {
        unsigned char *buffer = static_cast<unsigned char *>(InputBuffer(index, FOV_FRAME_BYTES));
        if (buffer == nullptr) {
            return -1;
        }
        if (pPreProcess->PreProcessMain(paramIn, buffer, index) != 0) {
            return -1;
        }
    }
    return 0;
}

// Output tensor 0 through PostProcess. Without a whole flow in it, nothing is
// written and the frame still counts as processed. -1 when the refinement
// could not run.
int MotionVectorAlgo::PostProcessFov(const MVFovParamIn &paramIn, MVFovParamOut &paramOut)
{
    float *flow = static_cast<float *>(pModelManager->GetNthOuputTensorBuffer(0));
    if (flow == nullptr) {
        return 0;
    }
    const size_t outputBytes = pModelManager->GetNthOutputTensorSize(0);
    if (outputBytes < FOV_FLOW_BYTES) {
        HiLog::Error(MV_LOG_LABEL, "output tensor holds %zu bytes, %zu needed", outputBytes, FOV_FLOW_BYTES);
        return 0;
    }
    return pPostProcess->PostProcessMain(flow, paramIn, paramOut);
}

} // namespace MotionVector
