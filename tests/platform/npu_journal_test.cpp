// The call journal: every call in order, with handle ids per kind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "npu_test_support.h"

namespace {

using npu_test::Description;
using npu_test::NpuTest;
using npu_test::ShowAll;

// Adds only a suite name to NpuTest. The fixture makes its own GetInstance call before it turns
// the journal on, so a test's first call is its first entry and handle ids start at 1.
class NpuJournal : public NpuTest {};

// One FOV-like instance from start to stop, the way the library drives it.
TEST_F(NpuJournal, RecordsAWholeSessionInOrder)
{
    WriteModel("/vendor/fov.om", "input 1 3 4 6\ninput 1 3 4 6\noutput 1 2 4 6\nengine zero\n");
    int listener = 0;
    AiModelManagerProxy *proxy = AiModelManagerProxy::GetInstance();
    // The listener is the address of a plain int. The journal shows it as -1, while a null
    // listener shows as 0, as FailedCallsAreJournalledWithTheirResults expects.
    ORNU_ModelManager *manager =
        proxy->ORNU_ModelManager_create(reinterpret_cast<ORNU_ModelManagerListener_struct *>(&listener));
    Description description("MvModel", "/vendor/fov.om");
    proxy->ORNU_ModelManager_loadFromModelDescriptions(manager, &description.record, 1);
    ORNU_ModelTensorInfo *info = proxy->ORNU_ModelManager_getModelTensorInfo(manager, "MvModel");
    ORNU_TensorBuffer *inputs[2];
    for (int i = 0; i < 2; ++i) {
        inputs[i] = reinterpret_cast<ORNU_TensorBuffer *>(
            proxy->ORNU_ImageBuffer_create(1, 4, 6, ORNU_IMAGE_FORMAT_RGB888));
    }
    proxy->ORNU_ModelManager_releaseModelTensorInfo(info);
    // A released id is not handed out again, so this second query gives 2.
    info = proxy->ORNU_ModelManager_getModelTensorInfo(manager, "MvModel");
    ORNU_TensorDescription outputDescription{1, 2, 4, 6, 1};
    // Image buffers and tensors share one sequence of ids: the two images took 1 and 2, so this
    // tensor is 3.
    ORNU_TensorBuffer *outputs[1] = {proxy->ORNU_TensorBuffer_createFromTensorDesc(&outputDescription)};
    proxy->ORNU_ModelManager_releaseModelTensorInfo(info);
    proxy->ORNU_TensorBuffer_getRawBuffer(inputs[1]);
    proxy->ORNU_ModelManager_runModel(manager, inputs, 2, outputs, 1, 200, "MvModel");
    proxy->ORNU_TensorBuffer_getRawBuffer(outputs[0]);
    proxy->ORNU_TensorBuffer_destroy(inputs[0]);
    proxy->ORNU_TensorBuffer_destroy(inputs[1]);
    proxy->ORNU_TensorBuffer_destroy(outputs[0]);
    proxy->ORNU_ModelManager_unloadModel(manager);
    proxy->ORNU_ModelManager_destroy(manager);

    // In RunModel(1,2,1,2,1,3,200) the arguments are manager 1, two inputs with ids 1 and 2, one
    // output with id 3, and the 200 passed to the run. A raw buffer's result is its tensor's id
    // rather than an address, which keeps the texts the same from run to run.
    const std::vector<std::string> expected = {
        "GetInstance()=1",
        "ModelManagerCreate(-1)=1",
        "LoadFromModelDescriptions(1,1)'/vendor/fov.om'=0",
        "GetModelTensorInfo(1)'MvModel'=1",
        "ImageBufferCreate(1,4,6,7)=1",
        "ImageBufferCreate(1,4,6,7)=2",
        "ReleaseModelTensorInfo(1)=0",
        "GetModelTensorInfo(1)'MvModel'=2",
        "TensorBufferCreateFromTensorDesc(1,2,4,6,1)=3",
        "ReleaseModelTensorInfo(2)=0",
        "TensorBufferGetRawBuffer(2)=2",
        "RunModel(1,2,1,2,1,3,200)'MvModel'=0",
        "TensorBufferGetRawBuffer(3)=3",
        "TensorBufferDestroy(1)=0",
        "TensorBufferDestroy(2)=0",
        "TensorBufferDestroy(3)=0",
        "UnloadModel(1)=0",
        "ModelManagerDestroy(1)=0",
    };
    EXPECT_EQ(ShowAll(npu_host::Journal()), expected);
}

TEST_F(NpuJournal, JournalsNullUnknownAndStaleHandles)
{
    int unknown = 0;
    ORNU_TensorBuffer *tensor = proxy_->ORNU_TensorBuffer_create(2, 3, 4, 5);
    proxy_->ORNU_TensorBuffer_destroy(tensor);
    // A destroyed tensor keeps its id in the journal, but the result is 0. Null shows as 0 and an
    // address that was not issued as a handle as -1.
    proxy_->ORNU_TensorBuffer_getRawBuffer(tensor);
    proxy_->ORNU_TensorBuffer_getRawBuffer(nullptr);
    proxy_->ORNU_TensorBuffer_getRawBuffer(reinterpret_cast<ORNU_TensorBuffer *>(&unknown));
    // Handles are looked up by kind, so tensor 1 passed as a manager shows as -1 and not as 1.
    proxy_->ORNU_ModelManager_destroy(reinterpret_cast<ORNU_ModelManager *>(tensor));
    proxy_->ORNU_TensorBuffer_createFromTensorDesc(nullptr);
    // With 2 as its last value the description is refused, but its values are journalled all the
    // same.
    ORNU_TensorDescription half{1, 2, 3, 4, 2};
    proxy_->ORNU_TensorBuffer_createFromTensorDesc(&half);
    // Null arrays leave no ids to list, so just the counts 2 and -1 appear, and a null name adds
    // no quoted text.
    proxy_->ORNU_ModelManager_runModel(nullptr, nullptr, 2, nullptr, -1, 7, nullptr);
    const std::vector<std::string> expected = {
        "TensorBufferCreate(2,3,4,5)=1",
        "TensorBufferDestroy(1)=0",
        "TensorBufferGetRawBuffer(1)=0",
        "TensorBufferGetRawBuffer(0)=0",
        "TensorBufferGetRawBuffer(-1)=0",
        "ModelManagerDestroy(-1)=0",
        "TensorBufferCreateFromTensorDesc()=0",
        "TensorBufferCreateFromTensorDesc(1,2,3,4,2)=0",
        "RunModel(0,2,-1,7)=-1",
    };
    EXPECT_EQ(ShowAll(npu_host::Journal()), expected);
    // The stale and unknown handles above are misuse on purpose.
    EXPECT_EQ(npu_host::Misuse().Total(), 3);
    // The three are the destroyed tensor, the address of `unknown` and the tensor passed as a
    // manager. Without this call TearDown would compare 3 with 0 and fail the test.
    AcceptMisuse();
}

TEST_F(NpuJournal, IdsCountPerKind)
{
    ORNU_ModelManager *first = LoadModel("input 1 1 1 1\nengine zero\n", "A");
    ORNU_ModelManager *second = proxy_->ORNU_ModelManager_create(nullptr);
    ORNU_TensorBuffer *tensor = proxy_->ORNU_TensorBuffer_create(1, 1, 1, 1);
    ORNU_ModelTensorInfo *info = proxy_->ORNU_ModelManager_getModelTensorInfo(first, "A");
    // Empties the entries but not the numbering: the destroys below still name manager 2 and
    // tensor 1.
    npu_host::ClearJournal();
    proxy_->ORNU_ModelManager_destroy(second);
    proxy_->ORNU_TensorBuffer_destroy(tensor);
    proxy_->ORNU_ModelManager_releaseModelTensorInfo(info);
    DropManager(first);
    const std::vector<std::string> expected = {
        "ModelManagerDestroy(2)=0",
        "TensorBufferDestroy(1)=0",
        "ReleaseModelTensorInfo(1)=0",
        "UnloadModel(1)=0",
        "ModelManagerDestroy(1)=0",
    };
    EXPECT_EQ(ShowAll(npu_host::Journal()), expected);
}

TEST_F(NpuJournal, FailedCallsAreJournalledWithTheirResults)
{
    ORNU_ModelManager *manager = proxy_->ORNU_ModelManager_create(nullptr);
    // No such file exists under the test's root, so the load gives -4 and the manager stays
    // without a model; the unload then gives -2. None of this is misuse, as TearDown still expects
    // a total of 0.
    Description description("MvModel", "/none.om");
    proxy_->ORNU_ModelManager_loadFromModelDescriptions(manager, &description.record, 1);
    proxy_->ORNU_ModelManager_unloadModel(manager);
    proxy_->ORNU_ModelManager_getModelTensorInfo(manager, "MvModel");
    proxy_->ORNU_ImageBuffer_create(1, 2, 2, static_cast<ORNU_ImageFormat>(3));
    proxy_->ORNU_ModelManager_destroy(manager);
    const std::vector<std::string> expected = {
        "ModelManagerCreate(0)=1",
        "LoadFromModelDescriptions(1,1)'/none.om'=-4",
        "UnloadModel(1)=-2",
        "GetModelTensorInfo(1)'MvModel'=0",
        "ImageBufferCreate(1,2,2,3)=0",
        "ModelManagerDestroy(1)=0",
    };
    EXPECT_EQ(ShowAll(npu_host::Journal()), expected);
}

TEST_F(NpuJournal, RecordsOnlyWhileEnabledAndResetKeepsTheSwitch)
{
    // SetUp turned the journal on, so it is switched off first. Reset is tried in both states
    // because a reset that forced one value would still pass one of the two checks.
    npu_host::SetJournalEnabled(false);
    ORNU_TensorBuffer *unseen = proxy_->ORNU_TensorBuffer_create(1, 1, 1, 1);
    proxy_->ORNU_TensorBuffer_destroy(unseen);
    EXPECT_TRUE(npu_host::Journal().empty());
    npu_host::Reset();
    EXPECT_FALSE(npu_host::JournalEnabled());

    npu_host::SetJournalEnabled(true);
    npu_host::Reset();
    EXPECT_TRUE(npu_host::JournalEnabled());
    // Numbered 1 although the test made a tensor earlier: Reset restarts the ids.
    ORNU_TensorBuffer *seen = proxy_->ORNU_TensorBuffer_create(1, 1, 1, 1);
    proxy_->ORNU_TensorBuffer_destroy(seen);
    EXPECT_EQ(ShowAll(npu_host::Journal()),
              (std::vector<std::string>{"TensorBufferCreate(1,1,1,1)=1", "TensorBufferDestroy(1)=0"}));
}

} // namespace
