// Fault injection: every operation can fail on demand, for a number of calls
// after a number of good ones, and a faulted call changes nothing.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "npu_test_support.h"

namespace {

using npu_host::Op;
using npu_test::Description;
using npu_test::NpuTest;

// One input of 1x1x2x2 and one output of 1x2x2x2. The RunModel case creates tensors of these
// shapes and expects the first constant, 5, in the first output value.
const char kModel[] = "input 1 1 2 2\noutput 1 2 2 2\nengine constant 5 6\n";
const char kModelPath[] = "/models/fault.om";

// Makes objects with plain proxy calls (only the operation under test is faulted).
struct Context {
    AiModelManagerProxy *p;

    // Creates a manager and loads kModel into it, so the test must have written the model file
    // first. A failed load is reported but the manager is still returned; the caller ends it with
    // Drop.
    ORNU_ModelManager *Loaded() const
    {
        ORNU_ModelManager *manager = p->ORNU_ModelManager_create(nullptr);
        Description description("MvModel", kModelPath);
        EXPECT_EQ(p->ORNU_ModelManager_loadFromModelDescriptions(manager, &description.record, 1), 0);
        return manager;
    }
    // Unloads before destroying. The unload's result is ignored, because some cases come here with
    // a model that was never loaded or is already unloaded.
    void Drop(ORNU_ModelManager *manager) const
    {
        p->ORNU_ModelManager_unloadModel(manager);
        p->ORNU_ModelManager_destroy(manager);
    }
};

// Pointer values change from run to run; this gives a fixed text that can be compared with the
// table.
std::string Yes(const void *pointer)
{
    return pointer != nullptr ? "handle" : "null";
}

// One operation with its expected results. The same call runs twice, first faulted and then not,
// so it must release whatever it made in both runs; a leftover object would raise the live counts
// in the second description.
struct FaultCase {
    Op op;
    // Calls the operation once and describes its result and effect.
    std::function<std::string(const Context &)> call;
    std::string faulted;   // description when the call is faulted with value 7
    std::string normal;    // description of the next, unfaulted call
    std::string journalled;  // the journal's text of the faulted call
};

void PrintTo(const FaultCase &c, std::ostream *os)
{
    *os << npu_host::OpName(c.op);
}

class NpuFault : public NpuTest, public testing::WithParamInterface<FaultCase> {};

TEST_P(NpuFault, FailsOnceThenWorks)
{
    WriteModel(kModelPath, kModel);
    const Context context{proxy_};
    // Without further arguments the fault hits the next call and no later one. The 7 appears as
    // the result of operations that return an int; those that return a pointer give null instead.
    npu_host::InjectFault(GetParam().op, 7);
    EXPECT_EQ(GetParam().call(context), GetParam().faulted);
    EXPECT_EQ(GetParam().call(context), GetParam().normal);

    // One faulted call, shown under its operation's name with its arguments.
    std::vector<std::string> faulted;
    for (const npu_host::Call &call : npu_host::Journal()) {
        if (call.faulted) {
            faulted.push_back(npu_test::Show(call));
        }
    }
    // Comparing the whole list also checks that exactly one call was faulted, so the fault did not
    // spread to the helper calls around it.
    EXPECT_EQ(faulted, std::vector<std::string>{GetParam().journalled});
}

using C = const Context &;

// Each entry holds a function, so no proxy call is made while the table is built. The live counts
// are read before the clean-up, since they describe the effect of the call itself. In the journal
// texts, handles appear as small ids starting at 1, and a null result as 0.
std::vector<FaultCase> FaultCases()
{
    return {
        {Op::GetInstance, [](C) { return Yes(AiModelManagerProxy::GetInstance()); }, "null", "handle",
         "GetInstance()=0 faulted"},
        {Op::ModelManagerCreate,
         [](C c) {
             ORNU_ModelManager *manager = c.p->ORNU_ModelManager_create(nullptr);
             std::string shown = Yes(manager) + " managers=" + std::to_string(npu_host::Live().modelManagers);
             c.p->ORNU_ModelManager_destroy(manager);
             return shown;
         },
         "null managers=0", "handle managers=1", "ModelManagerCreate(0)=0 faulted"},
        {Op::LoadFromModelDescriptions,
         [](C c) {
             ORNU_ModelManager *manager = c.p->ORNU_ModelManager_create(nullptr);
             Description description("MvModel", kModelPath);
             int result = c.p->ORNU_ModelManager_loadFromModelDescriptions(manager, &description.record, 1);
             // Read before Drop, which would bring the count back to 0 in either run.
             std::string shown = std::to_string(result) + " loaded=" + std::to_string(npu_host::Live().loadedModels);
             c.Drop(manager);
             return shown;
         },
         "7 loaded=0", "0 loaded=1", "LoadFromModelDescriptions(1,1)'/models/fault.om'=7 faulted"},
        {Op::UnloadModel,
         [](C c) {
             ORNU_ModelManager *manager = c.Loaded();
             int result = c.p->ORNU_ModelManager_unloadModel(manager);
             std::string shown = std::to_string(result) + " loaded=" + std::to_string(npu_host::Live().loadedModels);
             // In the faulted run the model is still loaded, and this unload, no longer faulted,
             // removes it. In the normal run it is a second unload whose result is ignored.
             c.Drop(manager);
             return shown;
         },
         "7 loaded=1", "0 loaded=0", "UnloadModel(1)=7 faulted"},
        {Op::ModelManagerDestroy,
         [](C c) {
             ORNU_ModelManager *manager = c.p->ORNU_ModelManager_create(nullptr);
             c.p->ORNU_ModelManager_destroy(manager);
             const int live = npu_host::Live().modelManagers;
             // A faulted destroy leaves the manager alive, so a second call is needed to release
             // it. In the normal run the manager is gone, and calling again would be a double
             // destroy, which the runtime counts as misuse.
             if (live > 0) {
                 c.p->ORNU_ModelManager_destroy(manager);
             }
             return "managers=" + std::to_string(live);
         },
         "managers=1", "managers=0", "ModelManagerDestroy(1)=0 faulted"},
        {Op::GetModelTensorInfo,
         [](C c) {
             ORNU_ModelManager *manager = c.Loaded();
             ORNU_ModelTensorInfo *info = c.p->ORNU_ModelManager_getModelTensorInfo(manager, "MvModel");
             std::string shown = Yes(info) + " infos=" + std::to_string(npu_host::Live().tensorInfos);
             c.p->ORNU_ModelManager_releaseModelTensorInfo(info);
             c.Drop(manager);
             return shown;
         },
         "null infos=0", "handle infos=1", "GetModelTensorInfo(1)'MvModel'=0 faulted"},
        {Op::ReleaseModelTensorInfo,
         [](C c) {
             ORNU_ModelManager *manager = c.Loaded();
             ORNU_ModelTensorInfo *info = c.p->ORNU_ModelManager_getModelTensorInfo(manager, "MvModel");
             c.p->ORNU_ModelManager_releaseModelTensorInfo(info);
             const int live = npu_host::Live().tensorInfos;
             // As with the manager: the faulted release left the info alive, and the second one
             // really frees it. The manager is dropped afterwards.
             if (live > 0) {
                 c.p->ORNU_ModelManager_releaseModelTensorInfo(info);
             }
             c.Drop(manager);
             return "infos=" + std::to_string(live);
         },
         "infos=1", "infos=0", "ReleaseModelTensorInfo(1)=0 faulted"},
        {Op::TensorBufferCreate,
         [](C c) {
             ORNU_TensorBuffer *tensor = c.p->ORNU_TensorBuffer_create(1, 1, 2, 2);
             std::string shown = Yes(tensor) + " tensors=" + std::to_string(npu_host::Live().tensors);
             c.p->ORNU_TensorBuffer_destroy(tensor);
             return shown;
         },
         "null tensors=0", "handle tensors=1", "TensorBufferCreate(1,1,2,2)=0 faulted"},
        {Op::ImageBufferCreate,
         [](C c) {
             ORNU_ImageBuffer *image = c.p->ORNU_ImageBuffer_create(1, 2, 2, ORNU_IMAGE_FORMAT_RGB888);
             std::string shown = Yes(image) + " tensors=" + std::to_string(npu_host::Live().tensors);
             // Images are counted among the tensors and are released through the tensor call,
             // hence the cast.
             c.p->ORNU_TensorBuffer_destroy(reinterpret_cast<ORNU_TensorBuffer *>(image));
             return shown;
         },
         "null tensors=0", "handle tensors=1", "ImageBufferCreate(1,2,2,7)=0 faulted"},
        {Op::TensorBufferCreateFromTensorDesc,
         [](C c) {
             // The five fields appear in this order as the journal's arguments.
             ORNU_TensorDescription description{1, 2, 2, 2, 1};
             ORNU_TensorBuffer *tensor = c.p->ORNU_TensorBuffer_createFromTensorDesc(&description);
             std::string shown = Yes(tensor) + " tensors=" + std::to_string(npu_host::Live().tensors);
             c.p->ORNU_TensorBuffer_destroy(tensor);
             return shown;
         },
         "null tensors=0", "handle tensors=1", "TensorBufferCreateFromTensorDesc(1,2,2,2,1)=0 faulted"},
        {Op::TensorBufferDestroy,
         [](C c) {
             ORNU_TensorBuffer *tensor = c.p->ORNU_TensorBuffer_create(1, 1, 2, 2);
             c.p->ORNU_TensorBuffer_destroy(tensor);
             const int live = npu_host::Live().tensors;
             // The same pattern once more: destroy again just when the faulted call left the
             // tensor alive.
             if (live > 0) {
                 c.p->ORNU_TensorBuffer_destroy(tensor);
             }
             return "tensors=" + std::to_string(live);
         },
         "tensors=1", "tensors=0", "TensorBufferDestroy(1)=0 faulted"},
        {Op::TensorBufferGetRawBuffer,
         [](C c) {
             ORNU_TensorBuffer *tensor = c.p->ORNU_TensorBuffer_create(1, 1, 2, 2);
             // The raw buffer belongs to the tensor and is not released by itself; it is used here
             // before the tensor goes.
             std::string shown = Yes(c.p->ORNU_TensorBuffer_getRawBuffer(tensor));
             c.p->ORNU_TensorBuffer_destroy(tensor);
             return shown;
         },
         "null", "handle", "TensorBufferGetRawBuffer(1)=0 faulted"},
        {Op::RunModel,
         [](C c) {
             ORNU_ModelManager *manager = c.Loaded();
             ORNU_TensorBuffer *inputs[1] = {c.p->ORNU_TensorBuffer_create(1, 1, 2, 2)};
             // The shape matches the model's output: 1 * 2 * 2 * 2 = 8 floats.
             ORNU_TensorBuffer *outputs[1] = {c.p->ORNU_TensorBuffer_create(1, 2, 2, 2)};
             int result = c.p->ORNU_ModelManager_runModel(manager, inputs, 1, outputs, 1, 200, "MvModel");
             auto *flow = static_cast<float *>(c.p->ORNU_TensorBuffer_getRawBuffer(outputs[0]));
             // Reading the output shows whether the run had an effect: it stays 0 when the run is
             // faulted and becomes the engine's 5 when it is not.
             std::string shown = std::to_string(result) + " u=" + std::to_string(static_cast<int>(flow[0]));
             c.p->ORNU_TensorBuffer_destroy(inputs[0]);
             c.p->ORNU_TensorBuffer_destroy(outputs[0]);
             c.Drop(manager);
             return shown;
         },
         "7 u=0", "0 u=5", "RunModel(1,1,1,1,2,200)'MvModel'=7 faulted"},
    };
}

// The operation's name becomes part of the test's name. googletest requires these to be unique, so
// an operation can have one entry in the table.
INSTANTIATE_TEST_SUITE_P(EveryOperation, NpuFault, testing::ValuesIn(FaultCases()),
                         [](const testing::TestParamInfo<FaultCase> &info) { return npu_host::OpName(info.param.op); });

class NpuFaults : public NpuTest {
protected:
    // One character per call of TensorBufferCreate: 'x' faulted, 'o' created.
    std::string CreateCalls(int calls)
    {
        std::string pattern;
        for (int i = 0; i < calls; ++i) {
            // A null result marks a faulted call. Destroy is called in both cases, so no tensor
            // outlives its turn and the journal holds a destroy beside each creation.
            ORNU_TensorBuffer *tensor = proxy_->ORNU_TensorBuffer_create(1, 1, 1, 1);
            pattern += tensor != nullptr ? 'o' : 'x';
            proxy_->ORNU_TensorBuffer_destroy(tensor);
        }
        return pattern;
    }
};

TEST_F(NpuFaults, SkipLetsCallsThroughBeforeCountCallsFail)
{
    // The arguments after the operation are value, count and skip: three calls pass, two fail, and
    // the fault is then used up, giving "oooxxoo" over seven calls.
    npu_host::InjectFault(Op::TensorBufferCreate, -1, 2, 3);
    EXPECT_EQ(CreateCalls(7), "oooxxoo");
    std::string flags;
    for (const npu_host::Call &call : npu_host::Journal()) {
        // The destroys made by CreateCalls are journalled too and have to be left out to get one
        // mark per creation.
        if (call.op == Op::TensorBufferCreate) {
            flags += call.faulted ? 'x' : 'o';
        }
    }
    EXPECT_EQ(flags, "oooxxoo");
}

TEST_F(NpuFaults, NegativeCountFaultsUntilCleared)
{
    // A negative count never runs out; five calls in a row fail, and it takes ClearFaults to end
    // it.
    npu_host::InjectFault(Op::TensorBufferCreate, -1, -1);
    EXPECT_EQ(CreateCalls(5), "xxxxx");
    npu_host::ClearFaults();
    EXPECT_EQ(CreateCalls(2), "oo");
    npu_host::InjectFault(Op::TensorBufferCreate, -1, -1);
    // Reset has to remove a pending fault as well, so that it cannot reach into whatever runs
    // next.
    npu_host::Reset();
    EXPECT_EQ(CreateCalls(1), "o");
}

TEST_F(NpuFaults, CountZeroRemovesAndANewFaultReplacesTheOld)
{
    npu_host::InjectFault(Op::TensorBufferCreate, -1, 3);
    // A count of 0 cancels the three faults still pending.
    npu_host::InjectFault(Op::TensorBufferCreate, -1, 0);
    EXPECT_EQ(CreateCalls(2), "oo");
    npu_host::InjectFault(Op::TensorBufferCreate, -1, 5);
    // The new fault takes the place of the old one and is not added to it: one call passes, one
    // fails, and the rest pass. With the old count of 5 still in force, the first call would fail
    // too.
    npu_host::InjectFault(Op::TensorBufferCreate, -1, 1, 1);
    EXPECT_EQ(CreateCalls(4), "oxoo");
}

TEST_F(NpuFaults, FaultsOfOneOperationLeaveTheOthersAlone)
{
    npu_host::InjectFault(Op::ImageBufferCreate, -1, -1);
    EXPECT_EQ(CreateCalls(2), "oo");
    // No destroy is needed: the fault is still in force, so nothing was created.
    EXPECT_EQ(proxy_->ORNU_ImageBuffer_create(1, 1, 1, ORNU_IMAGE_FORMAT_GRAY8), nullptr);
}

TEST_F(NpuFaults, IntFaultsReturnTheGivenValue)
{
    WriteModel(kModelPath, kModel);
    Context context{proxy_};
    ORNU_ModelManager *manager = context.Loaded();
    ORNU_TensorBuffer *inputs[1] = {proxy_->ORNU_TensorBuffer_create(1, 1, 2, 2)};
    ORNU_TensorBuffer *outputs[1] = {proxy_->ORNU_TensorBuffer_create(1, 2, 2, 2)};
    // Negative, positive and large values must all come back unchanged, without being mapped to
    // some general error code.
    for (int value : {-1, 1, 5, -300000}) {
        npu_host::InjectFault(Op::RunModel, value);
        EXPECT_EQ(proxy_->ORNU_ModelManager_runModel(manager, inputs, 1, outputs, 1, 200, "MvModel"), value);
        // Faulting the unload keeps the model loaded for the next round; the count checked after
        // the loop confirms that four such calls removed nothing.
        npu_host::InjectFault(Op::UnloadModel, value);
        EXPECT_EQ(proxy_->ORNU_ModelManager_unloadModel(manager), value);
    }
    EXPECT_EQ(npu_host::Live().loadedModels, 1);
    npu_host::InjectFault(Op::LoadFromModelDescriptions, 5);
    Description description("MvModel", kModelPath);
    EXPECT_EQ(proxy_->ORNU_ModelManager_loadFromModelDescriptions(manager, &description.record, 1), 5);
    proxy_->ORNU_TensorBuffer_destroy(inputs[0]);
    proxy_->ORNU_TensorBuffer_destroy(outputs[0]);
    // The faulted load added nothing, so one unload and the destroy are enough here.
    context.Drop(manager);
}

// Ids are given to objects that really come into being, so a test can predict them whatever faults
// came before. Managers and tensors are numbered apart: the first of each gets 1.
TEST_F(NpuFaults, FaultedCreationsTakeNoId)
{
    npu_host::InjectFault(Op::ModelManagerCreate);
    EXPECT_EQ(proxy_->ORNU_ModelManager_create(nullptr), nullptr);
    ORNU_ModelManager *manager = proxy_->ORNU_ModelManager_create(nullptr);
    npu_host::InjectFault(Op::TensorBufferCreate);
    EXPECT_EQ(proxy_->ORNU_TensorBuffer_create(1, 1, 1, 1), nullptr);
    ORNU_TensorBuffer *tensor = proxy_->ORNU_TensorBuffer_create(1, 1, 1, 1);
    // Taken before the two destroys, so it holds just the four creation calls.
    std::vector<npu_host::Call> journal = npu_host::Journal();
    ASSERT_EQ(journal.size(), 4u);
    EXPECT_TRUE(journal[0].faulted);
    EXPECT_EQ(journal[0].result, 0);
    EXPECT_EQ(journal[1].result, 1);
    // The arguments are journalled even though the call was faulted and created nothing.
    EXPECT_EQ(journal[2].args, (std::vector<int64_t>{1, 1, 1, 1}));
    EXPECT_TRUE(journal[2].faulted);
    EXPECT_EQ(journal[3].result, 1);
    proxy_->ORNU_TensorBuffer_destroy(tensor);
    proxy_->ORNU_ModelManager_destroy(manager);
}

TEST_F(NpuFaults, FaultedCallsCountNoMisuse)
{
    ORNU_TensorBuffer *tensor = proxy_->ORNU_TensorBuffer_create(1, 1, 1, 1);
    proxy_->ORNU_TensorBuffer_destroy(tensor);
    npu_host::InjectFault(Op::TensorBufferDestroy);
    // This would be a double destroy, but the fault answers before the handle is examined, so it
    // is not counted. The same goes for the raw buffer request on the destroyed tensor below.
    proxy_->ORNU_TensorBuffer_destroy(tensor);
    npu_host::InjectFault(Op::TensorBufferGetRawBuffer);
    EXPECT_EQ(proxy_->ORNU_TensorBuffer_getRawBuffer(tensor), nullptr);
    npu_host::Violations misuse = npu_host::Misuse();
    EXPECT_EQ(misuse.doubleDestroys + misuse.useAfterDestroy + misuse.unknownHandles, 0);
    // The same call without a fault is counted, which shows that the zero above came from the
    // faults and not from a missing check.
    proxy_->ORNU_TensorBuffer_destroy(tensor);
    EXPECT_EQ(npu_host::Misuse().doubleDestroys, 1);
    AcceptMisuse();
}

TEST_F(NpuFaults, FaultedLoadStillRecordsTheDescription)
{
    ORNU_ModelManager *manager = proxy_->ORNU_ModelManager_create(nullptr);
    // This test writes no model at this path, so a load that tried to read it would leave an error
    // text behind.
    Description description("MvModel", "/faulted.om");
    npu_host::InjectFault(Op::LoadFromModelDescriptions, -3);
    EXPECT_EQ(proxy_->ORNU_ModelManager_loadFromModelDescriptions(manager, &description.record, 1), -3);
    // The description is recorded before the fault takes effect, so a test can check what was
    // passed even when the load is made to fail.
    EXPECT_EQ(npu_host::LastModelDescription().modelPath, "/faulted.om");
    EXPECT_TRUE(npu_host::LastLoadError().empty()) << "a faulted load reads no file";
    proxy_->ORNU_ModelManager_destroy(manager);
}

} // namespace
