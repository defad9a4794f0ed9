// What a run checks before the engine computes: manager, model, name, counts,
// handles and sizes, in this order.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "npu_test_support.h"

namespace {

using npu_test::NpuTest;

// Input 0 is a float tensor, input 1 an RGB image; one output of two channels.
// The inputs of kModel take either kind, those of kTypedModel only these.
const char kModel[] = "input 1 1 4 6\ninput 1 3 4 6\noutput 1 2 4 6\nengine constant 1 2\n";
// Same shapes as kModel, so when a case with this text refuses a tensor that kModel accepts, the
// cause is the kind named on the input line.
const char kTypedModel[] = "input float 1 1 4 6\ninput image 1 3 4 6 7\noutput 1 2 4 6\nengine constant 1 2\n";

// Fixture with one loaded model and a set of tensors that fit it. Whatever sits in inputs_,
// outputs_ and made_ at the end is destroyed by TearDown, so a test that swaps an entry has to put
// the old one back, and a test that loads a second manager has to drop it itself.
class NpuRun : public NpuTest {
protected:
    void SetUp() override
    {
        // Comes first because it sets proxy_ and takes the count of live handles. Anything created
        // before it would be missing from the balance that the base TearDown checks.
        NpuTest::SetUp();
        // ModelText() is virtual and is called here rather than in a constructor, so that the
        // override in NpuRunSize takes effect.
        manager_ = LoadModel(ModelText(), "MvModel");
        // A run takes one array of ORNU_TensorBuffer handles for both kinds, so the image handle
        // is cast to that type. The runtime has to tell the kinds apart by itself.
        inputs_ = {proxy_->ORNU_TensorBuffer_create(1, 1, 4, 6),
                   reinterpret_cast<ORNU_TensorBuffer *>(
                       proxy_->ORNU_ImageBuffer_create(1, 4, 6, ORNU_IMAGE_FORMAT_RGB888))};
        // The first four values are the shape on the model's output line, 1 2 4 6. Creating the
        // tensor does not tie it to a model yet; its first successful run does.
        ORNU_TensorDescription description{1, 2, 4, 6, 1};
        outputs_ = {proxy_->ORNU_TensorBuffer_createFromTensorDesc(&description)};
    }
    void TearDown() override
    {
        // All tensors and the manager have to be gone before NpuTest::TearDown, which compares the
        // live handles with the number at the start.
        for (ORNU_TensorBuffer *tensor : made_) {
            proxy_->ORNU_TensorBuffer_destroy(tensor);
        }
        for (ORNU_TensorBuffer *tensor : inputs_) {
            proxy_->ORNU_TensorBuffer_destroy(tensor);
        }
        for (ORNU_TensorBuffer *tensor : outputs_) {
            proxy_->ORNU_TensorBuffer_destroy(tensor);
        }
        // Also reached when the test has already unloaded the model; the second unload must not
        // count as misuse, or the base TearDown would fail.
        DropManager(manager_);
        NpuTest::TearDown();
    }

    virtual const char *ModelText() const { return kModel; }

    // The fixture's tensors, after a run on manager_, on `other`: refused and
    // each counted; fresh tensors run there. When their own model is gone,
    // their raw buffers are gone too.
    void ExpectStaleOn(ORNU_ModelManager *other, bool ownModelGone)
    {
        // Expects no stale tensor counted so far. The run does not stop at the first bad handle:
        // two inputs and one output give exactly 3.
        EXPECT_EQ(proxy_->ORNU_ModelManager_runModel(other, inputs_.data(), 2, outputs_.data(), 1, 200, "MvModel"),
                  npu_host::kRunBadHandle);
        EXPECT_EQ(npu_host::Misuse().staleTensors, 3);
        // Asking for the raw buffer is a use as well. If the tensor's own model is gone, the
        // answer is null and the count rises from 3 to 4; if that model is still loaded, the
        // buffer is there and the count stays at 3.
        const bool bufferGone = proxy_->ORNU_TensorBuffer_getRawBuffer(inputs_[0]) == nullptr;
        EXPECT_EQ(bufferGone, ownModelGone);
        EXPECT_EQ(npu_host::Misuse().staleTensors, ownModelGone ? 4 : 3);
        // The total equals the stale count, so no other kind of misuse was recorded on the way.
        EXPECT_EQ(npu_host::Misuse().Total(), npu_host::Misuse().staleTensors);
        AcceptMisuse();
        // Fresh tensors of the same shapes show that the refusal came from the old tensors and not
        // from `other`. They are not destroyed until TearDown, by which time `other` may be gone.
        ORNU_TensorBuffer *inputs[2] = {Make(proxy_->ORNU_TensorBuffer_create(1, 1, 4, 6)),
                                        MakeImage(1, 4, 6, ORNU_IMAGE_FORMAT_RGB888)};
        ORNU_TensorBuffer *outputs[1] = {Make(proxy_->ORNU_TensorBuffer_create(1, 2, 4, 6))};
        EXPECT_EQ(proxy_->ORNU_ModelManager_runModel(other, inputs, 2, outputs, 1, 200, "MvModel"), npu_host::kRunOk);
    }

    // A tensor that TearDown destroys.
    ORNU_TensorBuffer *Make(ORNU_TensorBuffer *tensor)
    {
        made_.push_back(tensor);
        return tensor;
    }
    ORNU_TensorBuffer *MakeImage(int n, int h, int w, ORNU_ImageFormat format)
    {
        return Make(reinterpret_cast<ORNU_TensorBuffer *>(proxy_->ORNU_ImageBuffer_create(n, h, w, format)));
    }
    int Run()
    {
        // The counts come from the vectors, so a test that replaces an entry still passes the
        // counts the model needs.
        return proxy_->ORNU_ModelManager_runModel(manager_, inputs_.data(), static_cast<int>(inputs_.size()),
                                                  outputs_.data(), static_cast<int>(outputs_.size()), 200,
                                                  "MvModel");
    }
    // The index counts floats across the whole output, channel after channel: 1x2x4x6 gives 0 to
    // 47, with channel 1 starting at 24. There is no bounds or null check, so call it after a
    // successful run.
    float OutputAt(size_t index)
    {
        return static_cast<float *>(proxy_->ORNU_TensorBuffer_getRawBuffer(outputs_[0]))[index];
    }

    ORNU_ModelManager *manager_ = nullptr;
    std::vector<ORNU_TensorBuffer *> inputs_;
    std::vector<ORNU_TensorBuffer *> outputs_;
    // Owns the extra tensors, including those a run refused, so a test can stop at a failed ASSERT
    // without leaving one alive.
    std::vector<ORNU_TensorBuffer *> made_;
};

TEST_F(NpuRun, MatchingRunComputesTheOutputs)
{
    ASSERT_EQ(Run(), npu_host::kRunOk);
    // The engine line "constant 1 2" fills channel 0 with 1 and channel 1 with 2. A channel has 4
    // * 6 = 24 floats, so index 24 is the first of the second channel.
    EXPECT_EQ(OutputAt(0), 1.0f);
    EXPECT_EQ(OutputAt(24), 2.0f);
}

TEST_F(NpuRun, NeedsALiveLoadedManager)
{
    ORNU_TensorBuffer **in = inputs_.data();
    ORNU_TensorBuffer **out = outputs_.data();
    EXPECT_EQ(proxy_->ORNU_ModelManager_runModel(nullptr, in, 2, out, 1, 200, "MvModel"), npu_host::kRunNoManager);
    // The address of a local is a handle the runtime never gave out. It is refused like null, but
    // it is counted as unknown, while the null manager above adds nothing to the misuse.
    int notAManager = 0;
    EXPECT_EQ(proxy_->ORNU_ModelManager_runModel(reinterpret_cast<ORNU_ModelManager *>(&notAManager), in, 2, out,
                                                 1, 200, "MvModel"),
              npu_host::kRunNoManager);
    EXPECT_EQ(npu_host::Misuse().unknownHandles, 1);
    // A manager that exists without a model gives a result of its own, distinct from no manager at
    // all.
    ORNU_ModelManager *empty = proxy_->ORNU_ModelManager_create(nullptr);
    EXPECT_EQ(proxy_->ORNU_ModelManager_runModel(empty, in, 2, out, 1, 200, "MvModel"), npu_host::kRunNotLoaded);
    proxy_->ORNU_ModelManager_destroy(empty);
    // The runtime recognises a handle it has destroyed and counts it separately from an unknown
    // one, though both give kRunNoManager.
    EXPECT_EQ(proxy_->ORNU_ModelManager_runModel(empty, in, 2, out, 1, 200, "MvModel"), npu_host::kRunNoManager);
    EXPECT_EQ(npu_host::Misuse().useAfterDestroy, 1);
    AcceptMisuse();
    // After an unload the manager is still a valid handle, so the run reports kRunNotLoaded as for
    // one that was never loaded. No misuse may follow here, since the count was accepted above.
    proxy_->ORNU_ModelManager_unloadModel(manager_);
    EXPECT_EQ(Run(), npu_host::kRunNotLoaded);
}

TEST_F(NpuRun, NeedsTheLoadedModelsName)
{
    ORNU_TensorBuffer **in = inputs_.data();
    ORNU_TensorBuffer **out = outputs_.data();
    // The trailing space shows that the name has to match exactly; a prefix match or a trimmed
    // comparison would let this run through.
    EXPECT_EQ(proxy_->ORNU_ModelManager_runModel(manager_, in, 2, out, 1, 200, "MvModel "), npu_host::kRunWrongName);
    EXPECT_EQ(proxy_->ORNU_ModelManager_runModel(manager_, in, 2, out, 1, 200, nullptr), npu_host::kRunWrongName);
    // The name is checked before the counts.
    EXPECT_EQ(proxy_->ORNU_ModelManager_runModel(manager_, in, 1, out, 1, 200, "Other"), npu_host::kRunWrongName);
}

TEST_F(NpuRun, NeedsTheModelsCountsAndArrays)
{
    ORNU_TensorBuffer **in = inputs_.data();
    ORNU_TensorBuffer **out = outputs_.data();
    const char *name = "MvModel";
    // The model has two inputs and one output. Too few, none and a negative count all give the
    // same result, and so does a null array, although a null entry inside an array gives
    // kRunBadHandle.
    EXPECT_EQ(proxy_->ORNU_ModelManager_runModel(manager_, in, 1, out, 1, 200, name), npu_host::kRunWrongCounts);
    EXPECT_EQ(proxy_->ORNU_ModelManager_runModel(manager_, in, 2, out, 0, 200, name), npu_host::kRunWrongCounts);
    EXPECT_EQ(proxy_->ORNU_ModelManager_runModel(manager_, in, -2, out, 1, 200, name), npu_host::kRunWrongCounts);
    EXPECT_EQ(proxy_->ORNU_ModelManager_runModel(manager_, nullptr, 2, out, 1, 200, name), npu_host::kRunWrongCounts);
    EXPECT_EQ(proxy_->ORNU_ModelManager_runModel(manager_, in, 2, nullptr, 1, 200, name), npu_host::kRunWrongCounts);
}

TEST_F(NpuRun, NeedsLiveTensorHandlesAndCountsEachBadOne)
{
    // Kept so that it can go back into inputs_: the test needs it for the last run and TearDown
    // has to destroy it.
    ORNU_TensorBuffer *live = inputs_[0];
    inputs_[0] = nullptr;
    EXPECT_EQ(Run(), npu_host::kRunBadHandle);
    // A null entry refuses the run but is not misuse, unlike a pointer that is wrong or dead.
    EXPECT_EQ(npu_host::Misuse().unknownHandles + npu_host::Misuse().useAfterDestroy, 0);

    int notATensor = 0;
    // It has the shape of the output, so only its being destroyed can be the reason for the
    // refusal.
    ORNU_TensorBuffer *stale = proxy_->ORNU_TensorBuffer_create(1, 2, 4, 6);
    proxy_->ORNU_TensorBuffer_destroy(stale);
    inputs_[0] = reinterpret_cast<ORNU_TensorBuffer *>(&notATensor);
    ORNU_TensorBuffer *output = outputs_[0];
    outputs_[0] = stale;
    // Two bad handles in one run, one in each array. The counts below show that the check goes on
    // to the outputs after an input has failed.
    EXPECT_EQ(Run(), npu_host::kRunBadHandle);
    EXPECT_EQ(npu_host::Misuse().unknownHandles, 1);
    EXPECT_EQ(npu_host::Misuse().useAfterDestroy, 1);
    AcceptMisuse();
    // Without this, TearDown would destroy the address of a local and a dead handle, and the two
    // real tensors would stay alive.
    inputs_[0] = live;
    outputs_[0] = output;
    EXPECT_EQ(Run(), npu_host::kRunOk);
}

// A tensor belongs to the load of the model it first ran with.
TEST_F(NpuRun, TensorsAreStaleOnceTheirModelIsUnloaded)
{
    // This run binds the fixture's three tensors to the current load; without it they would be
    // free to join the next one.
    ASSERT_EQ(Run(), npu_host::kRunOk);
    ASSERT_EQ(proxy_->ORNU_ModelManager_unloadModel(manager_), npu_host::kUnloadOk);
    npu_test::Description description("MvModel", "/models/MvModel.om");
    // Same manager, same file and same name as before, and yet a new load. The tensors follow the
    // load, not the manager or the name.
    ASSERT_EQ(proxy_->ORNU_ModelManager_loadFromModelDescriptions(manager_, &description.record, 1),
              npu_host::kLoadOk);
    ExpectStaleOn(manager_, true);
}

TEST_F(NpuRun, TensorsAreStaleOnceTheirManagerIsDestroyed)
{
    ASSERT_EQ(Run(), npu_host::kRunOk);
    DropManager(manager_);
    // Stored in manager_, so that TearDown drops the new manager and not the one already
    // destroyed.
    manager_ = LoadModel(ModelText(), "MvModel");
    ExpectStaleOn(manager_, true);
}

TEST_F(NpuRun, TensorsCannotRunWithAnotherModel)
{
    ASSERT_EQ(Run(), npu_host::kRunOk);
    // Both managers are loaded with the same text and name, so neither shape nor name can explain
    // the refusal. `false` because the tensors' own model stays loaded and their buffers with it.
    ORNU_ModelManager *other = LoadModel(ModelText(), "MvModel");
    ExpectStaleOn(other, false);
    EXPECT_EQ(Run(), npu_host::kRunOk);   // still theirs
    // The fixture drops manager_ alone; a second manager left here would fail the base TearDown.
    DropManager(other);
}

TEST_F(NpuRun, UnboundTensorsJoinTheFirstModelTheyRunWith)
{
    // The tensors were created while manager_ was the only loaded manager, yet they join `other`.
    // The first run decides, not the time of creation.
    ORNU_ModelManager *other = LoadModel(ModelText(), "MvModel");
    ASSERT_EQ(proxy_->ORNU_ModelManager_runModel(other, inputs_.data(), 2, outputs_.data(), 1, 200, "MvModel"),
              npu_host::kRunOk);
    EXPECT_EQ(Run(), npu_host::kRunBadHandle);
    EXPECT_EQ(npu_host::Misuse().staleTensors, 3);
    AcceptMisuse();
    DropManager(other);
    // Destroying a stale tensor is its proper end: no misuse (TearDown checks).
}

// One replacement for one slot of an otherwise matching run, and the result expected from it. The
// name becomes part of the test's name, so it has to be unique and made of letters, digits and
// underscores.
struct SizeCase {
    const char *name;
    const char *model;   // kModel or kTypedModel
    int slot;            // 0, 1: inputs; 2: the output
    // A function and not a tensor, because the table is built when the tests are registered,
    // before a fixture has set proxy_ and counted the live handles.
    std::function<ORNU_TensorBuffer *(AiModelManagerProxy *)> make;
    int result;
};

// GoogleTest finds this by argument lookup and prints the case's name in messages instead of the
// bytes of the struct.
void PrintTo(const SizeCase &c, std::ostream *os)
{
    *os << c.name;
}

class NpuRunSize : public NpuRun, public testing::WithParamInterface<SizeCase> {
protected:
    // SetUp calls this to load the model, so each case starts with its own model text already in
    // place.
    const char *ModelText() const override { return GetParam().model; }
};

TEST_P(NpuRunSize, TensorMustBeOfTheModelsShapeAndKind)
{
    // Make hands it to TearDown whatever the run's result is.
    ORNU_TensorBuffer *tensor = Make(GetParam().make(proxy_));
    ASSERT_NE(tensor, nullptr);
    // Slots 0 and 1 index inputs_ directly; slot 2 means outputs_ at index 0.
    std::vector<ORNU_TensorBuffer *> &array = GetParam().slot < 2 ? inputs_ : outputs_;
    const size_t index = GetParam().slot < 2 ? static_cast<size_t>(GetParam().slot) : 0;
    ORNU_TensorBuffer *kept = array[index];
    array[index] = tensor;
    EXPECT_EQ(Run(), GetParam().result);
    // Otherwise the replacement would be destroyed twice, through made_ and through the array, and
    // the kept tensor not at all.
    array[index] = kept;
}

// Works without a fixture, since the table's lambdas have none, and so does not register the
// tensor; the test does that with Make. The channels come from the format, not from an argument.
ORNU_TensorBuffer *ImageOf(AiModelManagerProxy *p, int n, int h, int w, ORNU_ImageFormat format)
{
    return reinterpret_cast<ORNU_TensorBuffer *>(p->ORNU_ImageBuffer_create(n, h, w, format));
}

using P = AiModelManagerProxy *;
constexpr ORNU_ImageFormat kRgb = ORNU_IMAGE_FORMAT_RGB888;
constexpr ORNU_ImageFormat kGray = ORNU_IMAGE_FORMAT_GRAY8;

// Several cases keep the total right, so a check of the size alone would pass them. Two RGB images
// of 2x6 hold 2 * 2 * 6 * 3 = 72 samples, as does 1x3x4x6. A gray image of 12x6 has the same 72,
// and an RGB image of 2x4 has the 24 of input 0. The gray image used as output has 4 * 48 = 192
// bytes, exactly the 48 floats of the output.
INSTANTIATE_TEST_SUITE_P(
    Cases, NpuRunSize,
    testing::Values(
        SizeCase{"float_input_one_short", kModel, 0, [](P p) { return p->ORNU_TensorBuffer_create(1, 1, 4, 5); },
                 npu_host::kRunWrongSize},
        SizeCase{"float_input_too_big", kModel, 0, [](P p) { return p->ORNU_TensorBuffer_create(1, 1, 4, 7); },
                 npu_host::kRunWrongSize},
        // Every dimension counts, not only the size: 1x1x6x4 holds as many floats.
        SizeCase{"float_input_transposed", kModel, 0,
                 [](P p) { return p->ORNU_TensorBuffer_create(1, 1, 6, 4); }, npu_host::kRunWrongSize},
        SizeCase{"float_input_n_and_h_swapped", kModel, 0,
                 [](P p) { return p->ORNU_TensorBuffer_create(4, 1, 1, 6); }, npu_host::kRunWrongSize},
        SizeCase{"gray_image_for_one_channel_input", kModel, 0, [](P p) { return ImageOf(p, 1, 4, 6, kGray); },
                 npu_host::kRunOk},
        SizeCase{"rgb_image_for_one_channel_input", kModel, 0, [](P p) { return ImageOf(p, 1, 4, 6, kRgb); },
                 npu_host::kRunWrongSize},
        SizeCase{"float_tensor_for_rgb_input", kModel, 1,
                 [](P p) { return p->ORNU_TensorBuffer_create(1, 3, 4, 6); }, npu_host::kRunOk},
        SizeCase{"gray_image_for_rgb_input", kModel, 1, [](P p) { return ImageOf(p, 1, 4, 6, kGray); },
                 npu_host::kRunWrongSize},
        // As many bytes as the model needs, but not its samples per pixel.
        SizeCase{"gray_image_of_rgb_input_bytes", kModel, 1, [](P p) { return ImageOf(p, 1, 12, 6, kGray); },
                 npu_host::kRunWrongSize},
        SizeCase{"rgb_image_of_gray_input_bytes", kModel, 0, [](P p) { return ImageOf(p, 1, 2, 4, kRgb); },
                 npu_host::kRunWrongSize},
        SizeCase{"rgb_image_of_other_size", kModel, 1, [](P p) { return ImageOf(p, 1, 4, 7, kRgb); },
                 npu_host::kRunWrongSize},
        SizeCase{"rgb_image_transposed", kModel, 1, [](P p) { return ImageOf(p, 1, 6, 4, kRgb); },
                 npu_host::kRunWrongSize},
        SizeCase{"rgb_image_of_two_items", kModel, 1, [](P p) { return ImageOf(p, 2, 2, 6, kRgb); },
                 npu_host::kRunWrongSize},
        SizeCase{"image_as_output", kModel, 2, [](P p) { return ImageOf(p, 1, 4, 6 * 8, kGray); },
                 npu_host::kRunWrongSize},
        SizeCase{"output_of_one_channel", kModel, 2, [](P p) { return p->ORNU_TensorBuffer_create(1, 1, 4, 6); },
                 npu_host::kRunWrongSize},
        SizeCase{"output_transposed", kModel, 2, [](P p) { return p->ORNU_TensorBuffer_create(1, 2, 6, 4); },
                 npu_host::kRunWrongSize},
        SizeCase{"output_n_and_c_swapped", kModel, 2,
                 [](P p) { return p->ORNU_TensorBuffer_create(2, 1, 4, 6); }, npu_host::kRunWrongSize},
        // A typed input takes its own kind only.
        SizeCase{"typed_float_input_takes_a_float_tensor", kTypedModel, 0,
                 [](P p) { return p->ORNU_TensorBuffer_create(1, 1, 4, 6); }, npu_host::kRunOk},
        SizeCase{"typed_float_input_refuses_a_gray_image", kTypedModel, 0,
                 [](P p) { return ImageOf(p, 1, 4, 6, kGray); }, npu_host::kRunWrongSize},
        SizeCase{"typed_image_input_takes_an_rgb_image", kTypedModel, 1,
                 [](P p) { return ImageOf(p, 1, 4, 6, kRgb); }, npu_host::kRunOk},
        SizeCase{"typed_image_input_refuses_a_float_tensor", kTypedModel, 1,
                 [](P p) { return p->ORNU_TensorBuffer_create(1, 3, 4, 6); }, npu_host::kRunWrongSize},
        SizeCase{"typed_image_input_refuses_a_transposed_image", kTypedModel, 1,
                 [](P p) { return ImageOf(p, 1, 6, 4, kRgb); }, npu_host::kRunWrongSize}),
    [](const testing::TestParamInfo<SizeCase> &info) { return info.param.name; });

TEST_F(NpuRun, JournalsTheTimeoutAndTheHandlesOfARun)
{
    // SetUp has already recorded the load and the creation of the tensors; clearing leaves the run
    // as the single entry.
    npu_host::ClearJournal();
    ASSERT_EQ(proxy_->ORNU_ModelManager_runModel(manager_, inputs_.data(), 2, outputs_.data(), 1, 321, "MvModel"),
              npu_host::kRunOk);
    std::vector<npu_host::Call> journal = npu_host::Journal();
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(journal[0].op, npu_host::Op::RunModel);
    // Read in the order of the call: manager 1, two inputs numbered 1 and 2, one output numbered
    // 3, then the timeout 321. The numbers follow the order of creation in SetUp, so a further
    // tensor created there would change them.
    EXPECT_EQ(journal[0].args, (std::vector<int64_t>{1, 2, 1, 2, 1, 3, 321}));
    EXPECT_EQ(journal[0].text, "MvModel");
    EXPECT_EQ(journal[0].result, npu_host::kRunOk);
    EXPECT_FALSE(journal[0].faulted);
}

} // namespace
