// FOV frames through the exported functions, against a replay model: the
// refined flow of mode 0 is the refinement of the network's flow, mode 1 hands
// the network's flow over, other modes only the geometry.
#include <cstring>

#include "fov_fixture.h"

namespace mv_test {
namespace {

// Logged around the refinement and not by Process itself, so the reference run does not produce it
// and the tests append it to the captured lines.
const Expected REFINE_TIME {Level::Info, "VariationalRefine Time_Cost(%lld)ms"};

TEST_F(FovTest, ModeZeroReturnsTheRefinementOfTheNetworkFlow)
{
    WriteFovModel();
    FramePair frames = TexturedFovFrames(1);
    MvHandle handle = StartOrFail(frames.param);
    std::vector<Line> refineLines;
    // Runs between the start and the frame on purpose: it leaves the log empty, so the lines read
    // after ProcessMotionVector belong to that frame alone.
    const std::vector<float> expected = ReferenceRefinement(frames, networkFlow, &log, &refineLines);
    ASSERT_NE(std::memcmp(expected.data(), networkFlow.data(), FOV_FLOW_BYTES), 0)
        << "the refinement left the network flow as it was: the comparison would not tell the modes apart";

    FlowBuffer buffer(FOV_FLOW_FLOATS);
    ASSERT_EQ(ProcessMotionVector(handle, &frames.param, &buffer.out), 0);
    EXPECT_TRUE(HoldsFlow(buffer, expected));
    std::vector<Expected> postProcess = AsPatterns(refineLines);
    postProcess.push_back(REFINE_TIME);
    const std::vector<Line> lines = log.Lines();
    EXPECT_TRUE(LinesAre(lines, FrameLines(frames.param.format, FovFrameSteps(true, postProcess))));

    // The step timings lie inside the frame's total, and the refinement inside the post-processing.
    const long long pre = NumbersOf(lines, "MotionVectorAlgo:PreProcess Time_Cost(%lld)us.").at(0);
    const long long model = NumbersOf(lines, "MotionVectorAlgo: model Time_Cost(%lld)us.").at(0);
    const long long post = NumbersOf(lines, "MotionVectorAlgo:PostProcess Time_Cost(%lld)us.").at(0);
    const long long refine = NumbersOf(lines, "VariationalRefine Time_Cost(%lld)ms").at(0);
    const long long total = NumbersOf(lines, "Total process time = %lld us.").at(0);
    // The refinement is logged in milliseconds and the post-processing in microseconds: 12 ms asks
    // for at least 12000 us. This relies on the milliseconds being rounded down; 11.6 logged as 12
    // could fail it.
    EXPECT_GE(post, refine * 1000);
    EXPECT_GE(total, pre + model + post);

    // Another pair on the same instance: nothing of the first frame reaches it.
    FramePair other = TexturedFovFrames(2);
    // Empties the log again, which keeps the first frame's lines out of the second check. The
    // network flow is the same, so the expected result changes only through the pixels.
    const std::vector<float> otherExpected = ReferenceRefinement(other, networkFlow, &log, &refineLines);
    FlowBuffer otherBuffer(FOV_FLOW_FLOATS);
    ASSERT_EQ(ProcessMotionVector(handle, &other.param, &otherBuffer.out), 0);
    EXPECT_TRUE(HoldsFlow(otherBuffer, otherExpected));
    postProcess = AsPatterns(refineLines);
    postProcess.push_back(REFINE_TIME);
    // The tensors already exist on this instance, hence no creation lines.
    EXPECT_TRUE(LinesAre(log.Lines(), FrameLines(other.param.format, FovFrameSteps(false, postProcess))));
    StopMotionVector(&handle);
}

TEST_F(FovTest, ModeOneHandsTheNetworkFlowOverUnchanged)
{
    WriteFovModel();
    FramePair frames = TexturedFovFrames(3);
    frames.param.flowMode = 1;
    MvHandle handle = StartOrFail(frames.param);
    // The second round repeats the frame on the same instance, where the tensors are no longer
    // created. Each round has a new buffer, so a flow left by the first cannot satisfy the second.
    for (bool firstFrame : {true, false}) {
        FlowBuffer buffer(FOV_FLOW_FLOATS);
        log.Clear();
        ASSERT_EQ(ProcessMotionVector(handle, &frames.param, &buffer.out), 0);
        EXPECT_TRUE(HoldsFlow(buffer, networkFlow));
        // With no post-processing lines passed, a refinement that ran in this mode would show up
        // as extra log lines.
        EXPECT_TRUE(LinesAre(log.Lines(), FrameLines(frames.param.format, FovFrameSteps(firstFrame))));
    }
    StopMotionVector(&handle);
}

// The parameter is the flow mode put into the frame record before the start.
class OtherFlowModeTest : public FovTest, public ::testing::WithParamInterface<int32_t> {};

TEST_P(OtherFlowModeTest, WritesOnlyTheGeometry)
{
    WriteFovModel();
    FramePair frames = TexturedFovFrames(3);
    frames.param.flowMode = GetParam();
    MvHandle handle = StartOrFail(frames.param);
    FlowBuffer buffer(FOV_FLOW_FLOATS);
    ASSERT_EQ(ProcessMotionVector(handle, &frames.param, &buffer.out), 0);
    EXPECT_EQ(buffer.out.flowImg.flowWidth, FOV_W);
    EXPECT_EQ(buffer.out.flowImg.flowHeight, FOV_H);
    EXPECT_EQ(buffer.out.flowImg.flowChannel, 2);
    size_t written = 0;
    // Scans the whole storage for floats that no longer have the sentinel's bits. memcmp works for
    // any sentinel, even a NaN, which would compare unequal to itself.
    for (float value : buffer.storage) {
        written += std::memcmp(&value, &FlowBuffer::SENTINEL, sizeof(float)) != 0;
    }
    EXPECT_EQ(written, 0u);
    // The frame succeeds and the model still runs; just the post-processing adds nothing after its
    // geometry line.
    EXPECT_TRUE(LinesAre(log.Lines(), FrameLines(frames.param.format, FovFrameSteps(true))));
    StopMotionVector(&handle);
}

INSTANTIATE_TEST_SUITE_P(Modes, OtherFlowModeTest, ::testing::Values(2, -1, 7),
                         [](const ::testing::TestParamInfo<int32_t> &info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so -1 becomes "Minus1" while 2 stays "2".
                             return info.param < 0 ? "Minus" + std::to_string(-info.param)
                                                   : std::to_string(info.param);
                         });

TEST_F(FovTest, StrideBeyondTheWidthIsAcceptedAndIgnored)
{
    WriteFovModel();
    FramePair frames = TexturedFovFrames(4);
    // Set before the start, so both the start and the frame get a stride of 800 although the
    // pixels lie 768 to a row.
    frames.param.frameStride = 800;
    MvHandle handle = StartOrFail(frames.param);
    // The reference takes only the pixels from the pair and never looks at param, so the stride
    // cannot influence it.
    const std::vector<float> expected = ReferenceRefinement(frames, networkFlow, &log);
    FlowBuffer buffer(FOV_FLOW_FLOATS);
    ASSERT_EQ(ProcessMotionVector(handle, &frames.param, &buffer.out), 0);
    // The refinement read the frames as 768 contiguous pixels a row, as without a stride.
    EXPECT_TRUE(HoldsFlow(buffer, expected));
    StopMotionVector(&handle);
}

} // namespace
} // namespace mv_test
