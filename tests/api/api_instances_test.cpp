// Several instances alive in one process, each with its own model.
#include "api_fixture.h"

namespace mv_test {
namespace {

// Interleaves the life of three instances: start all, run the two QBHD ones, stop one QBHD and the
// FOV one, then run the QBHD instance that is left.
TEST_F(ApiTest, InstancesOfBothModelsAndTwoOfOneModelLiveSideBySide)
{
    WriteQbhdModel();
    root.WriteModel(FOV_MODEL_DEVICE_PATH, FovInputs(), FovOutputs(), "zero");
    FramePair qbhd = QbhdFrames(1);
    FramePair fov = FovFrames(1);

    MvHandle first = nullptr;
    MvHandle second = nullptr;
    MvHandle fovHandle = nullptr;
    ASSERT_EQ(StartMotionVector(&first, &qbhd.param), 0);
    ASSERT_EQ(StartMotionVector(&fovHandle, &fov.param), 0);
    ASSERT_EQ(StartMotionVector(&second, &qbhd.param), 0);
    EXPECT_NE(first, second);
    // The journal keeps the order of the starts. Three loads for two different paths show that the
    // second QBHD instance loads its model again and does not share the first one's.
    std::vector<npu_host::Call> loads = CallsOf(Op::LoadFromModelDescriptions);
    ASSERT_EQ(loads.size(), 3u);
    EXPECT_EQ(loads[0].text, QBHD_MODEL_DEVICE_PATH);
    EXPECT_EQ(loads[1].text, FOV_MODEL_DEVICE_PATH);
    EXPECT_EQ(loads[2].text, QBHD_MODEL_DEVICE_PATH);
    EXPECT_EQ(npu_host::Live().loadedModels, 3);

    for (MvHandle handle : {first, second}) {
        FlowBuffer buffer(QBHD_FLOW_FLOATS);
        ASSERT_EQ(ProcessMotionVector(handle, &qbhd.param, &buffer.out), 0);
        EXPECT_TRUE(HoldsReplayedFlow(buffer));
    }
    // Each instance holds tensors of its own.
    EXPECT_EQ(npu_host::Live().tensors, 6);

    // Stopping one instance leaves the others working.
    StopMotionVector(&first);
    EXPECT_EQ(first, nullptr);
    StopMotionVector(&fovHandle);
    // The three tensors of `second` remain.
    EXPECT_EQ(npu_host::Live().tensors, 3);
    FlowBuffer buffer(QBHD_FLOW_FLOATS);
    log.Clear();
    ASSERT_EQ(ProcessMotionVector(second, &qbhd.param, &buffer.out), 0);
    EXPECT_TRUE(HoldsReplayedFlow(buffer));
    // No creation lines are expected: `second` still has the tensors from its earlier frame, which
    // stopping `first` must not have released.
    EXPECT_TRUE(LinesAre(log.Lines(), FrameLines(qbhd.param.format, QbhdFrameSteps(false))));
    StopMotionVector(&second);
}

// The frame's AlgoStat is compared with the one the instance was started with, and a mismatch is
// refused before preprocessing.
TEST_F(ApiTest, QbhdFrameDoesNotReachAnFovInstancesModel)
{
    root.WriteModel(FOV_MODEL_DEVICE_PATH, FovInputs(), FovOutputs(), "zero");
    FramePair fov = FovFrames(1);
    MvHandle handle = StartOrFail(fov.param);
    FlowBuffer buffer(QBHD_FLOW_FLOATS);

    FramePair qbhd = QbhdFrames(1);
    EXPECT_EQ(ProcessMotionVector(handle, &qbhd.param, &buffer.out), -1);
    EXPECT_TRUE(LinesAre(log.Lines(),
                         FrameLines(qbhd.param.format,
                                    {{Level::Error, "frame AlgoStat=1 does not match the instance's AlgoStat=0"}})));
    EXPECT_TRUE(buffer.Untouched());
    // StartOrFail emptied the journal, so the refused frame made no runtime call at all.
    EXPECT_TRUE(npu_host::Journal().empty());

    // The instance is ready for its own frames afterwards.
    FlowBuffer fovBuffer(2 * static_cast<size_t>(FOV_W) * FOV_H);
    fov.param.flowMode = 1;
    EXPECT_EQ(ProcessMotionVector(handle, &fov.param, &fovBuffer.out), 0);
    EXPECT_EQ(fovBuffer.out.flowImg.flowWidth, FOV_W);
    StopMotionVector(&handle);
}

} // namespace
} // namespace mv_test
