// Starting and stopping instances through the exported functions: results,
// handles, log lines and the runtime calls made.
#include "api_fixture.h"

namespace mv_test {
namespace {

// Neither null nor a real instance, so a test can tell a handle variable left alone from one set
// to null. It is compared and never passed to Process or Stop.
MvHandle const SENTINEL_HANDLE = reinterpret_cast<MvHandle>(0x5A5A);

// Covers the full life of a QBHD instance. The start and stop logs are compared separately, with
// the log cleared between them.
TEST_F(ApiTest, QbhdStartAndStopLogEveryStepInOrder)
{
    WriteQbhdModel();
    FramePair frames = QbhdFrames(1);
    MvHandle handle = nullptr;
    ASSERT_EQ(StartMotionVector(&handle, &frames.param), 0);
    ASSERT_NE(handle, nullptr);
    std::vector<Line> lines = log.Lines();
    EXPECT_TRUE(LinesAre(lines, QbhdStartLines()));
    const long long loadUs = NumbersOf(lines, "MotionVectorAlgo:LoadModel Time_Cost(%lld)us.").at(0);
    const long long startUs = NumbersOf(lines, "MotionVectorAlgo:startMotionVector cost(%lld)us.").at(0);
    EXPECT_GE(loadUs, 0);
    // The load runs inside the start, so its time cannot exceed the start's. Equality is allowed
    // because both are whole microseconds and a fast run may give the same number twice.
    EXPECT_LE(loadUs, startUs);
    const std::vector<npu_host::Call> loads = CallsOf(Op::LoadFromModelDescriptions);
    // Asserted, not expected, because the next line indexes the first element.
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0].text, QBHD_MODEL_DEVICE_PATH);
    EXPECT_EQ(npu_host::LastModelDescription().modelName, "MvModel");

    log.Clear();
    StopMotionVector(&handle);
    EXPECT_EQ(handle, nullptr);
    lines = log.Lines();
    EXPECT_TRUE(LinesAre(lines, StopLines()));
    // The same nesting holds on the way down: unloading is one part of stopping.
    EXPECT_LE(NumbersOf(lines, "MotionVectorAlgo:UnLoadModel Time_Cost(%lld)us.").at(0),
              NumbersOf(lines, "MotionVectorAlgo: stopMotionVector(%lld)us.").at(0));
}

TEST_F(ApiTest, FovStartLoadsTheFovModel)
{
    root.WriteModel(FOV_MODEL_DEVICE_PATH, FovInputs(), FovOutputs(), "zero");
    FramePair frames = FovFrames(1);
    MvHandle handle = nullptr;
    ASSERT_EQ(StartMotionVector(&handle, &frames.param), 0);
    EXPECT_TRUE(LinesAre(log.Lines(), FovStartLines()));
    // at(0) throws when no load was journaled, which fails the test instead of reading past the
    // end.
    EXPECT_EQ(CallsOf(Op::LoadFromModelDescriptions).at(0).text, FOV_MODEL_DEVICE_PATH);
    StopMotionVector(&handle);
    EXPECT_EQ(handle, nullptr);
}

TEST_F(ApiTest, StartWithNullHandleVariable)
{
    FramePair frames = QbhdFrames(1);
    // The record is valid here, so the refusal can come from the null variable alone. The empty
    // journal shows that it happens before the runtime is touched.
    EXPECT_EQ(StartMotionVector(nullptr, &frames.param), -1);
    EXPECT_TRUE(LinesAre(log.Lines(), {{Level::Error, "mvInstance is nullptr"}}));
    EXPECT_TRUE(npu_host::Journal().empty());
}

TEST_F(ApiTest, StartWithNullRecordAllocatesNothing)
{
    MvHandle handle = SENTINEL_HANDLE;
    EXPECT_EQ(StartMotionVector(&handle, nullptr), -1);
    // A refused record leaves the caller's variable as it was. This differs from a failed creation
    // or init, which returns -1 too but writes a handle.
    EXPECT_EQ(handle, SENTINEL_HANDLE);
    EXPECT_TRUE(LinesAre(log.Lines(), {{Level::Error, "paramIn is nullptr"}}));
    EXPECT_TRUE(npu_host::Journal().empty());
}

class UnknownAlgoStatTest : public ApiTest, public ::testing::WithParamInterface<int32_t> {};

// A failed creation still hands out an instance, so the caller has to stop it even though Start
// returned -1. The test follows that instance through one frame and the stop.
TEST_P(UnknownAlgoStatTest, StartFailsInCreationAndStopMakesNoRuntimeCall)
{
    // The model file is present, so a missing file cannot be what makes the start fail.
    WriteQbhdModel();
    FramePair frames = QbhdFrames(1);
    frames.param.AlgoStat = GetParam();
    MvHandle handle = nullptr;
    EXPECT_EQ(StartMotionVector(&handle, &frames.param), -1);
    EXPECT_NE(handle, nullptr);
    EXPECT_TRUE(LinesAre(log.Lines(), {{Level::Info, "Enter::OnCreate"},
                                       {Level::Error, "error algo stat."},
                                       {Level::Error, "checkModelPath fail ret=-1"},
                                       {Level::Error, "failed to create MotionVector"}}));

    // Frames given to it are skipped.
    FlowBuffer buffer(QBHD_FLOW_FLOATS);
    // The record is made valid again, so the skip below comes from the state of the instance and
    // not from the AlgoStat passed with the frame.
    frames.param.AlgoStat = MV_ALGO_QBHD;
    log.Clear();
    // A skipped frame counts as success: the result is 0 and only the log and the untouched buffer
    // show that nothing ran.
    EXPECT_EQ(ProcessMotionVector(handle, &frames.param, &buffer.out), 0);
    EXPECT_TRUE(LinesAre(log.Lines(), FrameLines(frames.param.format, {{Level::Info, "NPU is busy, skip current frame"},
                                                                       {Level::Info, "current frame is not run"}})));
    EXPECT_TRUE(buffer.Untouched());

    log.Clear();
    StopMotionVector(&handle);
    EXPECT_EQ(handle, nullptr);
    EXPECT_TRUE(LinesAre(log.Lines(), StopLinesWithoutModelManager()));
    // The journal is not cleared in this test, so this covers start, frame and stop together.
    EXPECT_TRUE(npu_host::Journal().empty());
}

// Values on both sides of the valid QBHD value, which the start log prints as 1.
INSTANTIATE_TEST_SUITE_P(Values, UnknownAlgoStatTest, ::testing::Values(2, -1, 7));

// What OnInit reports for each way the model cannot be loaded.
struct LoadFailureCase {
    // Becomes the test name's suffix, so it must be unique and made of letters and digits.
    const char *label;
    Op faultOp;       // Op::GetInstance.. as injected; RunModel stands for "no fault"
    // Handed to InjectFault as the result of faultOp, and ignored when no fault is injected.
    int faultValue;
    bool writeModel;
    std::vector<Expected> loadLines;  // the model manager's lines during the load
    // The number in the "OnInit fail ret=" line. Start itself returns -1 in each case, even where
    // this is -2.
    int loadResult;
};

class LoadFailureTest : public ApiTest, public ::testing::WithParamInterface<LoadFailureCase> {};

// Unlike an unknown AlgoStat, these cases get through creation and fail in init, so a model
// manager object exists and Stop logs its full set of lines.
TEST_P(LoadFailureTest, StartFailsInInitAndStopReleasesEverything)
{
    const LoadFailureCase &param = GetParam();
    if (param.writeModel) {
        WriteQbhdModel();
    }
    if (param.faultOp != Op::RunModel) {
        npu_host::InjectFault(param.faultOp, param.faultValue);
    }
    FramePair frames = QbhdFrames(1);
    MvHandle handle = nullptr;
    EXPECT_EQ(StartMotionVector(&handle, &frames.param), -1);
    EXPECT_NE(handle, nullptr);
    // The case's own lines sit between the fixed creation lines and the fixed tail. The load time
    // is logged even when the load fails, and it comes before the error. For LoadRefused the
    // middle line shows ret=-9, while the tail shows ret=-1.
    std::vector<Expected> expected = Concat(
        {{{Level::Info, "Enter::OnCreate"},
          {Level::Debug, "AlgoStat = 1, modelPath = /vendor/etc/camera/cnnmodel/motionvector/MotionVector_qbhd.om."},
          {Level::Info, "Enter::MvModelManager"},
          {Level::Info, "QBHD model, no need to create Pre and Post Process"},
          {Level::Info, "Enter::OnInit"}},
         param.loadLines,
         {{Level::Info, "MotionVectorAlgo:LoadModel Time_Cost(%lld)us."},
          {Level::Error, "OnInit fail ret=" + std::to_string(param.loadResult)},
          {Level::Error, "failed to init MotionVector"}}});
    EXPECT_TRUE(LinesAre(log.Lines(), expected));
    // Checked before the stop: a failed load has to give back its runtime manager itself and not
    // leave it for Stop.
    EXPECT_EQ(npu_host::Live().modelManagers, 0);

    FlowBuffer buffer(QBHD_FLOW_FLOATS);
    log.Clear();
    EXPECT_EQ(ProcessMotionVector(handle, &frames.param, &buffer.out), 0);
    EXPECT_EQ(CountOf(log.Lines(), "NPU is busy, skip current frame"), 1u);
    EXPECT_TRUE(buffer.Untouched());

    log.Clear();
    // Drops the calls made during the failed load, so the loop below judges the stop alone.
    npu_host::ClearJournal();
    StopMotionVector(&handle);
    EXPECT_EQ(handle, nullptr);
    EXPECT_TRUE(LinesAre(log.Lines(), StopLines()));
    // The failed load left nothing to release.
    for (const npu_host::Call &call : npu_host::Journal()) {
        EXPECT_NE(call.op, Op::ModelManagerDestroy);
        EXPECT_NE(call.op, Op::TensorBufferDestroy);
    }
}

// The cases follow the load from its outside in: no file, no proxy, no runtime manager, and a load
// the runtime refuses. MissingModelFile needs no injected fault, since the absent file is enough.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoadFailureTest,
    ::testing::Values(
        LoadFailureCase {"MissingModelFile", Op::RunModel, 0, false,
                         {{Level::Error, "LoadModel ModelManager_loadFromModelDescriptions failed! ret=" +
                                             std::to_string(npu_host::kLoadUnreadableFile) + "\n"}},
                         -1},
        LoadFailureCase {"NullProxy", Op::GetInstance, -1, true,
                         {{Level::Error, "Mvmodel path or name is empty"}}, -1},
        LoadFailureCase {"NoRuntimeManager", Op::ModelManagerCreate, -1, true,
                         {{Level::Error, "LoadModel ModelManager_create fail!"}}, -2},
        LoadFailureCase {"LoadRefused", Op::LoadFromModelDescriptions, -9, true,
                         {{Level::Error, "LoadModel ModelManager_loadFromModelDescriptions failed! ret=-9\n"}}, -1}),
    [](const ::testing::TestParamInfo<LoadFailureCase> &info) { return info.param.label; });

TEST_F(ApiTest, NullProxyInstanceMakesNoRuntimeCallWhenStopped)
{
    WriteQbhdModel();
    npu_host::InjectFault(Op::GetInstance);
    FramePair frames = QbhdFrames(1);
    MvHandle handle = nullptr;
    EXPECT_EQ(StartMotionVector(&handle, &frames.param), -1);
    StopMotionVector(&handle);
    // Neither start nor stop is preceded by a clear, so the single faulted GetInstance is the
    // whole traffic of both.
    const std::vector<npu_host::Call> calls = npu_host::Journal();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].op, Op::GetInstance);
    EXPECT_TRUE(calls[0].faulted);
}

// The load result is not required to be zero: 5 gives a normal start with the usual log lines,
// whereas -9 in the cases above is a failure.
TEST_F(ApiTest, LoadResultFiveIsAStartedInstance)
{
    WriteQbhdModel();
    npu_host::InjectFault(Op::LoadFromModelDescriptions, 5);
    FramePair frames = QbhdFrames(1);
    MvHandle handle = nullptr;
    EXPECT_EQ(StartMotionVector(&handle, &frames.param), 0);
    EXPECT_TRUE(LinesAre(log.Lines(), QbhdStartLines()));
    StopMotionVector(&handle);
    EXPECT_EQ(handle, nullptr);
}

TEST_F(ApiTest, StopWithNullHandleVariable)
{
    StopMotionVector(nullptr);
    EXPECT_TRUE(LinesAre(log.Lines(), {{Level::Error, "the input mvInstance is nullptr!"}}));
}

// A null variable and a null address are told apart. Here the address is valid but its content was
// nulled by the first stop, so the message differs and the duration line is still logged.
TEST_F(ApiTest, SecondStopFindsTheVariableNull)
{
    WriteQbhdModel();
    FramePair frames = QbhdFrames(1);
    MvHandle handle = StartOrFail(frames.param);
    StopMotionVector(&handle);
    EXPECT_EQ(handle, nullptr);
    log.Clear();
    // Without this the calls of the first stop would still be in the journal.
    npu_host::ClearJournal();
    StopMotionVector(&handle);
    EXPECT_TRUE(LinesAre(log.Lines(), {{Level::Error, "motionVector is nullptr"},
                                       {Level::Info, "MotionVectorAlgo: stopMotionVector(%lld)us."}}));
    EXPECT_TRUE(npu_host::Journal().empty());
}

TEST_F(ApiTest, StopReleasesTheTensorsOfProcessedFrames)
{
    WriteQbhdModel();
    FramePair frames = QbhdFrames(1);
    MvHandle handle = StartOrFail(frames.param);
    FlowBuffer buffer(QBHD_FLOW_FLOATS);
    ASSERT_EQ(ProcessMotionVector(handle, &frames.param, &buffer.out), 0);
    // One processed frame leaves three live tensors, which must match the three destroy calls
    // expected below.
    EXPECT_EQ(npu_host::Live().tensors, 3);
    npu_host::ClearJournal();
    StopMotionVector(&handle);
    // The comparison is exact, so it fixes the order too: tensors go first, then the model is
    // unloaded, and the runtime manager that held it is destroyed last.
    EXPECT_EQ(Ops(npu_host::Journal()), (std::vector<Op> {Op::TensorBufferDestroy, Op::TensorBufferDestroy, Op::TensorBufferDestroy,
                                     Op::UnloadModel, Op::ModelManagerDestroy}));
}

} // namespace
} // namespace mv_test
