// FOV frames that fail, or whose flow is not handed over: frames of the wrong
// geometry, a fault injected at each runtime operation of a frame, and models
// whose tensors do not fit the FOV steps.
#include <filesystem>

#include "fov_fixture.h"

namespace mv_test {
namespace {

// Selects which model files WriteModelFor puts on disk. All but Real have a lasting defect that is
// met while a frame runs, not at the start.
enum class Model { Real, ThreeChannelOutput, HalfHeightOutput, ThreeInputs, MissingReplayFile };

// One way for a frame to go wrong, with the log lines and the return value it must give. The
// trouble comes from the model, the frame's geometry or an injected fault, and a row sets just one
// of these.
struct FovFailureCase {
    const char *label;
    Model model;
    bool qbhdGeometry;  // the record says 1472 x 1120
    Op faultOp;         // Op::GetInstance stands for "no fault"
    // What the faulted call gives back; the rows use -1 where a null result is wanted, and 7 as a
    // run status that shows up again in the log.
    int faultValue;
    // Number of calls of faultOp that pass normally before the fault: 0 hits the first call, 2 the
    // third.
    int faultSkip;
    std::vector<Expected> steps;  // between "format" and "Total process time"
    int result;
    bool transient;  // the next frame on the same model runs normally
};

class FovFailureTest : public FovTest, public ::testing::WithParamInterface<FovFailureCase> {
protected:
    void WriteModelFor(Model model)
    {
        switch (model) {
            case Model::Real:
                WriteFovModel();
                break;
            case Model::ThreeChannelOutput:
                // Three output channels where a flow needs two; the frame stops when the output
                // tensor is created.
                root.WriteFovReplayModel(networkFlow, FovInputs(), {Shape(1, 3, FOV_H, FOV_W)});
                break;
            case Model::HalfHeightOutput:
                // The channel count is right but there is half the data, so this model gets
                // through creation and the run, and is caught only when the output is copied.
                root.WriteFovReplayModel(networkFlow, FovInputs(), {Shape(1, 2, FOV_H / 2, FOV_W)});
                break;
            case Model::ThreeInputs:
                // The third input has no frame to fill it; the inputs are all created before the
                // count is rejected.
                root.WriteFovReplayModel(networkFlow,
                                         {Shape(1, 3, FOV_H, FOV_W), Shape(1, 3, FOV_H, FOV_W),
                                          Shape(1, 3, FOV_H, FOV_W)},
                                         FovOutputs());
                break;
            case Model::MissingReplayFile:
                WriteFovModel();
                // The model itself stays in place, so the start succeeds and the loss of the flow
                // file beside it shows only when the model runs.
                std::filesystem::remove(
                    std::filesystem::path(root.HostPath(FOV_MODEL_DEVICE_PATH)).parent_path() / "fov_flow.raw");
                break;
        }
    }
};

// Starts a good instance, makes one frame fail as the row says, and compares the return value, the
// complete log and the buffer. The buffer must be untouched in the rows that return 0 as well.
TEST_P(FovFailureTest, IsReportedAndLeavesTheFlowUntouched)
{
    const FovFailureCase &param = GetParam();
    WriteModelFor(param.model);
    FramePair frames = TexturedFovFrames(2);
    // Without refinement a good frame returns networkFlow exactly, which the follow-up frame below
    // is compared with.
    frames.param.flowMode = 1;
    MvHandle handle = StartOrFail(frames.param);
    // The geometry is changed in a copy made after the start. The instance is thus set up for 768
    // x 576, and frames.param stays valid for the follow-up frame.
    MVFovParamIn record = frames.param;
    if (param.qbhdGeometry) {
        record.frameWidth = QBHD_W;
        record.frameHeight = QBHD_H;
        record.frameStride = QBHD_W;
    }
    if (param.faultOp != Op::GetInstance) {
        // Injected after the start, so that runtime calls made while starting do not use up the
        // skip count. The fault covers one call and is spent when the next frame runs.
        npu_host::InjectFault(param.faultOp, param.faultValue, 1, param.faultSkip);
    }

    FlowBuffer buffer(FOV_FLOW_FLOATS);
    EXPECT_EQ(ProcessMotionVector(handle, &record, &buffer.out), param.result);
    EXPECT_TRUE(LinesAre(log.Lines(), FrameLines(record.format, param.steps)));
    EXPECT_TRUE(buffer.Untouched());

    // Skipped for the defective models, since the defect is still on disk and the next frame would
    // fail in the same way.
    if (param.transient) {
        FlowBuffer next(FOV_FLOW_FLOATS);
        EXPECT_EQ(ProcessMotionVector(handle, &frames.param, &next.out), 0);
        EXPECT_TRUE(HoldsFlow(next, networkFlow));
    }
    StopMotionVector(&handle);
}

// Gives the braced lists in the table a definite type, so that named groups and lines written in
// place can be joined into one expected log.
std::vector<Expected> Lines(std::initializer_list<std::vector<Expected>> parts)
{
    return Concat(parts);
}

// The groups below are the log of a good frame cut into stages. A row joins the stages reached
// before its failure and adds the error lines, so a changed message needs editing in one place.
// They are built before main and cannot rely on anything SetUp prepares.
const std::vector<Expected> CREATED = FovInputCreationLines();
const std::vector<Expected> PRE_TIME = {{Level::Info, "MotionVectorAlgo:PreProcess Time_Cost(%lld)us."}};
const std::vector<Expected> OUTPUT_CREATED = {
    {Level::Info, "outputtensor: tensor index:[0], n[1], c[2], h[576], w[768]"}};
const std::vector<Expected> RUN_DONE = {{Level::Info, "runAippModel return value:[0], run Mvmodel success"},
                                        {Level::Info, "MotionVectorAlgo: model Time_Cost(%lld)us."}};
const std::vector<Expected> POST_TIME = {{Level::Info, "MotionVectorAlgo:PostProcess Time_Cost(%lld)us."}};
// Both input buffer rows end in these lines. The log does not tell which of the two inputs failed;
// only the skip count does.
const std::vector<Expected> PRE_FAILED = {{Level::Error, "get tensor buffer failed\n"},
                                          {Level::Error, "Error:PreProcessCore failed"}};
const std::vector<Expected> CREATE_OUTPUT_FAILED = {{Level::Error, "CreateOutputTensor fail"}};

// The rows follow the order of a frame's steps closely, and the number of stages in each log shows
// how far it got. GetModelTensorInfo is asked first for an input and then for the output, so skip
// 0 fails before anything is created and skip 1 after preprocessing. The half-height output holds
// 2 x 288 x 768 floats of 4 bytes, 1769472 bytes, against 3538944 for the full flow. That row and
// OutputBufferNull return 0: trouble in copying the output does not fail the frame.
INSTANTIATE_TEST_SUITE_P(
    Cases, FovFailureTest,
    ::testing::Values(
        FovFailureCase {"QbhdGeometry", Model::Real, true, Op::GetInstance, 0, 0,
                        Lines({CREATED,
                               {{Level::Error, "Error Preprocess paramIn, paramIn.frameWidth=1472, "
                                               "paramIn.frameHeight=1120, MV_IN_IMAGE_W=768,MV_IN_IMAGE_H=576"},
                                {Level::Error, "NormalizeImage isValidArgs error."},
                                {Level::Error, "Error:PreProcessCore failed"}}}),
                        -1, true},
        FovFailureCase {"InputTensorInfoNull", Model::Real, false, Op::GetModelTensorInfo, -1, 0,
                        {{Level::Error, "get Mvmodel tensor info is nullptr"}}, -1, true},
        FovFailureCase {"ImageBufferCreateNull", Model::Real, false, Op::ImageBufferCreate, -1, 0,
                        {{Level::Info, "inputTensor: index:[0], h[576], w[768]"},
                         {Level::Error, "CreateInputTensor create input tensor 0 failed"}},
                        -1, true},
        FovFailureCase {"FirstInputBufferNull", Model::Real, false, Op::TensorBufferGetRawBuffer, -1, 0,
                        Lines({CREATED, PRE_FAILED}), -1, true},
        FovFailureCase {"SecondInputBufferNull", Model::Real, false, Op::TensorBufferGetRawBuffer, -1, 1,
                        Lines({CREATED, PRE_FAILED}), -1, true},
        FovFailureCase {"OutputTensorInfoNull", Model::Real, false, Op::GetModelTensorInfo, -1, 1,
                        Lines({CREATED, PRE_TIME, {{Level::Error, "get Mvmodel tensor info  is nullptr"}},
                               CREATE_OUTPUT_FAILED}),
                        -1, true},
        FovFailureCase {"OutputTensorCreateNull", Model::Real, false, Op::TensorBufferCreateFromTensorDesc, -1, 0,
                        Lines({CREATED, PRE_TIME,
                               {{Level::Error, "CreateOutputTensor create output tensor 0 failed"}},
                               CREATE_OUTPUT_FAILED}),
                        -1, true},
        FovFailureCase {"ThreeChannelOutput", Model::ThreeChannelOutput, false, Op::GetInstance, 0, 0,
                        Lines({CREATED, PRE_TIME, {{Level::Error, "outputChannel=3 is error"}},
                               CREATE_OUTPUT_FAILED}),
                        -1, false},
        FovFailureCase {"RunReturnsSeven", Model::Real, false, Op::RunModel, 7, 0,
                        Lines({CREATED, PRE_TIME, OUTPUT_CREATED,
                               {{Level::Error, "runAippModel return value:[7], run Mvmodel failed"},
                                {Level::Error, "Error:model manager onProcess fail"}}}),
                        -1, true},
        FovFailureCase {"EngineFails", Model::MissingReplayFile, false, Op::GetInstance, 0, 0,
                        Lines({CREATED, PRE_TIME, OUTPUT_CREATED,
                               {{Level::Error, "runAippModel return value:[" +
                                                   std::to_string(npu_host::kRunEngineFailed) +
                                                   "], run Mvmodel failed"},
                                {Level::Error, "Error:model manager onProcess fail"}}}),
                        -1, false},
        // The third raw buffer of a frame is output tensor 0's.
        FovFailureCase {"OutputBufferNull", Model::Real, false, Op::TensorBufferGetRawBuffer, -1, 2,
                        Lines({CREATED, PRE_TIME, OUTPUT_CREATED, RUN_DONE, POST_TIME}), 0, true},
        FovFailureCase {"OutputSmallerThanTheFlow", Model::HalfHeightOutput, false, Op::GetInstance, 0, 0,
                        Lines({CREATED, PRE_TIME,
                               {{Level::Info, "outputtensor: tensor index:[0], n[1], c[2], h[288], w[768]"}},
                               RUN_DONE, {{Level::Error, "output tensor holds 1769472 bytes, 3538944 needed"}},
                               POST_TIME}),
                        0, false},
        FovFailureCase {"MoreInputsThanFrames", Model::ThreeInputs, false, Op::GetInstance, 0, 0,
                        {{Level::Info, "inputTensor: index:[0], h[576], w[768]"},
                         {Level::Info, "inputTensor: index:[1], h[576], w[768]"},
                         {Level::Info, "inputTensor: index:[2], h[576], w[768]"},
                         {Level::Error, "model has 3 input tensors, a frame pair fills 2"},
                         {Level::Error, "Error:PreProcessCore failed"}},
                        -1, false}),
    [](const ::testing::TestParamInfo<FovFailureCase> &info) { return info.param.label; });

// Backs the OutputBufferNull row above: it proves from the recorded calls that skipping two raw
// buffer requests really lands on the output tensor. If a frame ever asked for more buffers, this
// test would show that the row's skip count is out of date.
TEST_F(FovTest, OutputBufferFaultHitsTheOutputTensor)
{
    WriteFovModel();
    FramePair frames = TexturedFovFrames(2);
    MvHandle handle = StartOrFail(frames.param);
    // One faulted call after two normal ones.
    npu_host::InjectFault(Op::TensorBufferGetRawBuffer, -1, 1, 2);
    FlowBuffer buffer(FOV_FLOW_FLOATS);
    EXPECT_EQ(ProcessMotionVector(handle, &frames.param, &buffer.out), 0);
    EXPECT_TRUE(buffer.Untouched());
    // Inputs are tensors 1 and 2, the output tensor 3; the faulted call asked for the output.
    const std::vector<npu_host::Call> rawCalls = CallsOf(Op::TensorBufferGetRawBuffer);
    ASSERT_EQ(rawCalls.size(), 3u);
    const std::vector<npu_host::Call> images = CallsOf(Op::ImageBufferCreate);
    const std::vector<npu_host::Call> outputs = CallsOf(Op::TensorBufferCreateFromTensorDesc);
    ASSERT_EQ(images.size(), 2u);
    ASSERT_EQ(outputs.size(), 1u);
    // Each request's argument is matched with the handle that the creating call returned, which
    // fixes the order as first image, second image, output.
    EXPECT_EQ(rawCalls[0].args, std::vector<int64_t>{images[0].result});
    EXPECT_EQ(rawCalls[1].args, std::vector<int64_t>{images[1].result});
    EXPECT_EQ(rawCalls[2].args, std::vector<int64_t>{outputs[0].result});
    // The request just before must be normal, so the fault hit the output and did not start one
    // call early.
    EXPECT_FALSE(rawCalls[1].faulted);
    EXPECT_TRUE(rawCalls[2].faulted);
    // Image buffers of 576 x 768 in format 7.
    EXPECT_EQ(images[0].args, (std::vector<int64_t>{1, FOV_H, FOV_W, 7}));
    StopMotionVector(&handle);
}

// Two failures in a row on one instance must leave nothing behind that disturbs the third frame,
// neither in its flow nor in its log.
TEST_F(FovTest, FailedRunsDoNotBlockTheNextFrame)
{
    WriteFovModel();
    FramePair frames = TexturedFovFrames(5);
    frames.param.flowMode = 1;
    MvHandle handle = StartOrFail(frames.param);
    // The third argument is the number of calls that fail: two runs return -3, and the third goes
    // through without the fault being removed by hand.
    npu_host::InjectFault(Op::RunModel, -3, 2);
    for (int failed = 0; failed < 2; failed++) {
        // A new buffer for each attempt, so that Untouched() judges that attempt alone.
        FlowBuffer buffer(FOV_FLOW_FLOATS);
        EXPECT_EQ(ProcessMotionVector(handle, &frames.param, &buffer.out), -1);
        EXPECT_TRUE(buffer.Untouched());
    }
    EXPECT_EQ(CountOf(log.Lines(), "Error:model manager onProcess fail"), 2u);
    // The comparison below covers the complete log, so the lines of the two failed frames have to
    // go first.
    log.Clear();
    FlowBuffer buffer(FOV_FLOW_FLOATS);
    EXPECT_EQ(ProcessMotionVector(handle, &frames.param, &buffer.out), 0);
    EXPECT_TRUE(HoldsFlow(buffer, networkFlow));
    EXPECT_TRUE(LinesAre(log.Lines(), FrameLines(frames.param.format, FovFrameSteps(false))));
    StopMotionVector(&handle);
}

} // namespace
} // namespace mv_test
