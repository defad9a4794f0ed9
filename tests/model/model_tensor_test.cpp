// Tensor creation, reuse, runs and tensor memory of the model manager.
#include "model_test_fixture.h"

namespace mv_test {
namespace {

using MotionVector::MvModelManager;

// Expected value for an empty journal. Being const in an unnamed namespace, it does not clash with
// the list of the same name in the load test.
const std::vector<Op> NO_CALLS;

// The first call creates one tensor for each input of the model. Later calls only compare the
// number held with the model's number, and create nothing when they agree.
TEST_F(ModelManagerTest, FirstInputCreateMakesTheModelsTensorsLaterCallsReuseThem)
{
    WriteModel(QbhdInputs(), QbhdOutputs());
    std::unique_ptr<MvModelManager> manager = LoadedManager();
    EXPECT_EQ(manager->GetInputTensorsSize(), 0u);
    ASSERT_EQ(manager->CreateInputTensor(QBHD_W, QBHD_H, 1), 0);
    EXPECT_EQ(manager->GetInputTensorsSize(), 2u);
    const std::vector<npu_host::Call> creates = CallsOf(Op::TensorBufferCreate);
    ASSERT_EQ(creates.size(), 2u);
    for (const npu_host::Call &call : creates) {
        // The runtime gets n, c, h, w, so height comes before width, the reverse of the order
        // CreateInputTensor takes them in.
        EXPECT_EQ(call.args, (std::vector<int64_t> {1, 1, QBHD_H, QBHD_W}));
    }
    EXPECT_TRUE(LinesAre(log.Lines(), {{Level::Info, "inputTensor: index:[0], N[1], C[1], h[1120], w[1472]"},
                                       {Level::Info, "inputTensor: index:[1], N[1], C[1], h[1120], w[1472]"},
                                       {Level::Info, "Create tensor succ."}}));

    npu_host::ClearJournal();
    log.Clear();
    EXPECT_EQ(manager->CreateInputTensor(QBHD_W, QBHD_H, 1), 0);
    // Even a reusing call fetches the tensor info, because it needs the model's input count, and
    // must release it again.
    EXPECT_EQ(Ops(npu_host::Journal()), (std::vector<Op> {Op::GetModelTensorInfo, Op::ReleaseModelTensorInfo}));
    EXPECT_TRUE(log.Lines().empty());

    // Once the count matches, the sizes are not compared again.
    EXPECT_EQ(manager->CreateInputTensor(100, 100, 1), 0);
    EXPECT_EQ(CallsOf(Op::TensorBufferCreate).size(), 0u);
    manager->UnloadModel();
}

// The model's width is 1471 and the caller's 1472, so one pixel is enough to be refused. The log
// line names the model's height and width, in that order.
TEST_F(ModelManagerTest, InputOfAnotherWidthIsRefused)
{
    WriteModel({Shape(1, 1, QBHD_H, 1471)}, QbhdOutputs());
    std::unique_ptr<MvModelManager> manager = LoadedManager();
    EXPECT_EQ(manager->CreateInputTensor(QBHD_W, QBHD_H, 1), -2);
    EXPECT_TRUE(LinesAre(log.Lines(), {{Level::Error, "Intensor=[1120 1471] error"}}));
    // The sizes are compared before the runtime is asked for a tensor, so a refused first input
    // leaves nothing to clean up.
    EXPECT_EQ(CallsOf(Op::TensorBufferCreate).size(), 0u);
    EXPECT_EQ(manager->GetInputTensorsSize(), 0u);
    manager->UnloadModel();
}

// Inputs are checked and created one by one, so a mismatch at the second leaves the first one
// held. The next call must deal with that partial set.
TEST_F(ModelManagerTest, SecondInputMismatchKeepsTheFirstAndTheNextCallStartsAgain)
{
    WriteModel({Shape(1, 1, QBHD_H, QBHD_W), Shape(1, 1, 1000, QBHD_W)}, QbhdOutputs());
    std::unique_ptr<MvModelManager> manager = LoadedManager();
    EXPECT_EQ(manager->CreateInputTensor(QBHD_W, QBHD_H, 1), -2);
    EXPECT_EQ(manager->GetInputTensorsSize(), 1u);
    EXPECT_EQ(npu_host::Live().tensors, 1);
    const int64_t firstTensor = CallsOf(Op::TensorBufferCreate).at(0).result;
    EXPECT_TRUE(LinesAre(log.Lines(), {{Level::Info, "inputTensor: index:[0], N[1], C[1], h[1120], w[1472]"},
                                       {Level::Error, "Intensor=[1000 1472] error"}}));

    // One tensor is held but the model has two inputs, so the call destroys the held one, creates
    // input 0 anew and fails at input 1 again. The tensor info is released although the call
    // fails.
    npu_host::ClearJournal();
    EXPECT_EQ(manager->CreateInputTensor(QBHD_W, QBHD_H, 1), -2);
    const std::vector<npu_host::Call> calls = npu_host::Journal();
    ASSERT_EQ(Ops(calls), (std::vector<Op> {Op::GetModelTensorInfo, Op::TensorBufferDestroy, Op::TensorBufferCreate,
                                            Op::ReleaseModelTensorInfo}));
    // The destroyed handle is the one left by the first call. Without this step each failed
    // attempt would leak a tensor.
    EXPECT_EQ(calls[1].args, std::vector<int64_t> {firstTensor});
    EXPECT_EQ(npu_host::Live().tensors, 1);
    manager->UnloadModel();
}

// The Aipp variant takes its inputs from the runtime's image buffers and creates no plain tensor.
// Its log lines carry no N or C and there is no closing success line, unlike CreateInputTensor.
TEST_F(ModelManagerTest, AippInputsAreImageBuffersWithoutTheSuccessLine)
{
    WriteModel(FovInputs(), FovOutputs());
    std::unique_ptr<MvModelManager> manager = LoadedManager();
    ASSERT_EQ(manager->CreateInputTensorAipp(FOV_W, FOV_H, 3, ORNU_IMAGE_FORMAT_RGB888), 0);
    const std::vector<npu_host::Call> creates = CallsOf(Op::ImageBufferCreate);
    ASSERT_EQ(creates.size(), 2u);
    for (const npu_host::Call &call : creates) {
        EXPECT_EQ(call.args, (std::vector<int64_t> {1, FOV_H, FOV_W, 7}));
    }
    EXPECT_EQ(CallsOf(Op::TensorBufferCreate).size(), 0u);
    EXPECT_TRUE(LinesAre(log.Lines(), {{Level::Info, "inputTensor: index:[0], h[576], w[768]"},
                                       {Level::Info, "inputTensor: index:[1], h[576], w[768]"}}));
    EXPECT_EQ(manager->GetInputTensorsSize(), 2u);
    manager->UnloadModel();
    // Image buffers are released with the same runtime call as plain tensors, so the unload does
    // not need to know how an input was made.
    EXPECT_EQ(CallsOf(Op::TensorBufferDestroy).size(), 2u);
}

// Outputs are created from a description with five numbers, n, c, h, w and a trailing 1, where
// plain inputs use four. As with inputs, a second call finds the count complete and only queries
// and releases the tensor info.
TEST_F(ModelManagerTest, OutputTensorsComeFromADescriptionEndingInOne)
{
    WriteModel(QbhdInputs(), QbhdOutputs());
    std::unique_ptr<MvModelManager> manager = LoadedManager();
    ASSERT_EQ(manager->CreateOutputTensor(2), 0);
    const std::vector<npu_host::Call> creates = CallsOf(Op::TensorBufferCreateFromTensorDesc);
    ASSERT_EQ(creates.size(), 1u);
    EXPECT_EQ(creates[0].args, (std::vector<int64_t> {1, 2, QBHD_H, QBHD_W, 1}));
    EXPECT_TRUE(LinesAre(log.Lines(),
                         {{Level::Info, "outputtensor: tensor index:[0], n[1], c[2], h[1120], w[1472]"}}));

    npu_host::ClearJournal();
    log.Clear();
    EXPECT_EQ(manager->CreateOutputTensor(2), 0);
    EXPECT_EQ(Ops(npu_host::Journal()), (std::vector<Op> {Op::GetModelTensorInfo, Op::ReleaseModelTensorInfo}));
    EXPECT_TRUE(log.Lines().empty());
    manager->UnloadModel();
}

// The channel count of the model's output is compared with the caller's 2, and the log names the
// model's 3. The result is -1 here, whereas an input of the wrong size gives -2.
TEST_F(ModelManagerTest, OutputWithThreeChannelsIsRefused)
{
    WriteModel(QbhdInputs(), {Shape(1, 3, QBHD_H, QBHD_W)});
    std::unique_ptr<MvModelManager> manager = LoadedManager();
    EXPECT_EQ(manager->CreateOutputTensor(2), -1);
    EXPECT_TRUE(LinesAre(log.Lines(), {{Level::Error, "outputChannel=3 is error"}}));
    EXPECT_EQ(CallsOf(Op::TensorBufferCreateFromTensorDesc).size(), 0u);
    manager->UnloadModel();
}

// With no inputs in the model, the zero tensors held already match, so the create call succeeds
// silently. Success there does not mean the model can run: RunModelAipp still refuses an empty
// input list.
TEST_F(ModelManagerTest, ModelWithoutInputsCreatesNothingAndCannotRun)
{
    WriteModel({}, {Shape(1, 2, 4, 4)});
    std::unique_ptr<MvModelManager> manager = LoadedManager();
    EXPECT_EQ(manager->CreateInputTensor(4, 4, 1), 0);
    EXPECT_TRUE(log.Lines().empty());
    ASSERT_EQ(manager->CreateOutputTensor(2), 0);
    // Creating the output has logged a line, which must not mix with the one from the run.
    log.Clear();
    npu_host::ClearJournal();
    EXPECT_EQ(manager->RunModelAipp(), -1);
    EXPECT_TRUE(LinesAre(log.Lines(), {{Level::Error, "input or output tensor is nullptr"}}));
    EXPECT_EQ(Ops(npu_host::Journal()), NO_CALLS);
    manager->UnloadModel();
}

// A run needs both inputs and outputs. Before creation and after an unload it must return -1 by
// itself, because the runtime would otherwise get empty lists or handles already destroyed.
TEST_F(ModelManagerTest, RunBeforeCreateOrAfterUnloadMakesNoRuntimeCall)
{
    WriteModel(QbhdInputs(), QbhdOutputs());
    std::unique_ptr<MvModelManager> manager = LoadedManager();
    EXPECT_EQ(manager->RunModelAipp(), -1);
    ASSERT_EQ(manager->CreateInputTensor(QBHD_W, QBHD_H, 1), 0);
    ASSERT_EQ(manager->CreateOutputTensor(2), 0);
    manager->UnloadModel();
    log.Clear();
    npu_host::ClearJournal();
    EXPECT_EQ(manager->RunModelAipp(), -1);
    EXPECT_TRUE(LinesAre(log.Lines(), {{Level::Error, "input or output tensor is nullptr"}}));
    EXPECT_EQ(Ops(npu_host::Journal()), NO_CALLS);
}

// Checks the full argument list of a run, then reads the output to see that the results land in
// the buffer the getter returns.
TEST_F(ModelManagerTest, RunPassesTheHandlesInOrderWith200AndTheName)
{
    WriteModel(QbhdInputs(), QbhdOutputs(), "constant 1.5 -2");
    std::unique_ptr<MvModelManager> manager = LoadedManager();
    ASSERT_EQ(manager->CreateInputTensor(QBHD_W, QBHD_H, 1), 0);
    ASSERT_EQ(manager->CreateOutputTensor(2), 0);
    const std::vector<npu_host::Call> inputs = CallsOf(Op::TensorBufferCreate);
    const std::vector<npu_host::Call> outputs = CallsOf(Op::TensorBufferCreateFromTensorDesc);
    const int64_t managerId = CallsOf(Op::GetModelTensorInfo).at(0).args.at(0);
    log.Clear();

    ASSERT_EQ(manager->RunModelAipp(), 0);
    const std::vector<npu_host::Call> runs = CallsOf(Op::RunModel);
    ASSERT_EQ(runs.size(), 1u);
    // The order is manager, input count, input handles, output count, output handles and 200. The
    // handles must keep creation order, since that ties each buffer to its place in the model.
    EXPECT_EQ(runs[0].args, (std::vector<int64_t> {managerId, 2, inputs[0].result, inputs[1].result, 1,
                                                    outputs[0].result, 200}));
    EXPECT_EQ(runs[0].text, "MvModel");
    EXPECT_TRUE(LinesAre(log.Lines(), {{Level::Info, "runAippModel return value:[0], run Mvmodel success"}}));
    const float *flow = static_cast<const float *>(manager->GetNthOuputTensorBuffer(0));
    ASSERT_NE(flow, nullptr);
    EXPECT_EQ(flow[0], 1.5f);
    // The output is planar: the first QBHD_PIXELS values are channel 0, so the last of them is
    // still 1.5, and the next index starts channel 1 with -2.
    EXPECT_EQ(flow[QBHD_PIXELS - 1], 1.5f);
    EXPECT_EQ(flow[QBHD_PIXELS], -2.0f);
    manager->UnloadModel();
}

// For a run even a positive result is a failure, while LoadModel accepts a positive value as
// success. The runtime's 7 is logged and the caller gets -1.
TEST_F(ModelManagerTest, RunReturningSevenIsAFailure)
{
    WriteModel(QbhdInputs(), QbhdOutputs());
    std::unique_ptr<MvModelManager> manager = LoadedManager();
    ASSERT_EQ(manager->CreateInputTensor(QBHD_W, QBHD_H, 1), 0);
    ASSERT_EQ(manager->CreateOutputTensor(2), 0);
    log.Clear();
    npu_host::InjectFault(Op::RunModel, 7);
    EXPECT_EQ(manager->RunModelAipp(), -1);
    EXPECT_TRUE(LinesAre(log.Lines(), {{Level::Error, "runAippModel return value:[7], run Mvmodel failed"}}));
    // The fault was for one call: the next run succeeds.
    EXPECT_EQ(manager->RunModelAipp(), 0);
    manager->UnloadModel();
}

// Nine inputs and ten outputs exceed the fixed arrays of RunModelAipp, so it has to find room
// elsewhere without cutting off or reordering the handles.
TEST_F(ModelManagerTest, RunWithMoreTensorsThanTheStackArraysHold)
{
    std::vector<ORNU_TensorShape> inputs(9, Shape(1, 1, 4, 4));
    std::vector<ORNU_TensorShape> outputs(10, Shape(1, 2, 4, 4));
    WriteModel(inputs, outputs);
    std::unique_ptr<MvModelManager> manager = LoadedManager();
    ASSERT_EQ(manager->CreateInputTensor(4, 4, 1), 0);
    ASSERT_EQ(manager->CreateOutputTensor(2), 0);
    // Builds the expected list in the order of the call: manager, 9, nine handles, 10, ten handles
    // and 200, which makes 23 entries. A handle lost past the fixed size would shift or shorten
    // it.
    std::vector<int64_t> expected {CallsOf(Op::GetModelTensorInfo).at(0).args.at(0), 9};
    for (const npu_host::Call &call : CallsOf(Op::TensorBufferCreate)) {
        expected.push_back(call.result);
    }
    expected.push_back(10);
    for (const npu_host::Call &call : CallsOf(Op::TensorBufferCreateFromTensorDesc)) {
        expected.push_back(call.result);
    }
    expected.push_back(200);
    ASSERT_EQ(manager->RunModelAipp(), 0);
    const std::vector<npu_host::Call> runs = CallsOf(Op::RunModel);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].args, expected);
    manager->UnloadModel();
}

// One of the three create calls with the line it logs when there is no model manager. The calls
// are plain function pointers, so the lambdas in the table must not capture anything.
struct NoManagerCase {
    const char *label;
    int (*create)(MvModelManager &);
    const char *line;
};

class NoManagerTest : public ModelManagerTest, public ::testing::WithParamInterface<NoManagerCase> {};

// A constructed but not loaded manager refuses each create call with -2 and without a runtime
// call. The journal and log are cleared first because construction itself leaves entries in both.
TEST_P(NoManagerTest, CreateBeforeLoadFails)
{
    WriteModel(QbhdInputs(), QbhdOutputs());
    MvModelManager manager(modelPath.c_str(), modelName, nullptr);
    npu_host::ClearJournal();
    log.Clear();
    EXPECT_EQ(GetParam().create(manager), -2);
    EXPECT_TRUE(LinesAre(log.Lines(), {{Level::Error, GetParam().line}}));
    EXPECT_EQ(Ops(npu_host::Journal()), NO_CALLS);
}

// Here the manager is loaded, but the runtime returns no tensor info. The journal must hold the
// query alone: there is nothing to release and no shape to create a tensor from.
TEST_P(NoManagerTest, TensorInfoQueryFailureIsMinusTwo)
{
    WriteModel(QbhdInputs(), QbhdOutputs());
    std::unique_ptr<MvModelManager> manager = LoadedManager();
    npu_host::InjectFault(Op::GetModelTensorInfo);
    EXPECT_EQ(GetParam().create(*manager), -2);
    // The output path logs this text with two spaces before "is", the input paths with one. The
    // comparison is exact, so a change to either line has to be made here too.
    const std::string line = std::string(GetParam().label) == "Output" ? "get Mvmodel tensor info  is nullptr"
                                                                       : "get Mvmodel tensor info is nullptr";
    EXPECT_TRUE(LinesAre(log.Lines(), {{Level::Error, line}}));
    EXPECT_EQ(Ops(npu_host::Journal()), std::vector<Op> {Op::GetModelTensorInfo});
    manager->UnloadModel();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NoManagerTest,
    ::testing::Values(
        NoManagerCase {"Input", [](MvModelManager &m) { return m.CreateInputTensor(QBHD_W, QBHD_H, 1); },
                       "CreateInputTensor Mvmodel manager is nullptr!"},
        NoManagerCase {"Aipp",
                       [](MvModelManager &m) { return m.CreateInputTensorAipp(QBHD_W, QBHD_H, 1, ORNU_IMAGE_FORMAT_GRAY8); },
                       "CreateInputTensor Mvmodel manager is nullptr!"},
        NoManagerCase {"Output", [](MvModelManager &m) { return m.CreateOutputTensor(2); },
                       "Mvmodel manager is nullptr!"}),
    [](const ::testing::TestParamInfo<NoManagerCase> &info) { return info.param.label; });

// The getters ask the runtime for the buffer on each call and hand back what it returns, null
// included, so a caller has to check the pointer even for a valid index.
TEST_F(ModelManagerTest, GettersPassTheRuntimesRawBufferThrough)
{
    WriteModel(QbhdInputs(), QbhdOutputs());
    std::unique_ptr<MvModelManager> manager = LoadedManager();
    ASSERT_EQ(manager->CreateInputTensor(QBHD_W, QBHD_H, 1), 0);
    ASSERT_EQ(manager->CreateOutputTensor(2), 0);
    EXPECT_NE(manager->GetNthInputTensorBuffer(1), nullptr);
    EXPECT_NE(manager->GetNthInputTensorBuffer(0), manager->GetNthInputTensorBuffer(1));
    // The fault covers the next two buffer requests, counted over inputs and outputs together. The
    // input getter uses up the first, the output getter the second, and the third request succeeds
    // again, so the null was not remembered.
    npu_host::InjectFault(Op::TensorBufferGetRawBuffer, -1, 2);
    EXPECT_EQ(manager->GetNthInputTensorBuffer(0), nullptr);
    EXPECT_EQ(manager->GetNthOuputTensorBuffer(0), nullptr);
    EXPECT_NE(manager->GetNthOuputTensorBuffer(0), nullptr);
    manager->UnloadModel();
}

} // namespace
} // namespace mv_test
