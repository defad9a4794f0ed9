// Loading, unloading and destroying the model manager against the runtime
// stand-in: results, log lines and the runtime calls made.
#include <cstring>

#include "model_test_fixture.h"

namespace mv_test {
namespace {

using MotionVector::MvModelManager;

// An empty list already typed as a vector of Op, so a check that nothing was called compares it
// directly with what Ops returns.
const std::vector<Op> NO_CALLS;

// One way of leaving out an argument. The test looks at the null flag before the empty flag of the
// same argument, so null would win if both were set. Each row sets a single flag, which keeps the
// other argument valid and pins the failure on one cause.
struct MissingArgumentCase {
    const char *label;
    bool nullPath;
    bool emptyPath;
    bool nullName;
    bool emptyName;
};

class LoadArgumentsTest : public ModelManagerTest, public ::testing::WithParamInterface<MissingArgumentCase> {};

// LoadModel has to refuse before it asks the runtime for a model manager, so neither a null
// pointer nor an empty string reaches a runtime call.
TEST_P(LoadArgumentsTest, MissingPathOrNameFailsWithoutRuntimeCall)
{
    const MissingArgumentCase &param = GetParam();
    WriteModel(QbhdInputs(), QbhdOutputs());
    const char *path = param.nullPath ? nullptr : (param.emptyPath ? "" : modelPath.c_str());
    const char *name = param.nullName ? nullptr : (param.emptyName ? "" : modelName);
    {
        // The manager lives in its own block because the log is compared after it is gone: the
        // destructor's line belongs to the expected list.
        MvModelManager manager(path, name, nullptr);
        // The constructor has already asked the runtime for its instance, so the journal is
        // emptied here to leave only what LoadModel does.
        npu_host::ClearJournal();
        EXPECT_EQ(manager.LoadModel(), -1);
        EXPECT_EQ(Ops(npu_host::Journal()), NO_CALLS);
    }
    EXPECT_TRUE(LinesAre(log.Lines(), {{Level::Info, "Enter::MvModelManager"},
                                       {Level::Error, "Mvmodel path or name is empty"},
                                       {Level::Info, "Enter::~MvModelManager"}}));
}

INSTANTIATE_TEST_SUITE_P(Cases, LoadArgumentsTest,
                         ::testing::Values(MissingArgumentCase {"NullPath", true, false, false, false},
                                           MissingArgumentCase {"EmptyPath", false, true, false, false},
                                           MissingArgumentCase {"NullName", false, false, true, false},
                                           MissingArgumentCase {"EmptyName", false, false, false, true}),
                         [](const ::testing::TestParamInfo<MissingArgumentCase> &info) { return info.param.label; });

// Without the runtime's instance every entry point must refuse by itself. LoadModel and
// RunModelAipp answer -1, the create calls -2, the getters null, and UnloadModel returns quietly.
TEST_F(ModelManagerTest, NullProxyMakesNoRuntimeCallAnywhere)
{
    WriteModel(QbhdInputs(), QbhdOutputs());
    // The fault has to be in place before the manager is constructed, because the constructor is
    // what asks for the instance.
    npu_host::InjectFault(Op::GetInstance);
    {
        MvModelManager manager(modelPath.c_str(), modelName, nullptr);
        EXPECT_EQ(manager.LoadModel(), -1);
        EXPECT_EQ(manager.CreateInputTensor(QBHD_W, QBHD_H, 1), -2);
        EXPECT_EQ(manager.CreateOutputTensor(2), -2);
        EXPECT_EQ(manager.RunModelAipp(), -1);
        EXPECT_EQ(manager.GetNthInputTensorBuffer(0), nullptr);
        EXPECT_EQ(manager.GetNthOuputTensorBuffer(0), nullptr);
        manager.UnloadModel();
    }
    // The whole life of the manager, destructor included, leaves one journal entry: the faulted
    // request for the instance.
    EXPECT_EQ(Ops(npu_host::Journal()), std::vector<Op> {Op::GetInstance});
    EXPECT_TRUE(npu_host::Journal().at(0).faulted);
    // LoadModel reports the missing instance with the same line as a missing path or name,
    // although both are valid here. The getters and UnloadModel add no line.
    EXPECT_TRUE(LinesAre(log.Lines(), {{Level::Info, "Enter::MvModelManager"},
                                       {Level::Error, "Mvmodel path or name is empty"},
                                       {Level::Error, "CreateInputTensor Mvmodel manager is nullptr!"},
                                       {Level::Error, "Mvmodel manager is nullptr!"},
                                       {Level::Error, "input or output tensor is nullptr"},
                                       {Level::Info, "Enter::~MvModelManager"}}));
}

// A null manager from the runtime gives -2, while a refused load gives -1, so a caller can tell
// the two apart. The journal also shows that no load is tried on the null manager.
TEST_F(ModelManagerTest, NoModelManagerFromRuntimeIsMinusTwo)
{
    WriteModel(QbhdInputs(), QbhdOutputs());
    MvModelManager manager(modelPath.c_str(), modelName, nullptr);
    npu_host::InjectFault(Op::ModelManagerCreate);
    npu_host::ClearJournal();
    log.Clear();
    EXPECT_EQ(manager.LoadModel(), -2);
    EXPECT_EQ(Ops(npu_host::Journal()), std::vector<Op> {Op::ModelManagerCreate});
    EXPECT_TRUE(LinesAre(log.Lines(), {{Level::Error, "LoadModel ModelManager_create fail!"}}));

    // Nothing was made, so nothing is released.
    npu_host::ClearJournal();
    manager.UnloadModel();
    EXPECT_EQ(Ops(npu_host::Journal()), NO_CALLS);
    // The create call still finds no manager, so the failed load left nothing behind that looks
    // loaded.
    EXPECT_EQ(manager.CreateInputTensor(QBHD_W, QBHD_H, 1), -2);
}

struct RefusedLoadCase {
    const char *label;
    bool injectFault;  // otherwise the model file is missing
    // The runtime's own value, which is also the value injected when a fault is used. It shows up
    // in the log line only: LoadModel turns it into -1.
    int expectedRet;
};

class RefusedLoadTest : public ModelManagerTest, public ::testing::WithParamInterface<RefusedLoadCase> {};

// When the runtime refuses the model, LoadModel itself must destroy the manager it had just
// created. The runtime value goes to the log, and the caller gets -1.
TEST_P(RefusedLoadTest, DestroysTheManagerOnceAndLogsTheRuntimeValue)
{
    const RefusedLoadCase &param = GetParam();
    // The other case writes no model file, so the load fails without an injected fault.
    if (param.injectFault) {
        WriteModel(QbhdInputs(), QbhdOutputs());
        npu_host::InjectFault(Op::LoadFromModelDescriptions, param.expectedRet);
    }
    MvModelManager manager(modelPath.c_str(), modelName, nullptr);
    npu_host::ClearJournal();
    log.Clear();
    EXPECT_EQ(manager.LoadModel(), -1);

    const std::vector<npu_host::Call> calls = npu_host::Journal();
    ASSERT_EQ(Ops(calls), (std::vector<Op> {Op::ModelManagerCreate, Op::LoadFromModelDescriptions,
                                            Op::ModelManagerDestroy}));
    EXPECT_EQ(calls[1].result, param.expectedRet);
    // The handle destroyed is the one the create call returned, not merely some handle.
    EXPECT_EQ(calls[2].args, std::vector<int64_t> {calls[0].result});
    EXPECT_TRUE(LinesAre(log.Lines(), {{Level::Error, "LoadModel ModelManager_loadFromModelDescriptions failed! ret=" +
                                                          std::to_string(param.expectedRet) + "\n"}}));
    EXPECT_EQ(npu_host::Live().modelManagers, 0);

    // LoadModel must also forget the handle it destroyed. If it kept it, this UnloadModel would
    // release the same manager a second time.
    npu_host::ClearJournal();
    manager.UnloadModel();
    EXPECT_EQ(Ops(npu_host::Journal()), NO_CALLS);
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedLoadTest,
                         ::testing::Values(RefusedLoadCase {"InjectedMinusNine", true, -9},
                                           RefusedLoadCase {"MissingModelFile", false, npu_host::kLoadUnreadableFile}),
                         [](const ::testing::TestParamInfo<RefusedLoadCase> &info) { return info.param.label; });

// A load result of 5 counts as loaded, so LoadModel must not treat every nonzero value as an
// error. The second call proves that the loaded state was kept, since it only logs that the model
// is there.
TEST_F(ModelManagerTest, PositiveLoadResultIsSuccess)
{
    WriteModel(QbhdInputs(), QbhdOutputs());
    npu_host::InjectFault(Op::LoadFromModelDescriptions, 5);
    MvModelManager manager(modelPath.c_str(), modelName, nullptr);
    EXPECT_EQ(manager.LoadModel(), 0);
    log.Clear();
    EXPECT_EQ(manager.LoadModel(), 0);
    EXPECT_TRUE(LinesAre(log.Lines(), {{Level::Info, "Mvmodel has already load"}}));
    manager.UnloadModel();
    EXPECT_EQ(CallsOf(Op::ModelManagerDestroy).size(), 1u);
}

// Checks the record handed to the runtime byte by byte, because its layout is a binary contract: a
// field that moves or changes size would still compile but be read wrongly on the other side.
TEST_F(ModelManagerTest, DescriptionRecordHoldsNamePathEmptyStringsAndValues)
{
    WriteModel(QbhdInputs(), QbhdOutputs());
    MvModelManager manager(modelPath.c_str(), modelName, nullptr);
    ASSERT_EQ(manager.LoadModel(), 0);

    const npu_host::SeenModelDescription seen = npu_host::LastModelDescription();
    // Stops the test if no record was captured, since the reads below would otherwise look at
    // meaningless bytes.
    ASSERT_TRUE(seen.seen);
    EXPECT_EQ(seen.count, 1);
    const uint8_t *raw = seen.raw.data();
    // Copying with memcpy reads a pointer out of the byte buffer without breaking alignment or
    // aliasing rules. The offsets used below are 8 apart, so the test expects 8-byte pointers.
    auto pointerAt = [raw](size_t offset) {
        const void *pointer;
        std::memcpy(&pointer, raw + offset, sizeof(pointer));
        return pointer;
    };
    auto int32At = [raw](size_t offset) {
        int32_t value;
        std::memcpy(&value, raw + offset, sizeof(value));
        return value;
    };
    // The caller's own strings, not copies.
    EXPECT_EQ(pointerAt(0), static_cast<const void *>(modelName));
    // Addresses are compared here, not text. The check holds only while modelPath is left
    // unmodified after the manager was constructed, since a change could move its buffer.
    EXPECT_EQ(pointerAt(8), static_cast<const void *>(modelPath.c_str()));
    // Two 8-byte stretches, 16 to 23 and 40 to 47, must be zero. They are checked per byte so that
    // a failure names the exact offset.
    for (size_t offset : {16, 17, 18, 19, 20, 21, 22, 23, 40, 41, 42, 43, 44, 45, 46, 47}) {
        EXPECT_EQ(raw[offset], 0) << "byte " << offset;
    }
    for (size_t offset : {24, 32, 48}) {
        EXPECT_NE(pointerAt(offset), nullptr) << "text at " << offset << " must be a real empty string";
    }
    EXPECT_TRUE(seen.text0Set && seen.text1Set && seen.text2Set);
    EXPECT_EQ(seen.text0, "");
    EXPECT_EQ(seen.text1, "");
    EXPECT_EQ(seen.text2, "");
    // Four 32-bit values follow the last pointer: 48 plus 8 gives 56, then 60, 64 and 68, so the
    // checked part of the record ends at byte 72.
    EXPECT_EQ(int32At(56), 1);
    EXPECT_EQ(int32At(60), 1);
    EXPECT_EQ(int32At(64), 3);
    EXPECT_EQ(int32At(68), 0);
    EXPECT_EQ(seen.modelName, "MvModel");
    EXPECT_EQ(seen.modelPath, modelPath);
    manager.UnloadModel();
}

// Loading twice is harmless: the second call returns 0 and logs a line, and the journal still
// holds one create and one load from the first call.
TEST_F(ModelManagerTest, SecondLoadCreatesNoSecondManager)
{
    WriteModel(QbhdInputs(), QbhdOutputs());
    MvModelManager manager(modelPath.c_str(), modelName, nullptr);
    ASSERT_EQ(manager.LoadModel(), 0);
    log.Clear();
    EXPECT_EQ(manager.LoadModel(), 0);
    EXPECT_TRUE(LinesAre(log.Lines(), {{Level::Info, "Mvmodel has already load"}}));
    EXPECT_EQ(CallsOf(Op::ModelManagerCreate).size(), 1u);
    EXPECT_EQ(CallsOf(Op::LoadFromModelDescriptions).size(), 1u);
    manager.UnloadModel();
}

// Unloading must return the object to a state from which it can load again. The journal is not
// cleared in between, so both creates are counted.
TEST_F(ModelManagerTest, LoadAfterUnloadUsesANewManager)
{
    WriteModel(QbhdInputs(), QbhdOutputs());
    MvModelManager manager(modelPath.c_str(), modelName, nullptr);
    ASSERT_EQ(manager.LoadModel(), 0);
    manager.UnloadModel();
    ASSERT_EQ(manager.LoadModel(), 0);
    EXPECT_EQ(npu_host::Live().loadedModels, 1);
    const std::vector<npu_host::Call> creates = CallsOf(Op::ModelManagerCreate);
    ASSERT_EQ(creates.size(), 2u);
    // Different handles show that the second load did not pick up the manager destroyed by the
    // unload.
    EXPECT_NE(creates[0].result, creates[1].result);
    EXPECT_EQ(manager.CreateInputTensor(QBHD_W, QBHD_H, 1), 0);
    manager.UnloadModel();
}

// Fixes the release order: tensors go while their model is still loaded, and the model is unloaded
// while its manager still exists.
TEST_F(ModelManagerTest, UnloadReleasesInputsThenOutputsThenModelThenManager)
{
    WriteModel(QbhdInputs(), QbhdOutputs());
    std::unique_ptr<MvModelManager> manager = LoadedManager();
    ASSERT_EQ(manager->CreateInputTensor(QBHD_W, QBHD_H, 1), 0);
    ASSERT_EQ(manager->CreateOutputTensor(2), 0);
    const std::vector<npu_host::Call> inputs = CallsOf(Op::TensorBufferCreate);
    const std::vector<npu_host::Call> outputs = CallsOf(Op::TensorBufferCreateFromTensorDesc);
    ASSERT_EQ(inputs.size(), 2u);
    ASSERT_EQ(outputs.size(), 1u);
    // LoadedManager returns with an empty journal, so the create call of the runtime manager can't
    // be looked up. Its handle is taken from the first argument of the tensor info query instead.
    const int64_t managerId = CallsOf(Op::GetModelTensorInfo).at(0).args.at(0);

    npu_host::ClearJournal();
    manager->UnloadModel();
    const std::vector<npu_host::Call> calls = npu_host::Journal();
    // Two inputs and one output make three destroy calls, followed by the unload and the
    // destruction of the manager. The argument checks below prove that the inputs come first, in
    // creation order.
    ASSERT_EQ(Ops(calls), (std::vector<Op> {Op::TensorBufferDestroy, Op::TensorBufferDestroy, Op::TensorBufferDestroy,
                                            Op::UnloadModel, Op::ModelManagerDestroy}));
    EXPECT_EQ(calls[0].args, std::vector<int64_t> {inputs[0].result});
    EXPECT_EQ(calls[1].args, std::vector<int64_t> {inputs[1].result});
    EXPECT_EQ(calls[2].args, std::vector<int64_t> {outputs[0].result});
    EXPECT_EQ(calls[3].args, std::vector<int64_t> {managerId});
    EXPECT_EQ(calls[4].args, std::vector<int64_t> {managerId});
    EXPECT_EQ(manager->GetInputTensorsSize(), 0u);

    // A second unload finds nothing held and must not release any handle again.
    npu_host::ClearJournal();
    manager->UnloadModel();
    EXPECT_EQ(Ops(npu_host::Journal()), NO_CALLS);
}

// Even when the runtime answers the unload with -3, the manager is still destroyed and nothing is
// logged. Stopping at the error would leak the runtime manager.
TEST_F(ModelManagerTest, UnloadIgnoresTheRuntimesUnloadResult)
{
    WriteModel(QbhdInputs(), QbhdOutputs());
    std::unique_ptr<MvModelManager> manager = LoadedManager();
    npu_host::InjectFault(Op::UnloadModel, -3);
    manager->UnloadModel();
    EXPECT_EQ(Ops(npu_host::Journal()), (std::vector<Op> {Op::UnloadModel, Op::ModelManagerDestroy}));
    EXPECT_TRUE(log.Lines().empty());
    // Back in the constructed state: the next load makes a new manager.
    EXPECT_EQ(manager->LoadModel(), 0);
    // The journal began empty after LoadedManager, so the one create counted here belongs to the
    // load just above.
    EXPECT_EQ(CallsOf(Op::ModelManagerCreate).size(), 1u);
    manager->UnloadModel();
}

// The destructor does less than UnloadModel: it destroys the runtime manager but makes no unload
// call. Code that needs the model unloaded first has to call UnloadModel itself.
TEST_F(ModelManagerTest, DestroyingALoadedManagerOnlyDestroysTheRuntimeManager)
{
    WriteModel(QbhdInputs(), QbhdOutputs());
    std::unique_ptr<MvModelManager> manager = LoadedManager();
    manager.reset();
    EXPECT_EQ(Ops(npu_host::Journal()), std::vector<Op> {Op::ModelManagerDestroy});
    EXPECT_EQ(npu_host::Live().modelManagers, 0);
}

} // namespace
} // namespace mv_test
