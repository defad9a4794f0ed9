// Runtime calls that end a handle and fail: ModelManagerDestroy,
// ReleaseModelTensorInfo and TensorBufferDestroy return nothing, so the
// library cannot tell. It goes on as if they had worked, logs nothing of its
// own about them, and the next instance works. Each failed call leaves its
// handle alive in the runtime: every case states what is left and reclaims it,
// so the fixture still finds the runtime clean.
#include "api_fixture.h"

namespace mv_test {
namespace {

enum class During { Frames, Stop };

struct ReleaseFaultCase {
    const char *label;
    Op op;
    int skip;                   // calls of `op` let through before the failing one
    During during;              // injected before the two frames, or before the stop
    npu_host::LiveCounts left;  // what the runtime still holds after the stop
};

class ReleaseFaultTest : public ApiTest {
protected:
    // Two frames, each with the replayed flow and the lines of a good frame.
    void ProcessTwoFrames(MvHandle handle, FramePair &frames)
    {
        for (int frame = 0; frame < 2; frame++) {
            log.Clear();
            FlowBuffer buffer(QBHD_FLOW_FLOATS);
            EXPECT_EQ(ProcessMotionVector(handle, &frames.param, &buffer.out), 0) << "frame " << frame;
            EXPECT_TRUE(LinesAre(log.Lines(), FrameLines(frames.param.format, QbhdFrameSteps(frame == 0))))
                << "frame " << frame;
            EXPECT_TRUE(HoldsReplayedFlow(buffer)) << "frame " << frame;
        }
    }

    void StopAsUsual(MvHandle &handle)
    {
        log.Clear();
        StopMotionVector(&handle);
        EXPECT_EQ(handle, nullptr);
        EXPECT_TRUE(LinesAre(log.Lines(), StopLines()));
    }

    // A new instance starts, runs and stops as usual and leaves nothing behind.
    void ExpectTheNextInstanceWorks()
    {
        const npu_host::LiveCounts before = npu_host::Live();
        FramePair frames = QbhdFrames(2);
        log.Clear();
        MvHandle handle = nullptr;
        ASSERT_EQ(StartMotionVector(&handle, &frames.param), 0);
        EXPECT_TRUE(LinesAre(log.Lines(), QbhdStartLines()));
        ProcessTwoFrames(handle, frames);
        StopAsUsual(handle);
        ExpectLive(before);
    }

    static void ExpectLive(const npu_host::LiveCounts &expected)
    {
        const npu_host::LiveCounts live = npu_host::Live();
        EXPECT_EQ(live.modelManagers, expected.modelManagers);
        EXPECT_EQ(live.loadedModels, expected.loadedModels);
        EXPECT_EQ(live.tensors, expected.tensors);
        EXPECT_EQ(live.tensorInfos, expected.tensorInfos);
    }

    // Exactly one call of `op` failed, and it was injected.
    static void ExpectOneFaultedCall(Op op)
    {
        int faulted = 0;
        for (const npu_host::Call &call : CallsOf(op)) {
            faulted += call.faulted ? 1 : 0;
        }
        EXPECT_EQ(faulted, 1) << npu_host::OpName(op);
    }

    // Releases what the failed calls left, which must be exactly `left`.
    static void ReclaimExactly(const npu_host::LiveCounts &left)
    {
        const npu_host::LiveCounts reclaimed = npu_host::ReclaimLive();
        EXPECT_EQ(reclaimed.modelManagers, left.modelManagers);
        EXPECT_EQ(reclaimed.loadedModels, left.loadedModels);
        EXPECT_EQ(reclaimed.tensors, left.tensors);
        EXPECT_EQ(reclaimed.tensorInfos, left.tensorInfos);
    }
};

class ReleaseFaultCases : public ReleaseFaultTest, public ::testing::WithParamInterface<ReleaseFaultCase> {};

TEST_P(ReleaseFaultCases, LibraryGoesOnAndTheNextInstanceWorks)
{
    const ReleaseFaultCase &param = GetParam();
    WriteQbhdModel();
    FramePair frames = QbhdFrames(1);
    MvHandle handle = StartOrFail(frames.param);
    if (param.during == During::Frames) {
        npu_host::InjectFault(param.op, -1, 1, param.skip);
    }
    ProcessTwoFrames(handle, frames);
    if (param.during == During::Stop) {
        npu_host::InjectFault(param.op, -1, 1, param.skip);
    }
    StopAsUsual(handle);
    ExpectOneFaultedCall(param.op);
    ExpectLive(param.left);

    ExpectTheNextInstanceWorks();
    ReclaimExactly(param.left);
}

// What is left: {managers, loaded models, tensors, tensor infos}.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReleaseFaultCases,
    ::testing::Values(
        // The stop unloads the model, then fails to destroy the manager.
        ReleaseFaultCase {"ManagerDestroyAtStop", Op::ModelManagerDestroy, 0, During::Stop, {1, 0, 0, 0}},
        // Each frame queries and releases the tensor information twice.
        ReleaseFaultCase {"InputInfoReleaseOnFirstFrame", Op::ReleaseModelTensorInfo, 0, During::Frames,
                          {0, 0, 0, 1}},
        ReleaseFaultCase {"OutputInfoReleaseOnFirstFrame", Op::ReleaseModelTensorInfo, 1, During::Frames,
                          {0, 0, 0, 1}},
        ReleaseFaultCase {"OutputInfoReleaseOnSecondFrame", Op::ReleaseModelTensorInfo, 3, During::Frames,
                          {0, 0, 0, 1}},
        // The stop destroys the two inputs, then the output.
        ReleaseFaultCase {"FirstInputDestroyAtStop", Op::TensorBufferDestroy, 0, During::Stop, {0, 0, 1, 0}},
        ReleaseFaultCase {"OutputDestroyAtStop", Op::TensorBufferDestroy, 2, During::Stop, {0, 0, 1, 0}}),
    [](const ::testing::TestParamInfo<ReleaseFaultCase> &info) { return info.param.label; });

// A refused load destroys its manager, and that fails too: the start fails as
// any refused load does, and the manager stays alive, unloaded.
TEST_F(ReleaseFaultTest, ManagerDestroyAfterARefusedLoad)
{
    WriteQbhdModel();
    npu_host::InjectFault(Op::LoadFromModelDescriptions, -9);
    npu_host::InjectFault(Op::ModelManagerDestroy);
    FramePair frames = QbhdFrames(1);
    MvHandle handle = nullptr;
    EXPECT_EQ(StartMotionVector(&handle, &frames.param), -1);
    EXPECT_TRUE(LinesAre(
        log.Lines(),
        {{Level::Info, "Enter::OnCreate"},
         {Level::Debug, "AlgoStat = 1, modelPath = /vendor/etc/camera/cnnmodel/motionvector/MotionVector_qbhd.om."},
         {Level::Info, "Enter::MvModelManager"},
         {Level::Info, "QBHD model, no need to create Pre and Post Process"},
         {Level::Info, "Enter::OnInit"},
         {Level::Error, "LoadModel ModelManager_loadFromModelDescriptions failed! ret=-9\n"},
         {Level::Info, "MotionVectorAlgo:LoadModel Time_Cost(%lld)us."},
         {Level::Error, "OnInit fail ret=-1"},
         {Level::Error, "failed to init MotionVector"}}));
    StopAsUsual(handle);
    ExpectOneFaultedCall(Op::ModelManagerDestroy);
    // The stop made no second destroy: the library had let the handle go.
    EXPECT_EQ(CallsOf(Op::ModelManagerDestroy).size(), 1u);
    const npu_host::LiveCounts left {1, 0, 0, 0};
    ExpectLive(left);

    ExpectTheNextInstanceWorks();
    ReclaimExactly(left);
}

} // namespace
} // namespace mv_test
