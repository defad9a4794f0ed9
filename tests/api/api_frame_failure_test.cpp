// QBHD frames that fail, or are not handed over, because of the runtime: a
// fault injected at each runtime operation of a frame, and models whose
// tensors do not fit the frame pipeline.
#include <filesystem>

#include "api_fixture.h"

namespace mv_test {
namespace {

// Real goes with an injected fault. The other values are used without one, as the model itself
// makes the frame fail.
enum class Model { Real, InputWidth1471, ThreeChannelOutput, SmallOutput, ThreeInputs, MissingReplayFile };

// One row of the table: what goes wrong, the log lines it must cause and what the call returns.
struct FrameFailureCase {
    const char *label;
    Model model;
    Op faultOp;  // Op::GetInstance stands for "no fault"
    int faultValue;
    // Calls of faultOp let through before the failing one. For TensorBufferGetRawBuffer, 0 hits
    // the first input, 1 the second input and 2 the output.
    int faultSkip;
    std::vector<Expected> steps;  // between "format" and "Total process time"
    // Can be 0 although no flow arrives: a failure while handing over the output is logged but
    // does not fail the call.
    int result;
    // True for the rows with an injected fault, which hits one call and is then used up. A faulty
    // model stays faulty for the instance's whole life, so those rows try no second frame.
    bool transient;  // the next frame runs normally
};

class FrameFailureTest : public ApiTest, public ::testing::WithParamInterface<FrameFailureCase> {
protected:
    // Has to run before the instance starts, since the start loads the model.
    void WriteModelFor(Model model)
    {
        switch (model) {
            case Model::Real:
                root.WriteQbhdReplayModel(flow);
                break;
            case Model::InputWidth1471:
                // Both inputs are one column narrower than the frame's 1472.
                root.WriteQbhdReplayModel(flow, {Shape(1, 1, QBHD_H, 1471), Shape(1, 1, QBHD_H, 1471)},
                                          QbhdOutputs());
                break;
            case Model::ThreeChannelOutput:
                root.WriteQbhdReplayModel(flow, QbhdInputs(), {Shape(1, 3, QBHD_H, QBHD_W)});
                break;
            case Model::SmallOutput:
                // Half the height: 2 x 560 x 1472 floats are 6594560 bytes, while the flow needs 2
                // x 1120 x 1472 floats, or 13189120 bytes. The channel count is still right, so
                // the tensor is created and the run succeeds; the shortage shows only in
                // postprocessing.
                root.WriteQbhdReplayModel(flow, QbhdInputs(), {Shape(1, 2, 560, QBHD_W)});
                break;
            case Model::ThreeInputs:
                // The third input has a valid shape, so all three tensors are created and the
                // count is refused only when the frame pair is to fill them.
                root.WriteQbhdReplayModel(flow, {Shape(1, 1, QBHD_H, QBHD_W), Shape(1, 1, QBHD_H, QBHD_W),
                                                 Shape(1, 1, QBHD_H, QBHD_W)},
                                          QbhdOutputs());
                break;
            case Model::MissingReplayFile:
                root.WriteQbhdReplayModel(flow);
                // The model file stays and only the replay data beside it goes. Loading and tensor
                // creation therefore still work, and the failure appears at the run.
                std::filesystem::remove(
                    std::filesystem::path(root.HostPath(QBHD_MODEL_DEVICE_PATH)).parent_path() / "qbhd_flow.raw");
                break;
        }
    }
};

// Runs one frame under the row's fault and checks the result, the whole log and that the output
// buffer was not written, even in the rows that return 0.
TEST_P(FrameFailureTest, IsReportedAndLeavesTheFlowUntouched)
{
    const FrameFailureCase &param = GetParam();
    WriteModelFor(param.model);
    FramePair frames = QbhdFrames(2);
    MvHandle handle = StartOrFail(frames.param);
    // Injected after the start, so the calls made while starting cannot use up the fault or the
    // skip count.
    if (param.faultOp != Op::GetInstance) {
        npu_host::InjectFault(param.faultOp, param.faultValue, 1, param.faultSkip);
    }

    FlowBuffer buffer(QBHD_FLOW_FLOATS);
    EXPECT_EQ(ProcessMotionVector(handle, &frames.param, &buffer.out), param.result);
    EXPECT_TRUE(LinesAre(log.Lines(), FrameLines(frames.param.format, param.steps)));
    EXPECT_TRUE(buffer.Untouched());

    // A fresh buffer is used, so a correct flow can only come from this second frame. It shows
    // that the failed frame left no half-built tensors that block the next one.
    if (param.transient) {
        FlowBuffer next(QBHD_FLOW_FLOATS);
        EXPECT_EQ(ProcessMotionVector(handle, &frames.param, &next.out), 0);
        EXPECT_TRUE(HoldsReplayedFlow(next));
    }
    StopMotionVector(&handle);
}

std::vector<Expected> Lines(std::initializer_list<std::vector<Expected>> parts)
{
    return Concat(parts);
}

// These lists are filled during static initialisation by a function of another source file. That
// works in any order between the files, because the function builds its result from literals
// alone.
const std::vector<Expected> CREATED = QbhdTensorCreationLines();
const std::vector<Expected> PRE_TIME = {{Level::Info, "MotionVectorAlgo:PreProcess Time_Cost(%lld)us."}};
const std::vector<Expected> OUTPUT_CREATED = {
    {Level::Info, "outputtensor: tensor index:[0], n[1], c[2], h[1120], w[1472]"}};
const std::vector<Expected> RUN_DONE = {{Level::Info, "runAippModel return value:[0], run Mvmodel success"},
                                        {Level::Info, "MotionVectorAlgoQBHD: model Time_Cost(%lld)us."}};
// Used by the rows that return 0: the run succeeded, the copy was refused, and the postprocessing
// time is logged all the same.
const std::vector<Expected> NOT_HANDED_OVER = {
    {Level::Error, "buffer or size is invalid"},
    {Level::Info, "MotionVectorAlgoQBHD:PostProcess Time_Cost(%lld)us."}};
// No preprocessing time is logged when preprocessing fails, so PRE_TIME must not be combined with
// this list. The line break in the first text is part of what the library logs.
const std::vector<Expected> PRE_FAILED = {{Level::Error, "get tensor buffer failed\n"},
                                          {Level::Error, "Error:PreProcessCore failed"}};

// The rows follow the order of a frame: query the input information, create the inputs, fill them,
// query the output information, create the output, run, copy out. Each step's lines show how far
// the frame got. The skip picks the call: GetModelTensorInfo with 0 is the input query and with 1
// the output query, which is why the second row already expects CREATED and PRE_TIME. A null first
// input tensor leaves only its own index line, without "Create tensor succ.".
INSTANTIATE_TEST_SUITE_P(
    Cases, FrameFailureTest,
    ::testing::Values(
        FrameFailureCase {"InputTensorInfoNull", Model::Real, Op::GetModelTensorInfo, -1, 0,
                          {{Level::Error, "get Mvmodel tensor info is nullptr"}}, -1, true},
        FrameFailureCase {"OutputTensorInfoNull", Model::Real, Op::GetModelTensorInfo, -1, 1,
                          Lines({CREATED, PRE_TIME,
                                 {{Level::Error, "get Mvmodel tensor info  is nullptr"},
                                  {Level::Error, "CreateOutputTensor fail"}}}),
                          -1, true},
        FrameFailureCase {"InputTensorCreateNull", Model::Real, Op::TensorBufferCreate, -1, 0,
                          {{Level::Info, "inputTensor: index:[0], N[1], C[1], h[1120], w[1472]"},
                           {Level::Error, "CreateInputTensor create input tensor 0 failed"}},
                          -1, true},
        FrameFailureCase {"OutputTensorCreateNull", Model::Real, Op::TensorBufferCreateFromTensorDesc, -1, 0,
                          Lines({CREATED, PRE_TIME,
                                 {{Level::Error, "CreateOutputTensor create output tensor 0 failed"},
                                  {Level::Error, "CreateOutputTensor fail"}}}),
                          -1, true},
        FrameFailureCase {"RunReturnsSeven", Model::Real, Op::RunModel, 7, 0,
                          Lines({CREATED, PRE_TIME, OUTPUT_CREATED,
                                 {{Level::Error, "runAippModel return value:[7], run Mvmodel failed"},
                                  {Level::Error, "Error:model manager onProcess fail"}}}),
                          -1, true},
        FrameFailureCase {"FirstInputBufferNull", Model::Real, Op::TensorBufferGetRawBuffer, -1, 0,
                          Lines({CREATED, PRE_FAILED}), -1, true},
        FrameFailureCase {"SecondInputBufferNull", Model::Real, Op::TensorBufferGetRawBuffer, -1, 1,
                          Lines({CREATED, PRE_FAILED}), -1, true},
        FrameFailureCase {"OutputBufferNull", Model::Real, Op::TensorBufferGetRawBuffer, -1, 2,
                          Lines({CREATED, PRE_TIME, OUTPUT_CREATED, RUN_DONE, NOT_HANDED_OVER}), 0, true},
        FrameFailureCase {"InputOfAnotherWidth", Model::InputWidth1471, Op::GetInstance, 0, 0,
                          {{Level::Error, "Intensor=[1120 1471] error"}}, -1, false},
        FrameFailureCase {"ThreeChannelOutput", Model::ThreeChannelOutput, Op::GetInstance, 0, 0,
                          Lines({CREATED, PRE_TIME,
                                 {{Level::Error, "outputChannel=3 is error"},
                                  {Level::Error, "CreateOutputTensor fail"}}}),
                          -1, false},
        FrameFailureCase {"OutputSmallerThanTheFlow", Model::SmallOutput, Op::GetInstance, 0, 0,
                          Lines({CREATED, PRE_TIME,
                                 {{Level::Info, "outputtensor: tensor index:[0], n[1], c[2], h[560], w[1472]"}},
                                 RUN_DONE,
                                 {{Level::Error, "output tensor holds 6594560 bytes, 13189120 needed"}},
                                 NOT_HANDED_OVER}),
                          0, false},
        FrameFailureCase {"MoreInputsThanFrames", Model::ThreeInputs, Op::GetInstance, 0, 0,
                          {{Level::Info, "inputTensor: index:[0], N[1], C[1], h[1120], w[1472]"},
                           {Level::Info, "inputTensor: index:[1], N[1], C[1], h[1120], w[1472]"},
                           {Level::Info, "inputTensor: index:[2], N[1], C[1], h[1120], w[1472]"},
                           {Level::Info, "Create tensor succ."},
                           {Level::Error, "model has 3 input tensors, a frame pair fills 2"},
                           {Level::Error, "Error:PreProcessCore failed"}},
                          -1, false},
        FrameFailureCase {"EngineFails", Model::MissingReplayFile, Op::GetInstance, 0, 0,
                          Lines({CREATED, PRE_TIME, OUTPUT_CREATED,
                                 {{Level::Error, "runAippModel return value:[" +
                                                     std::to_string(npu_host::kRunEngineFailed) +
                                                     "], run Mvmodel failed"},
                                  {Level::Error, "Error:model manager onProcess fail"}}}),
                          -1, false}),
    [](const ::testing::TestParamInfo<FrameFailureCase> &info) { return info.param.label; });

// A positive load result is not taken as a failure: the start still returns 0 with 5, and the
// first frame is the one to fail. A negative result would already fail the start.
TEST_F(ApiTest, LoadResultFiveLeavesTheModelUnqueryable)
{
    WriteQbhdModel();
    // Injected before the start, because loading happens there and not on the first frame.
    npu_host::InjectFault(Op::LoadFromModelDescriptions, 5);
    FramePair frames = QbhdFrames(1);
    MvHandle handle = StartOrFail(frames.param);
    FlowBuffer buffer(QBHD_FLOW_FLOATS);
    // The runtime reported success without loading: its tensor query fails.
    EXPECT_EQ(ProcessMotionVector(handle, &frames.param, &buffer.out), -1);
    EXPECT_TRUE(LinesAre(log.Lines(),
                         FrameLines(frames.param.format, {{Level::Error, "get Mvmodel tensor info is nullptr"}})));
    StopMotionVector(&handle);
}

} // namespace
} // namespace mv_test
