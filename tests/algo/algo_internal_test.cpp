// MotionVectorAlgo and PreProcess tested directly, where the tensors' contents
// and the members show what the exported functions cannot.
#include <cstring>

#include "api_fixture.h"
#include "algo/motion_vector_algo.h"
#include "refine/post_process.h"
#include "algo/pre_process.h"

namespace mv_test {
namespace {

using MotionVector::MotionVectorAlgo;
using MotionVector::MV_STATE_BUSY;
using MotionVector::MV_STATE_NOT_READY;
using MotionVector::MV_STATE_READY;

class AlgoTest : public ApiTest {
protected:
    // A started QBHD instance holding its input tensors.
    void StartQbhd(MotionVectorAlgo &algo, const MVFovParamIn &param)
    {
        ASSERT_EQ(algo.OnCreate(param), 0);
        ASSERT_EQ(algo.OnInit(), 0);
        ASSERT_EQ(algo.pModelManager->CreateInputTensor(QBHD_W, QBHD_H, 1), 0);
        log.Clear();
    }
    static void Stop(MotionVectorAlgo &algo)
    {
        if (algo.pModelManager != nullptr) {
            algo.pModelManager->UnloadModel();
        }
    }
};

TEST_F(AlgoTest, QbhdBytesBecomeTheirFloatsFrameIInTensorI)
{
    WriteQbhdModel();
    FramePair frames = QbhdFrames(5);
    frames.first[0] = 0;
    frames.first[1] = 255;
    frames.second[0] = 255;
    frames.second[QBHD_PIXELS - 1] = 0;
    // Read the frames through the host's bytes, pointers at offsets 12 and 40.
    RawRecord raw = QbhdRawRecord(frames, MV_ALGO_QBHD);
    MotionVectorAlgo algo;
    StartQbhd(algo, *raw.Record());

    ASSERT_EQ(algo.PreProcessCoreQBHD(*raw.Record()), 0);
    const float *tensor0 = static_cast<const float *>(algo.pModelManager->GetNthInputTensorBuffer(0));
    const float *tensor1 = static_cast<const float *>(algo.pModelManager->GetNthInputTensorBuffer(1));
    ASSERT_NE(tensor0, nullptr);
    ASSERT_NE(tensor1, nullptr);
    EXPECT_EQ(tensor0[0], 0.0f);
    EXPECT_EQ(tensor0[1], 255.0f);
    EXPECT_EQ(tensor1[0], 255.0f);
    EXPECT_EQ(tensor1[QBHD_PIXELS - 1], 0.0f);
    size_t mismatches = 0;
    for (size_t k = 0; k < QBHD_PIXELS; k++) {
        mismatches += tensor0[k] != static_cast<float>(frames.first[k]);
        mismatches += tensor1[k] != static_cast<float>(frames.second[k]);
    }
    EXPECT_EQ(mismatches, 0u);
    EXPECT_TRUE(log.Lines().empty());
    Stop(algo);
}

TEST_F(AlgoTest, InputTensorTooSmallForTheFrameIsNotWritten)
{
    // Tensors made for another size are reused once their count matches.
    root.WriteQbhdReplayModel(flow, {Shape(1, 1, 100, 100), Shape(1, 1, 100, 100)}, QbhdOutputs());
    FramePair frames = QbhdFrames(5);
    MotionVectorAlgo algo;
    ASSERT_EQ(algo.OnCreate(frames.param), 0);
    ASSERT_EQ(algo.OnInit(), 0);
    ASSERT_EQ(algo.pModelManager->CreateInputTensor(100, 100, 1), 0);
    ASSERT_EQ(algo.pModelManager->CreateInputTensor(QBHD_W, QBHD_H, 1), 0);
    log.Clear();
    EXPECT_EQ(algo.PreProcessCoreQBHD(frames.param), -2);
    EXPECT_TRUE(LinesAre(log.Lines(), {{Level::Error, "input tensor 0 holds 40000 bytes, 6594560 needed"}}));
    const float *tensor0 = static_cast<const float *>(algo.pModelManager->GetNthInputTensorBuffer(0));
    ASSERT_NE(tensor0, nullptr);
    for (size_t k = 0; k < 100 * 100; k++) {
        ASSERT_EQ(tensor0[k], 0.0f) << k;
    }
    Stop(algo);
}

struct CreateCase {
    const char *name;
    int32_t algoStat;
    int result;
    bool modelManager;
    bool fovMembers;
    const char *modelPath;
};

class OnCreateTest : public AlgoTest, public ::testing::WithParamInterface<CreateCase> {};

TEST_P(OnCreateTest, ChoosesTheModelAndBuildsTheMembers)
{
    const CreateCase &param = GetParam();
    FramePair frames = QbhdFrames(1);
    frames.param.AlgoStat = param.algoStat;
    MotionVectorAlgo algo;
    EXPECT_EQ(algo.algoState.load(), MV_STATE_NOT_READY);
    EXPECT_EQ(algo.modelPath, FOV_MODEL_DEVICE_PATH);
    EXPECT_EQ(algo.OnCreate(frames.param), param.result);
    EXPECT_EQ(algo.pModelManager != nullptr, param.modelManager);
    EXPECT_EQ(algo.pPreProcess != nullptr, param.fovMembers);
    EXPECT_EQ(algo.pPostProcess != nullptr, param.fovMembers);
    if (param.fovMembers) {
        EXPECT_EQ(algo.pPostProcess->width, FOV_W);
        EXPECT_EQ(algo.pPostProcess->height, FOV_H);
        EXPECT_EQ(algo.pPostProcess->mvRefine.im0.width, FOV_W);
        EXPECT_EQ(algo.pPostProcess->mvRefine.im0.height, FOV_H);
        // Each member is held by the instance alone.
        EXPECT_EQ(algo.pPreProcess.use_count(), 1);
        EXPECT_EQ(algo.pPostProcess.use_count(), 1);
    }
    EXPECT_EQ(algo.modelPath, param.modelPath);
    EXPECT_EQ(algo.algoState.load(), MV_STATE_NOT_READY);
}

INSTANTIATE_TEST_SUITE_P(Cases, OnCreateTest,
                         ::testing::Values(CreateCase {"Fov", 0, 0, true, true, FOV_MODEL_DEVICE_PATH},
                                           CreateCase {"Qbhd", 1, 0, true, false, QBHD_MODEL_DEVICE_PATH},
                                           CreateCase {"AlgoStatTwo", 2, -1, false, false, FOV_MODEL_DEVICE_PATH},
                                           CreateCase {"AlgoStatMinusOne", -1, -1, false, false,
                                                       FOV_MODEL_DEVICE_PATH}),
                         [](const ::testing::TestParamInfo<CreateCase> &info) { return info.param.name; });

TEST_F(AlgoTest, OnInitMakesTheInstanceReadyOnlyWhenTheModelLoads)
{
    FramePair frames = QbhdFrames(1);
    MotionVectorAlgo missing;
    ASSERT_EQ(missing.OnCreate(frames.param), 0);
    EXPECT_EQ(missing.OnInit(), -1);
    EXPECT_EQ(missing.algoState.load(), MV_STATE_NOT_READY);

    WriteQbhdModel();
    MotionVectorAlgo algo;
    ASSERT_EQ(algo.OnCreate(frames.param), 0);
    EXPECT_EQ(algo.OnInit(), 0);
    EXPECT_EQ(algo.algoState.load(), MV_STATE_READY);
    Stop(algo);
}

TEST_F(AlgoTest, OnDestoryReleasesOnlyTheFovMembers)
{
    FramePair fov = FovFrames(1);
    MotionVectorAlgo fovAlgo;
    ASSERT_EQ(fovAlgo.OnCreate(fov.param), 0);
    log.Clear();
    // Watch both members die with the reset, not later.
    std::weak_ptr<MotionVector::PreProcess> pre = fovAlgo.pPreProcess;
    std::weak_ptr<MotionVector::PostProcess> post = fovAlgo.pPostProcess;
    ASSERT_FALSE(pre.expired());
    ASSERT_FALSE(post.expired());
    fovAlgo.OnDestory();
    EXPECT_TRUE(pre.expired());
    EXPECT_TRUE(post.expired());
    EXPECT_EQ(fovAlgo.pPreProcess, nullptr);
    EXPECT_EQ(fovAlgo.pPostProcess, nullptr);
    EXPECT_NE(fovAlgo.pModelManager, nullptr);
    EXPECT_TRUE(LinesAre(log.Lines(), {{Level::Info, "Enter::OnDestory"}}));

    FramePair qbhd = QbhdFrames(1);
    MotionVectorAlgo qbhdAlgo;
    ASSERT_EQ(qbhdAlgo.OnCreate(qbhd.param), 0);
    log.Clear();
    qbhdAlgo.OnDestory();
    EXPECT_TRUE(LinesAre(log.Lines(), {{Level::Info, "Enter::OnDestory"}}));
    EXPECT_NE(qbhdAlgo.pModelManager, nullptr);
    EXPECT_EQ(qbhdAlgo.modelPath, QBHD_MODEL_DEVICE_PATH);
}

TEST_F(AlgoTest, FrameFindingTheInstanceBusyOrNotReadyIsSkipped)
{
    WriteQbhdModel();
    FramePair frames = QbhdFrames(1);
    MotionVectorAlgo algo;
    StartQbhd(algo, frames.param);
    for (int32_t state : {MV_STATE_BUSY, MV_STATE_NOT_READY}) {
        algo.algoState.store(state);
        FlowBuffer buffer(QBHD_FLOW_FLOATS);
        log.Clear();
        npu_host::ClearJournal();
        EXPECT_EQ(algo.MainAlgoProcess(frames.param, buffer.out), 0);
        EXPECT_TRUE(LinesAre(log.Lines(), {{Level::Info, "NPU is busy, skip current frame"},
                                           {Level::Info, "current frame is not run"}}));
        EXPECT_EQ(algo.algoState.load(), state);
        EXPECT_TRUE(buffer.Untouched());
        EXPECT_TRUE(npu_host::Journal().empty());
    }
    Stop(algo);
}

TEST_F(AlgoTest, PreProcessMainCopiesTheFrameOfItsIndexUnchanged)
{
    FramePair frames = FovFrames(9);
    frames.param.frameStride = 800;
    MotionVector::PreProcess pre;
    EXPECT_EQ(pre.Create(), 0);
    for (int index : {0, 1}) {
        std::vector<unsigned char> tensor(FOV_FRAME_BYTES + 16, 0xCD);
        EXPECT_EQ(pre.PreProcessMain(frames.param, tensor.data(), index), 0);
        const std::vector<uint8_t> &frame = index == 0 ? frames.first : frames.second;
        EXPECT_EQ(std::memcmp(tensor.data(), frame.data(), FOV_FRAME_BYTES), 0);
        EXPECT_EQ(tensor[FOV_FRAME_BYTES], 0xCD);
    }
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(AlgoTest, PreProcessMainRefusesAnotherGeometry)
{
    FramePair frames = FovFrames(9);
    frames.param.frameWidth = QBHD_W;
    frames.param.frameHeight = QBHD_H;
    MotionVector::PreProcess pre;
    std::vector<unsigned char> tensor(FOV_FRAME_BYTES, 0xCD);
    EXPECT_EQ(pre.PreProcessMain(frames.param, tensor.data(), 0), -1);
    EXPECT_TRUE(LinesAre(log.Lines(), {{Level::Error, "Error Preprocess paramIn, paramIn.frameWidth=1472, "
                                                      "paramIn.frameHeight=1120, MV_IN_IMAGE_W=768,MV_IN_IMAGE_H=576"},
                                       {Level::Error, "NormalizeImage isValidArgs error."}}));
    EXPECT_EQ(tensor[0], 0xCD);
}

} // namespace
} // namespace mv_test
