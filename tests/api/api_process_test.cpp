// Frames through the exported functions: the QBHD path end to end, the
// record checks, the arguments, and the layout of the record as raw bytes.
#include <cstring>

#include "api_fixture.h"

namespace mv_test {
namespace {

// Two frames run on one instance, as the first creates the tensors and the second reuses them;
// both must return the same flow.
TEST_F(ApiTest, QbhdFramesReturnTheNetworksFlowByteForByte)
{
    WriteQbhdModel();
    FramePair frames = QbhdFrames(1);
    MvHandle handle = StartOrFail(frames.param);

    for (bool firstFrame : {true, false}) {
        SCOPED_TRACE(firstFrame ? "first frame" : "second frame");
        FlowBuffer buffer(QBHD_FLOW_FLOATS);
        // Cleared in each round, so the capture holds one frame and every time below occurs in it
        // once.
        log.Clear();
        ASSERT_EQ(ProcessMotionVector(handle, &frames.param, &buffer.out), 0);
        EXPECT_TRUE(HoldsReplayedFlow(buffer));
        const std::vector<Line> lines = log.Lines();
        EXPECT_TRUE(LinesAre(lines, FrameLines(frames.param.format, QbhdFrameSteps(firstFrame))));

        // Each span lies inside the one around it.
        const long long pre = NumbersOf(lines, "MotionVectorAlgo:PreProcess Time_Cost(%lld)us.").at(0);
        const long long model = NumbersOf(lines, "MotionVectorAlgoQBHD: model Time_Cost(%lld)us.").at(0);
        const long long post = NumbersOf(lines, "MotionVectorAlgoQBHD:PostProcess Time_Cost(%lld)us.").at(0);
        const long long total = NumbersOf(lines, "Total process time = %lld us.").at(0);
        const long long onProcess = NumbersOf(lines, "MotionVectorAlgo: OnProcess(%lld)us.").at(0);
        const long long process = NumbersOf(lines, "MotionVectorAlgo: processMotionVector(%lld)us.").at(0);
        EXPECT_GE(pre, 0);
        EXPECT_GE(model, 0);
        EXPECT_GE(post, 0);
        // Preprocessing, run and postprocessing follow one another without overlap, so their sum
        // fits into the total.
        EXPECT_LE(pre + model + post, total);
        EXPECT_LE(total, onProcess);
        EXPECT_LE(onProcess, process);
    }
    StopMotionVector(&handle);
}

// Without an instance there is no "format" line and no error line; the -1 is the only sign of the
// failure.
TEST_F(ApiTest, NullHandleLogsOnlyTheClosingLine)
{
    FramePair frames = QbhdFrames(1);
    FlowBuffer buffer(QBHD_FLOW_FLOATS);
    EXPECT_EQ(ProcessMotionVector(nullptr, &frames.param, &buffer.out), -1);
    EXPECT_TRUE(LinesAre(log.Lines(), {{Level::Info, "MotionVectorAlgo: processMotionVector(%lld)us."}}));
    EXPECT_TRUE(buffer.Untouched());
}

// Both refusals come before the "format" line, so the expected lines are written out here and not
// built with FrameLines, which would add it.
TEST_F(ApiTest, NullRecordsAreRefused)
{
    WriteQbhdModel();
    FramePair frames = QbhdFrames(1);
    MvHandle handle = StartOrFail(frames.param);
    FlowBuffer buffer(QBHD_FLOW_FLOATS);

    EXPECT_EQ(ProcessMotionVector(handle, nullptr, &buffer.out), -1);
    EXPECT_TRUE(LinesAre(log.Lines(), {{Level::Error, "paramIn is nullptr"},
                                       {Level::Info, "MotionVectorAlgo: processMotionVector(%lld)us."}}));
    log.Clear();
    EXPECT_EQ(ProcessMotionVector(handle, &frames.param, nullptr), -1);
    EXPECT_TRUE(LinesAre(log.Lines(), {{Level::Error, "paramOut is nullptr"},
                                       {Level::Info, "MotionVectorAlgo: processMotionVector(%lld)us."}}));
    // The journal was last emptied by StartOrFail, so this covers both refused calls.
    EXPECT_TRUE(npu_host::Journal().empty());

    // The instance is untouched by both.
    ASSERT_EQ(ProcessMotionVector(handle, &frames.param, &buffer.out), 0);
    EXPECT_TRUE(HoldsReplayedFlow(buffer));
    StopMotionVector(&handle);
}

// A record refused before the frame reaches the instance's model.
struct RecordCase {
    const char *label;
    // A plain function pointer, so the lambdas in the table cannot capture anything; each edits
    // the record it is given.
    void (*edit)(MVFovParamIn &);
    std::vector<Expected> lines;  // after "format"
    // False for the rows that fail the input check, true once the frame got beyond it, whatever
    // the result.
    bool total;                   // "Total process time" follows
    int result;
};

class RecordTest : public ApiTest, public ::testing::WithParamInterface<RecordCase> {};

// Sends one altered record, then the unaltered one through the same instance, to show that a
// refused record leaves it usable.
TEST_P(RecordTest, IsHandledAndTheNextFrameRuns)
{
    const RecordCase &param = GetParam();
    WriteQbhdModel();
    FramePair frames = QbhdFrames(1);
    MvHandle handle = StartOrFail(frames.param);
    // Only this copy is edited; frames.param stays valid for the second call and for the frame's
    // expected geometry.
    MVFovParamIn edited = frames.param;
    param.edit(edited);
    FlowBuffer buffer(QBHD_FLOW_FLOATS);
    EXPECT_EQ(ProcessMotionVector(handle, &edited, &buffer.out), param.result);
    EXPECT_TRUE(LinesAre(log.Lines(), FrameLines(edited.format, param.lines, param.total)));
    EXPECT_TRUE(buffer.Untouched());
    // The journal need not be empty, because a geometry refused in preprocessing has already had
    // its input tensors created. What must not happen is a run.
    for (const npu_host::Call &call : npu_host::Journal()) {
        EXPECT_NE(call.op, Op::RunModel);
    }

    FlowBuffer next(QBHD_FLOW_FLOATS);
    EXPECT_EQ(ProcessMotionVector(handle, &frames.param, &next.out), 0);
    EXPECT_TRUE(HoldsReplayedFlow(next));
    StopMotionVector(&handle);
}

// The input tensors are created before the geometry is compared with the model, so their lines
// come first. The time of preprocessing is missing, since it failed.
std::vector<Expected> PreProcessRefusal(const char *line)
{
    return Concat({QbhdTensorCreationLines(),
                   {{Level::Error, line}, {Level::Error, "Error:PreProcessCore failed"}}});
}

// The rows reach three depths. Null frames, sizes that are not positive and a stride below the
// width fail the input check and log no total. A stride of 1504 for a width of 1472 is valid in
// itself, so it passes that check and is refused in preprocessing. The AlgoStat rows stop before
// any tensor is created: 0 is a mismatch and gives -1, while 7 matches no model, logs nothing
// between "format" and the total, and returns 0 without writing a flow.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecordTest,
    ::testing::Values(
        RecordCase {"FirstFrameNull", [](MVFovParamIn &p) { p.imageBuffer[0].data = nullptr; },
                    {{Level::Error, "imageBuffer 0 is nullptr."}, {Level::Error, "CheckInputError"}}, false, -1},
        RecordCase {"SecondFrameNull", [](MVFovParamIn &p) { p.imageBuffer[1].data = nullptr; },
                    {{Level::Error, "imageBuffer 1 is nullptr."}, {Level::Error, "CheckInputError"}}, false, -1},
        RecordCase {"WidthZero", [](MVFovParamIn &p) { p.frameWidth = 0; },
                    {{Level::Error, "param check fail, width=0, height=1120, stride=1472"},
                     {Level::Error, "CheckInputError"}},
                    false, -1},
        RecordCase {"HeightNegative", [](MVFovParamIn &p) { p.frameHeight = -5; },
                    {{Level::Error, "param check fail, width=1472, height=-5, stride=1472"},
                     {Level::Error, "CheckInputError"}},
                    false, -1},
        RecordCase {"StrideBelowWidth", [](MVFovParamIn &p) { p.frameStride = 1471; },
                    {{Level::Error, "param check fail, width=1472, height=1120, stride=1471"},
                     {Level::Error, "CheckInputError"}},
                    false, -1},
        RecordCase {"QbhdStride1504", [](MVFovParamIn &p) { p.frameStride = 1504; },
                    PreProcessRefusal("Error Preprocess paramIn, frameWidth=1472, frameHeight=1120, frameStride=1504"),
                    true, -1},
        RecordCase {"FovGeometryToQbhd",
                    [](MVFovParamIn &p) {
                        // Positive sizes and a stride equal to the width pass the input check, so
                        // only the comparison in preprocessing can refuse this record.
                        p.frameWidth = 768;
                        p.frameHeight = 576;
                        p.frameStride = 768;
                    },
                    PreProcessRefusal("Error Preprocess paramIn, frameWidth=768, frameHeight=576, frameStride=768"),
                    true, -1},
        RecordCase {"AlgoStatSeven", [](MVFovParamIn &p) { p.AlgoStat = 7; }, {}, true, 0},
        RecordCase {"AlgoStatOfTheOtherModel", [](MVFovParamIn &p) { p.AlgoStat = MV_ALGO_FOV; },
                    {{Level::Error, "frame AlgoStat=0 does not match the instance's AlgoStat=1"}}, true, -1}),
    [](const ::testing::TestParamInfo<RecordCase> &info) { return info.param.label; });

// A null flow pointer does not fail the frame: the network runs, the copy is refused and the call
// returns 0.
TEST_F(ApiTest, FrameWithoutFlowBufferWritesNothing)
{
    WriteQbhdModel();
    FramePair frames = QbhdFrames(1);
    MvHandle handle = StartOrFail(frames.param);
    MVFovParamOut out;
    // A recognisable fill, so that a write to the geometry fields shows up in the comparison with
    // `before`.
    std::memset(&out, 0x7F, sizeof(out));
    out.flowImg.flowPtr = nullptr;
    MVFovParamOut before = out;
    EXPECT_EQ(ProcessMotionVector(handle, &frames.param, &out), 0);
    std::vector<Expected> steps = QbhdFrameSteps(true);
    // The flow is not handed over: the copy's two lines give way to the refusal.
    steps.erase(steps.end() - 2, steps.end());
    steps.push_back({Level::Error, "buffer or size is invalid"});
    steps.push_back({Level::Info, "MotionVectorAlgoQBHD:PostProcess Time_Cost(%lld)us."});
    EXPECT_TRUE(LinesAre(log.Lines(), FrameLines(frames.param.format, steps)));
    EXPECT_EQ(std::memcmp(&out, &before, sizeof(out)), 0);
    StopMotionVector(&handle);
}

// The frames are valid and only AlgoStat 2 is not, so the start itself fails. No model file is
// written, and the handle is still passed to the stop afterwards.
TEST_F(ApiTest, RawRecordWithAlgoStatTwoFailsCreation)
{
    FramePair frames = QbhdFrames(1);
    RawRecord raw = QbhdRawRecord(frames, 2);
    MvHandle handle = nullptr;
    EXPECT_EQ(StartMotionVector(&handle, raw.Record()), -1);
    EXPECT_EQ(CountOf(log.Lines(), "failed to create MotionVector"), 1u);
    StopMotionVector(&handle);
}

// Passes a record laid out byte by byte, so a change in the order, size or padding of the fields
// fails here even if the library and the tests compile against the same header.
TEST_F(ApiTest, RawRecordIsReadAtItsOffsets)
{
    WriteQbhdModel();
    FramePair frames = QbhdFrames(1);
    RawRecord raw = QbhdRawRecord(frames, MV_ALGO_QBHD);
    MvHandle handle = StartOrFail(*raw.Record());

    // Each frame pointer is read where it lies: a null one is named by its index.
    for (int index : {0, 1}) {
        RawRecord missing = raw;
        // The data pointers of the two frames lie at bytes 12 and 40, so one image entry spans 28
        // bytes. As 12 is no multiple of 8, a record with 8-byte pointers has no alignment padding
        // in front of them.
        missing.Pointer(index == 0 ? 12 : 40, nullptr);
        FlowBuffer buffer(QBHD_FLOW_FLOATS);
        log.Clear();
        EXPECT_EQ(ProcessMotionVector(handle, missing.Record(), &buffer.out), -1);
        EXPECT_EQ(CountOf(log.Lines(), "imageBuffer " + std::to_string(index) + " is nullptr."), 1u);
    }

    FlowBuffer buffer(QBHD_FLOW_FLOATS);
    log.Clear();
    ASSERT_EQ(ProcessMotionVector(handle, raw.Record(), &buffer.out), 0);
    EXPECT_TRUE(HoldsReplayedFlow(buffer));
    // 4242 is the format value carried by the raw record, so the line shows it was read from its
    // place. This still counts as a first frame: the two refused ones failed the input check,
    // before any tensor was created.
    EXPECT_TRUE(LinesAre(log.Lines(), FrameLines(4242, QbhdFrameSteps(true))));
    StopMotionVector(&handle);
}

} // namespace
} // namespace mv_test
