// Tensor and image buffer creation, live-handle accounting and misuse.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <string>

#include "npu_test_support.h"

namespace {

using npu_test::NpuTest;

// Exercises the handle bookkeeping behind the proxy: which creation requests yield a handle, how
// the live counts move, and how misuse is counted. Two table-driven suites cover creation requests
// and single acts of misuse; the plain tests cover memory contents, released infos, reclaiming and
// reset. They compare snapshots from Live() and Misuse() taken around proxy calls, so stray
// handles or leftover counts would spoil the numbers.
class NpuHandles : public NpuTest {};

// The create function receives the proxy as an argument because the table is built outside any
// fixture. The flag says whether a handle must come back.
struct TensorCase {
    const char *name;
    std::function<ORNU_TensorBuffer *(AiModelManagerProxy *)> create;
    bool created;
};

// Shows the case name in failure messages instead of the struct's raw bytes.
void PrintTo(const TensorCase &c, std::ostream *os)
{
    *os << c.name;
}

class NpuTensorCreate : public NpuTest, public testing::WithParamInterface<TensorCase> {};

// A refused request must give null and leave the live count at 0, so nothing half-made is left
// behind. An accepted one must be counted once and have memory.
TEST_P(NpuTensorCreate, GivesAHandleOnlyForValidRequests)
{
    ORNU_TensorBuffer *tensor = GetParam().create(proxy_);
    EXPECT_EQ(tensor != nullptr, GetParam().created);
    EXPECT_EQ(npu_host::Live().tensors, GetParam().created ? 1 : 0);
    if (tensor != nullptr) {
        EXPECT_NE(proxy_->ORNU_TensorBuffer_getRawBuffer(tensor), nullptr);
        proxy_->ORNU_TensorBuffer_destroy(tensor);
    }
    // Neither a refused request nor the cleanup of a good one may count as use of an unknown
    // handle.
    EXPECT_EQ(npu_host::Misuse().unknownHandles, 0);
}

// Takes the format as a plain int so that the cases can ask for values outside the named formats.
// The cast to a tensor lets images share the test body, since the raw buffer and destroy calls
// take tensors.
ORNU_TensorBuffer *Image(AiModelManagerProxy *proxy, int n, int h, int w, int format)
{
    return reinterpret_cast<ORNU_TensorBuffer *>(
        proxy->ORNU_ImageBuffer_create(n, h, w, static_cast<ORNU_ImageFormat>(format)));
}

// Takes the description by value so a case can write it inline. The pointer handed on is to this
// parameter, which ends when the function returns.
ORNU_TensorBuffer *FromDesc(AiModelManagerProxy *proxy, ORNU_TensorDescription description)
{
    return proxy->ORNU_TensorBuffer_createFromTensorDesc(&description);
}

// Each refused request breaks one rule: a dimension below 1, a format other than 7 or 0, a data
// type other than 1, a null description, or too large a size. The case tensor_over_limit asks for
// 2 * 16384 * 16384 = 536870912 floats, or 2 GiB. In tensor_product_overflows the dimensions
// multiply to 2^64, which wraps to 0 in 64 bits, so a check of the finished product alone would
// miss it.
INSTANTIATE_TEST_SUITE_P(
    Requests, NpuTensorCreate,
    testing::Values(
        TensorCase{"tensor", [](AiModelManagerProxy *p) { return p->ORNU_TensorBuffer_create(1, 1, 1120, 1472); },
                   true},
        TensorCase{"tensor_zero_n", [](AiModelManagerProxy *p) { return p->ORNU_TensorBuffer_create(0, 1, 2, 2); },
                   false},
        TensorCase{"tensor_negative_w",
                   [](AiModelManagerProxy *p) { return p->ORNU_TensorBuffer_create(1, 1, 2, -2); }, false},
        TensorCase{"tensor_over_limit",
                   [](AiModelManagerProxy *p) { return p->ORNU_TensorBuffer_create(2, 1, 16384, 16384); }, false},
        TensorCase{"tensor_product_overflows",
                   [](AiModelManagerProxy *p) { return p->ORNU_TensorBuffer_create(65536, 65536, 65536, 65536); },
                   false},
        TensorCase{"image_rgb", [](AiModelManagerProxy *p) { return Image(p, 1, 576, 768, 7); }, true},
        TensorCase{"image_gray", [](AiModelManagerProxy *p) { return Image(p, 1, 576, 768, 0); }, true},
        TensorCase{"image_format_1", [](AiModelManagerProxy *p) { return Image(p, 1, 576, 768, 1); }, false},
        TensorCase{"image_format_8", [](AiModelManagerProxy *p) { return Image(p, 1, 576, 768, 8); }, false},
        TensorCase{"image_format_negative", [](AiModelManagerProxy *p) { return Image(p, 1, 4, 4, -7); }, false},
        TensorCase{"image_zero_height", [](AiModelManagerProxy *p) { return Image(p, 1, 0, 768, 7); }, false},
        TensorCase{"image_negative_n", [](AiModelManagerProxy *p) { return Image(p, -1, 4, 4, 7); }, false},
        TensorCase{"image_over_limit", [](AiModelManagerProxy *p) { return Image(p, 1, 20000, 20000, 7); }, false},
        TensorCase{"desc_float", [](AiModelManagerProxy *p) { return FromDesc(p, {1, 2, 576, 768, 1}); }, true},
        TensorCase{"desc_type_0", [](AiModelManagerProxy *p) { return FromDesc(p, {1, 2, 576, 768, 0}); }, false},
        TensorCase{"desc_type_2", [](AiModelManagerProxy *p) { return FromDesc(p, {1, 2, 576, 768, 2}); }, false},
        TensorCase{"desc_zero_c", [](AiModelManagerProxy *p) { return FromDesc(p, {1, 0, 576, 768, 1}); }, false},
        TensorCase{"desc_null",
                   [](AiModelManagerProxy *p) { return p->ORNU_TensorBuffer_createFromTensorDesc(nullptr); },
                   false}),
    [](const testing::TestParamInfo<TensorCase> &info) { return info.param.name; });

TEST_F(NpuHandles, NewTensorMemoryIsZeroedAndWritableToItsEnd)
{
    // 1 * 2 * 3 * 5 gives 30 floats, and the 3 x 5 image below has three bytes per pixel, 45
    // bytes. The loops and fills use exactly these sizes.
    ORNU_TensorBuffer *tensor = proxy_->ORNU_TensorBuffer_create(1, 2, 3, 5);
    ORNU_ImageBuffer *image = proxy_->ORNU_ImageBuffer_create(1, 3, 5, ORNU_IMAGE_FORMAT_RGB888);
    auto *imageTensor = reinterpret_cast<ORNU_TensorBuffer *>(image);
    auto *floats = static_cast<float *>(proxy_->ORNU_TensorBuffer_getRawBuffer(tensor));
    auto *bytes = static_cast<unsigned char *>(proxy_->ORNU_TensorBuffer_getRawBuffer(imageTensor));
    // The memory is read next, so a null must stop the test here.
    ASSERT_NE(floats, nullptr);
    ASSERT_NE(bytes, nullptr);
    for (int i = 0; i < 30; ++i) {
        EXPECT_EQ(floats[i], 0.0f) << i;
    }
    for (int i = 0; i < 45; ++i) {
        EXPECT_EQ(bytes[i], 0) << i;
    }
    // Fills the buffers to their last byte; under the address sanitizer a buffer that is too short
    // would be reported here.
    std::memset(floats, 0xab, 30 * sizeof(float));
    std::memset(bytes, 0xcd, 45);
    // The raw buffer stays at the same address between calls, so a caller may keep the pointer
    // while the tensor lives.
    EXPECT_EQ(proxy_->ORNU_TensorBuffer_getRawBuffer(tensor), floats);
    proxy_->ORNU_TensorBuffer_destroy(tensor);
    proxy_->ORNU_TensorBuffer_destroy(imageTensor);
}

#if defined(__SANITIZE_ADDRESS__)
// Tensors have no slack: a read one byte past the end is caught.
TEST_F(NpuHandles, ReadingPastATensorIsCaughtByTheAddressSanitizer)
{
    ORNU_TensorBuffer *tensor = proxy_->ORNU_TensorBuffer_create(1, 1, 3, 3);
    // Volatile keeps the compiler from dropping the access. The tensor has 9 floats, bytes 0 to
    // 35, so index 36 is the first one outside.
    auto *bytes = static_cast<volatile unsigned char *>(proxy_->ORNU_TensorBuffer_getRawBuffer(tensor));
    // The statement runs in a child process that dies, so the parent goes on with its tensor
    // intact.
    EXPECT_DEATH(bytes[36] = bytes[36] + 1, "heap-buffer-overflow");
    ORNU_ImageBuffer *image = proxy_->ORNU_ImageBuffer_create(1, 2, 2, ORNU_IMAGE_FORMAT_RGB888);
    auto *pixels = static_cast<volatile unsigned char *>(
        proxy_->ORNU_TensorBuffer_getRawBuffer(reinterpret_cast<ORNU_TensorBuffer *>(image)));
    // 2 * 2 pixels of three bytes make 12 bytes, so index 12 is the first one outside.
    EXPECT_DEATH(pixels[12] = pixels[12] + 1, "heap-buffer-overflow");
    proxy_->ORNU_TensorBuffer_destroy(tensor);
    proxy_->ORNU_TensorBuffer_destroy(reinterpret_cast<ORNU_TensorBuffer *>(image));
}
#endif

TEST_F(NpuHandles, LiveCountsFollowEveryKindOfHandle)
{
    ORNU_ModelManager *manager = LoadModel("input 1 1 2 2\noutput 1 2 2 2\nengine zero\n", "M");
    ORNU_TensorBuffer *tensor = proxy_->ORNU_TensorBuffer_create(1, 1, 2, 2);
    ORNU_ImageBuffer *image = proxy_->ORNU_ImageBuffer_create(1, 2, 2, ORNU_IMAGE_FORMAT_GRAY8);
    ORNU_TensorDescription description{1, 2, 2, 2, 1};
    ORNU_TensorBuffer *output = proxy_->ORNU_TensorBuffer_createFromTensorDesc(&description);
    ORNU_ModelTensorInfo *info = proxy_->ORNU_ModelManager_getModelTensorInfo(manager, "M");
    npu_host::LiveCounts live = npu_host::Live();
    EXPECT_EQ(live.modelManagers, 1);
    EXPECT_EQ(live.loadedModels, 1);
    // Plain tensor, image and described tensor share one count.
    EXPECT_EQ(live.tensors, 3);
    EXPECT_EQ(live.tensorInfos, 1);

    proxy_->ORNU_TensorBuffer_destroy(reinterpret_cast<ORNU_TensorBuffer *>(image));
    EXPECT_EQ(npu_host::Live().tensors, 2);
    proxy_->ORNU_ModelManager_releaseModelTensorInfo(info);
    EXPECT_EQ(npu_host::Live().tensorInfos, 0);
    // Unloading and destroying are counted apart: the loaded count falls here while the manager
    // itself stays live until the destroy below.
    proxy_->ORNU_ModelManager_unloadModel(manager);
    EXPECT_EQ(npu_host::Live().loadedModels, 0);
    EXPECT_EQ(npu_host::Live().modelManagers, 1);
    proxy_->ORNU_ModelManager_destroy(manager);
    EXPECT_EQ(npu_host::Live().modelManagers, 0);
    // Tensors outlive their manager: they stay live until destroyed.
    EXPECT_EQ(npu_host::Live().tensors, 2);
    proxy_->ORNU_TensorBuffer_destroy(tensor);
    proxy_->ORNU_TensorBuffer_destroy(output);
    EXPECT_EQ(npu_host::Live().tensors, 0);
    // Orderly use in this sequence must leave these counters at zero.
    npu_host::Violations misuse = npu_host::Misuse();
    EXPECT_EQ(misuse.doubleDestroys + misuse.useAfterDestroy + misuse.unknownHandles, 0);
}

// Handles for the misuse cases: `stale*` are destroyed, `unknown` was never
// a handle, `liveTensor` is a live handle of the tensor kind.
struct Handles {
    ORNU_ModelManager *staleManager;
    ORNU_TensorBuffer *staleTensor;
    ORNU_ModelTensorInfo *staleInfo;
    // Untyped, so that a case can cast it to whichever handle kind it needs.
    void *unknown;
    ORNU_TensorBuffer *liveTensor;
};

// Each case performs its misuse once and lists the counters expected afterwards. The first three
// numbers are double destroys, uses after destroy and unknown handles.
struct MisuseCase {
    const char *name;
    std::function<void(AiModelManagerProxy *, const Handles &)> misuse;
    npu_host::Violations expected;
};

void PrintTo(const MisuseCase &c, std::ostream *os)
{
    *os << c.name;
}

class NpuMisuse : public NpuTest, public testing::WithParamInterface<MisuseCase> {};

// Makes one handle of each kind, ends them properly and then hands them to the case as stale ones.
// Only the misuse itself may change a counter, and it must leave the live counts as they were.
TEST_P(NpuMisuse, IsCountedAndChangesNothing)
{
    ORNU_ModelManager *manager = LoadModel("input 1 1 2 2\noutput 1 2 2 2\nengine zero\n", "M");
    ORNU_TensorBuffer *tensor = proxy_->ORNU_TensorBuffer_create(1, 1, 2, 2);
    ORNU_ModelTensorInfo *info = proxy_->ORNU_ModelManager_getModelTensorInfo(manager, "M");
    proxy_->ORNU_ModelManager_releaseModelTensorInfo(info);
    proxy_->ORNU_TensorBuffer_destroy(tensor);
    DropManager(manager);
    // The address of a local variable is a real, non-null pointer that the runtime has not handed
    // out.
    int notAHandle = 0;
    Handles handles{manager, tensor, info, &notAHandle, proxy_->ORNU_TensorBuffer_create(1, 1, 1, 1)};
    // Clears the counters and the journal so that the setup does not show in the results. Handles
    // ended before a reset are still known as destroyed, so the stale ones are not mistaken for
    // unknown ones.
    npu_host::Reset();
    // The live tensor made above is part of this snapshot, so a case that wrongly ended it would
    // show as a lower tensor count.
    const npu_host::LiveCounts before = npu_host::Live();

    GetParam().misuse(proxy_, handles);

    npu_host::Violations misuse = npu_host::Misuse();
    EXPECT_EQ(misuse.doubleDestroys, GetParam().expected.doubleDestroys);
    EXPECT_EQ(misuse.useAfterDestroy, GetParam().expected.useAfterDestroy);
    EXPECT_EQ(misuse.unknownHandles, GetParam().expected.unknownHandles);
    EXPECT_EQ(misuse.staleTensors, GetParam().expected.staleTensors);
    EXPECT_EQ(misuse.releasedInfoReads, GetParam().expected.releasedInfoReads);
    AcceptMisuse();
    const npu_host::LiveCounts after = npu_host::Live();
    EXPECT_EQ(after.modelManagers, before.modelManagers);
    EXPECT_EQ(after.loadedModels, before.loadedModels);
    EXPECT_EQ(after.tensors, before.tensors);
    EXPECT_EQ(after.tensorInfos, before.tensorInfos);
    // Still valid here, even after the cases that passed it as a manager or an info.
    proxy_->ORNU_TensorBuffer_destroy(handles.liveTensor);
}

using P = AiModelManagerProxy *;
using H = const Handles &;
using M = ORNU_ModelManager *;
using T = ORNU_TensorBuffer *;
using I = ORNU_ModelTensorInfo *;

// The counter depends on what is known about the handle. Ending a destroyed one again is a double
// destroy, any other use of it is use after destroy, and a pointer that was never a handle of the
// expected kind is unknown. A live tensor passed as a manager or info therefore counts as unknown,
// and null counts as nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, NpuMisuse,
    testing::Values(
        MisuseCase{"tensor_destroyed_twice", [](P p, H h) { p->ORNU_TensorBuffer_destroy(h.staleTensor); },
                   {1, 0, 0, 0, 0}},
        MisuseCase{"manager_destroyed_twice", [](P p, H h) { p->ORNU_ModelManager_destroy(h.staleManager); },
                   {1, 0, 0, 0, 0}},
        MisuseCase{"info_released_twice",
                   [](P p, H h) { p->ORNU_ModelManager_releaseModelTensorInfo(h.staleInfo); }, {1, 0, 0, 0, 0}},
        MisuseCase{"raw_buffer_of_destroyed_tensor",
                   [](P p, H h) { EXPECT_EQ(p->ORNU_TensorBuffer_getRawBuffer(h.staleTensor), nullptr); },
                   {0, 1, 0, 0, 0}},
        MisuseCase{"unload_of_destroyed_manager",
                   [](P p, H h) {
                       // The return code is checked as well: a destroyed manager is answered as if
                       // there were none.
                       EXPECT_EQ(p->ORNU_ModelManager_unloadModel(h.staleManager), npu_host::kUnloadNoManager);
                   },
                   {0, 1, 0, 0, 0}},
        MisuseCase{"query_on_destroyed_manager",
                   [](P p, H h) {
                       EXPECT_EQ(p->ORNU_ModelManager_getModelTensorInfo(h.staleManager, "M"), nullptr);
                   },
                   {0, 1, 0, 0, 0}},
        MisuseCase{"run_on_destroyed_manager",
                   [](P p, H h) {
                       // The input is stale too, yet one use after destroy is expected and no
                       // other count. The call must stop at the manager before it looks at the
                       // tensors.
                       T inputs[1] = {h.staleTensor};
                       T outputs[1] = {h.liveTensor};
                       EXPECT_EQ(p->ORNU_ModelManager_runModel(h.staleManager, inputs, 1, outputs, 1, 200, "M"),
                                 npu_host::kRunNoManager);
                   },
                   {0, 1, 0, 0, 0}},
        MisuseCase{"destroy_unknown_tensor", [](P p, H h) { p->ORNU_TensorBuffer_destroy(static_cast<T>(h.unknown)); },
                   {0, 0, 1, 0, 0}},
        MisuseCase{"raw_buffer_of_unknown_tensor",
                   [](P p, H h) { EXPECT_EQ(p->ORNU_TensorBuffer_getRawBuffer(static_cast<T>(h.unknown)), nullptr); },
                   {0, 0, 1, 0, 0}},
        MisuseCase{"release_unknown_info",
                   [](P p, H h) { p->ORNU_ModelManager_releaseModelTensorInfo(static_cast<I>(h.unknown)); },
                   {0, 0, 1, 0, 0}},
        MisuseCase{"destroy_unknown_manager",
                   [](P p, H h) { p->ORNU_ModelManager_destroy(static_cast<M>(h.unknown)); }, {0, 0, 1, 0, 0}},
        MisuseCase{"tensor_passed_as_manager",
                   [](P p, H h) { p->ORNU_ModelManager_destroy(reinterpret_cast<M>(h.liveTensor)); }, {0, 0, 1, 0, 0}},
        MisuseCase{"tensor_passed_as_info",
                   [](P p, H h) { p->ORNU_ModelManager_releaseModelTensorInfo(reinterpret_cast<I>(h.liveTensor)); },
                   {0, 0, 1, 0, 0}},
        MisuseCase{"null_handles_are_no_misuse",
                   [](P p, H) {
                       p->ORNU_TensorBuffer_destroy(nullptr);
                       p->ORNU_ModelManager_destroy(nullptr);
                       p->ORNU_ModelManager_releaseModelTensorInfo(nullptr);
                       EXPECT_EQ(p->ORNU_TensorBuffer_getRawBuffer(nullptr), nullptr);
                   },
                   {0, 0, 0, 0, 0}}),
    [](const testing::TestParamInfo<MisuseCase> &info) { return info.param.name; });

// All four dimensions must hold the marker; a shape that is only partly overwritten fails.
bool IsPoison(const ORNU_TensorShape &shape)
{
    const int32_t poison = npu_host::kReleasedInfoValue;
    return shape.n == poison && shape.c == poison && shape.h == poison && shape.w == poison;
}

// Reading a released info cannot be seen, but every value read is poison, and
// passing one back to the runtime is counted and makes nothing.
TEST_F(NpuHandles, ReleasedInfoReadsPoisonAndPassingItBackIsCounted)
{
    // Two inputs and one output give three shapes to check, so poisoning just the first input
    // would be noticed.
    ORNU_ModelManager *manager = LoadModel("input 1 1 2 2\ninput 1 3 2 2\noutput 1 2 2 2\nengine zero\n", "M");
    ORNU_ModelTensorInfo *info = proxy_->ORNU_ModelManager_getModelTensorInfo(manager, "M");
    ASSERT_NE(info, nullptr);
    proxy_->ORNU_ModelManager_releaseModelTensorInfo(info);
    // The memory must stay readable after the release, since this test reads it on purpose.
    EXPECT_EQ(info->inputCount, npu_host::kReleasedInfoValue);
    EXPECT_EQ(info->outputCount, npu_host::kReleasedInfoValue);
    EXPECT_TRUE(IsPoison(info->inputShapes[0]));
    EXPECT_TRUE(IsPoison(info->inputShapes[1]));
    EXPECT_TRUE(IsPoison(info->outputShapes[0]));
    // Reading alone leaves no trace; the count rises only when a value comes back in a call.
    EXPECT_EQ(npu_host::Misuse().Total(), 0);

    const ORNU_TensorShape in = info->inputShapes[0];
    const ORNU_TensorShape out = info->outputShapes[0];
    EXPECT_EQ(proxy_->ORNU_TensorBuffer_create(in.n, in.c, in.h, in.w), nullptr);
    // Only height and width are poison here, which is enough. A call counts once however many
    // poison values it carries.
    EXPECT_EQ(proxy_->ORNU_ImageBuffer_create(1, in.h, in.w, ORNU_IMAGE_FORMAT_RGB888), nullptr);
    ORNU_TensorDescription description{out.n, out.c, out.h, out.w, 1};
    EXPECT_EQ(proxy_->ORNU_TensorBuffer_createFromTensorDesc(&description), nullptr);
    // One null entry is enough because the call must be refused on its counts. If it walked the
    // arrays by the poison count, it would leave them.
    ORNU_TensorBuffer *none[1] = {nullptr};
    EXPECT_EQ(proxy_->ORNU_ModelManager_runModel(manager, none, info->inputCount, none, info->outputCount, 200, "M"),
              npu_host::kRunWrongCounts);
    const npu_host::Violations misuse = npu_host::Misuse();
    // One for each call above: tensor, image, described tensor and run.
    EXPECT_EQ(misuse.releasedInfoReads, 4);
    EXPECT_EQ(misuse.Total(), 4);
    EXPECT_EQ(npu_host::Live().tensors, 0);
    AcceptMisuse();

    // A new info is not touched by the old one's poison.
    ORNU_ModelTensorInfo *fresh = proxy_->ORNU_ModelManager_getModelTensorInfo(manager, "M");
    ASSERT_NE(fresh, nullptr);
    // The values are those of the model again, 2 inputs with 3 channels in the second.
    EXPECT_EQ(fresh->inputCount, 2);
    EXPECT_EQ(fresh->inputShapes[1].c, 3);
    proxy_->ORNU_ModelManager_releaseModelTensorInfo(fresh);
    DropManager(manager);
}

TEST_F(NpuHandles, ReclaimLiveEndsEveryLiveHandleAsItsOwnerWould)
{
    // One manager with a model and one without, so that the two manager counts differ in the
    // result.
    ORNU_ModelManager *loaded = LoadModel("input 1 1 2 2\nengine zero\n", "M");
    ORNU_ModelManager *empty = proxy_->ORNU_ModelManager_create(nullptr);
    ORNU_TensorBuffer *tensor = proxy_->ORNU_TensorBuffer_create(1, 1, 2, 2);
    auto *image = reinterpret_cast<ORNU_TensorBuffer *>(
        proxy_->ORNU_ImageBuffer_create(1, 2, 2, ORNU_IMAGE_FORMAT_GRAY8));
    ORNU_ModelTensorInfo *info = proxy_->ORNU_ModelManager_getModelTensorInfo(loaded, "M");
    ASSERT_NE(info, nullptr);

    // Returns what it ended, not what is left. The loaded manager appears in both counts: 2
    // managers, 1 loaded model.
    const npu_host::LiveCounts reclaimed = npu_host::ReclaimLive();
    EXPECT_EQ(reclaimed.modelManagers, 2);
    EXPECT_EQ(reclaimed.loadedModels, 1);
    EXPECT_EQ(reclaimed.tensors, 2);
    EXPECT_EQ(reclaimed.tensorInfos, 1);
    const npu_host::LiveCounts live = npu_host::Live();
    // The sum is zero only if each count is, as none of them should be negative.
    EXPECT_EQ(live.modelManagers + live.loadedModels + live.tensors + live.tensorInfos, 0);
    // Reclaiming ends handles in the regular way and must not itself count as misuse.
    EXPECT_EQ(npu_host::Misuse().Total(), 0);
    // They are ended like any other: a second end is misuse.
    EXPECT_EQ(info->inputCount, npu_host::kReleasedInfoValue);
    proxy_->ORNU_TensorBuffer_destroy(tensor);
    proxy_->ORNU_TensorBuffer_destroy(image);
    proxy_->ORNU_ModelManager_releaseModelTensorInfo(info);
    proxy_->ORNU_ModelManager_destroy(loaded);
    proxy_->ORNU_ModelManager_destroy(empty);
    // Two tensors, one info and two managers are ended a second time, which makes 5.
    EXPECT_EQ(npu_host::Misuse().doubleDestroys, 5);
    AcceptMisuse();
}

// Ids start again after a reset, but above those of handles still live, so that two live handles
// do not share one.
TEST_F(NpuHandles, ResetForgetsMisuseAndRestartsIdsAboveLiveHandles)
{
    ORNU_TensorBuffer *first = proxy_->ORNU_TensorBuffer_create(1, 1, 1, 1);
    ORNU_TensorBuffer *second = proxy_->ORNU_TensorBuffer_create(1, 1, 1, 1);
    proxy_->ORNU_TensorBuffer_destroy(first);
    // Deliberate, so that the reset below has a count to clear.
    proxy_->ORNU_TensorBuffer_destroy(first);
    EXPECT_EQ(npu_host::Misuse().doubleDestroys, 1);

    npu_host::Reset();
    EXPECT_EQ(npu_host::Misuse().doubleDestroys, 0);
    EXPECT_TRUE(npu_host::Journal().empty());
    // The reset came while id 2 was live, so numbering goes on at 3 instead of 1.
    ORNU_TensorBuffer *third = proxy_->ORNU_TensorBuffer_create(1, 1, 1, 1);
    ASSERT_EQ(npu_host::Journal().size(), 1u);
    EXPECT_EQ(npu_host::Journal()[0].result, 3);   // second (id 2) is still live
    // A handle destroyed before the reset is still known as destroyed.
    proxy_->ORNU_TensorBuffer_destroy(first);
    EXPECT_EQ(npu_host::Misuse().doubleDestroys, 1);
    proxy_->ORNU_TensorBuffer_destroy(second);
    proxy_->ORNU_TensorBuffer_destroy(third);

    // By now all three tensors are destroyed, so this reset can start from 1.
    npu_host::Reset();
    ORNU_TensorBuffer *fresh = proxy_->ORNU_TensorBuffer_create(1, 1, 1, 1);
    ORNU_ModelManager *manager = proxy_->ORNU_ModelManager_create(nullptr);
    std::vector<npu_host::Call> journal = npu_host::Journal();
    ASSERT_EQ(journal.size(), 2u);
    // Tensors and managers are numbered separately, so both first creations get id 1.
    EXPECT_EQ(journal[0].result, 1);
    EXPECT_EQ(journal[1].result, 1);
    proxy_->ORNU_TensorBuffer_destroy(fresh);
    proxy_->ORNU_ModelManager_destroy(manager);
}

} // namespace
