// One frame of an instance: the record checks, the busy guard and the model
// steps of the instance's model.
#include "algo/motion_vector_algo.h"

#include <cstddef>
#include <cstdint>
#include <exception>

#include "common/mv_clock.h"
#include "common/mv_geometry.h"
#include "common/mv_log.h"

using OHOS::HiviewDFX::HiLog;

namespace MotionVector {
namespace {

// The record carries one frame for each of the model's two inputs.
constexpr uint64_t FRAMES_PER_RECORD = 2;

} // namespace

int MotionVectorAlgo::OnProcess(const MVFovParamIn &paramIn, MVFovParamOut &paramOut)
{
    const timespec start = MvNow();
    HiLog::Debug(MV_LOG_LABEL, "format: %d.", paramIn.format);
    for (int index = 0; index < 2; index++) {
        if (paramIn.imageBuffer[index].data == nullptr) {
            HiLog::Error(MV_LOG_LABEL, "imageBuffer %d is nullptr.", index);
            HiLog::Error(MV_LOG_LABEL, "CheckInputError");
            return -1;
        }
    }
    if (paramIn.frameWidth < 1 || paramIn.frameHeight < 1 || paramIn.frameStride < paramIn.frameWidth) {
        HiLog::Error(MV_LOG_LABEL, "param check fail, width=%d, height=%d, stride=%d", paramIn.frameWidth,
                     paramIn.frameHeight, paramIn.frameStride);
        HiLog::Error(MV_LOG_LABEL, "CheckInputError");
        return -1;
    }
    // The instance stays busy until the frame's inputs are saved, so that no
    // other frame refills them meanwhile.
    FrameClaim claim(algoState);
    int ret = RunFrame(paramIn, paramOut, claim);
    HiLog::Info(MV_LOG_LABEL, "Total process time = %lld us.", MvElapsedUs(start));
    // Dumps cost only files: the frame's result stays what it was.
    DumpFrame(paramOut, claim.Held());
    return ret;
}

int MotionVectorAlgo::MainAlgoProcess(const MVFovParamIn &paramIn, MVFovParamOut &paramOut)
{
    FrameClaim claim(algoState);
    return RunFrame(paramIn, paramOut, claim);
}

int MotionVectorAlgo::RunFrame(const MVFovParamIn &paramIn, MVFovParamOut &paramOut, FrameClaim &claim)
{
    const timespec start = MvNow();
    if (!claim.Take()) {
        HiLog::Info(MV_LOG_LABEL, "NPU is busy, skip current frame");
        HiLog::Info(MV_LOG_LABEL, "current frame is not run");
        return 0;
    }

    const int32_t algoStat = paramIn.AlgoStat;
    if (algoStat != MV_ALGO_FOV && algoStat != MV_ALGO_QBHD) {
        return 0;
    }
    // The tensors and the FOV members belong to the instance's own model:
    // a frame meant for the other model must not reach them.
    if (algoStat != createdAlgoStat) {
        HiLog::Error(MV_LOG_LABEL, "frame AlgoStat=%d does not match the instance's AlgoStat=%d", algoStat,
                     createdAlgoStat);
        return -1;
    }
    // An exception from a step fails the frame here, so that its total time
    // and its dump step still follow. What a frame allocates is released as
    // the exception leaves it, and the claim makes the instance ready again,
    // so the next frame runs as usual.
    try {
        return algoStat == MV_ALGO_QBHD ? RunQbhdSteps(paramIn, paramOut, start)
                                        : RunFovSteps(paramIn, paramOut, start);
    } catch (const std::exception &error) {
        HiLog::Error(MV_LOG_LABEL, "frame failed: %s", error.what());
    }
    return -1;
}

int MotionVectorAlgo::RunQbhdSteps(const MVFovParamIn &paramIn, MVFovParamOut &paramOut,
                                   const timespec &frameStart)
{
    if (pModelManager->CreateInputTensor(MV_QBHD_IMAGE_W, MV_QBHD_IMAGE_H, 1) != 0) {
        return -1;
    }
    if (PreProcessCoreQBHD(paramIn) != 0) {
        HiLog::Error(MV_LOG_LABEL, "Error:PreProcessCore failed");
        return -1;
    }
    HiLog::Info(MV_LOG_LABEL, "MotionVectorAlgo:PreProcess Time_Cost(%lld)us.", MvElapsedUs(frameStart));

    timespec start = MvNow();
    if (MakeOutputsAndRun() != 0) {
        return -1;
    }
    HiLog::Info(MV_LOG_LABEL, "MotionVectorAlgoQBHD: model Time_Cost(%lld)us.", MvElapsedUs(start));

    start = MvNow();
    PostProcessCoreQBHD(paramIn, paramOut);
    HiLog::Info(MV_LOG_LABEL, "MotionVectorAlgoQBHD:PostProcess Time_Cost(%lld)us.", MvElapsedUs(start));
    return 0;
}

// The model step both models share: the output tensors, then the run. 0, or -1
// after logging which part failed.
int MotionVectorAlgo::MakeOutputsAndRun()
{
    if (pModelManager->CreateOutputTensor(2) != 0) {
        HiLog::Error(MV_LOG_LABEL, "CreateOutputTensor fail");
        return -1;
    }
    if (pModelManager->RunModelAipp() != 0) {
        HiLog::Error(MV_LOG_LABEL, "Error:model manager onProcess fail");
        return -1;
    }
    return 0;
}

// Tensor i takes frame i: a model with more inputs than frames cannot be fed.
bool MotionVectorAlgo::InputsFitFramePair()
{
    const uint64_t inputCount = pModelManager->GetInputTensorsSize();
    if (inputCount > FRAMES_PER_RECORD) {
        HiLog::Error(MV_LOG_LABEL, "model has %llu input tensors, a frame pair fills %llu",
                     static_cast<unsigned long long>(inputCount), static_cast<unsigned long long>(FRAMES_PER_RECORD));
        return false;
    }
    return true;
}

void *MotionVectorAlgo::InputBuffer(int index, size_t neededBytes)
{
    void *buffer = pModelManager->GetNthInputTensorBuffer(index);
    if (buffer == nullptr) {
        HiLog::Error(MV_LOG_LABEL, "get tensor buffer failed\n");
        return nullptr;
    }
    const size_t bufferBytes = pModelManager->GetNthInputTensorSize(index);
    if (bufferBytes < neededBytes) {
        HiLog::Error(MV_LOG_LABEL, "input tensor %d holds %zu bytes, %zu needed", index, bufferBytes, neededBytes);
        return nullptr;
    }
    return buffer;
}

} // namespace MotionVector
