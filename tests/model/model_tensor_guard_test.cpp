// What keeps callers inside the tensors: indices outside the tensors held,
// create calls that return no handle, and the byte size of every tensor.
#include "model_test_fixture.h"

namespace mv_test {
namespace {

using MotionVector::MvModelManager;

// Bounds are checked against the tensors held at the moment, so index 0 is refused before creation
// and accepted afterwards. A refused index must not reach the runtime, which the empty journal
// shows.
TEST_F(ModelManagerTest, IndicesOutsideTheTensorsHeldGiveNullWithoutRuntimeCall)
{
    WriteModel(QbhdInputs(), QbhdOutputs());
    std::unique_ptr<MvModelManager> manager = LoadedManager();
    EXPECT_EQ(manager->GetNthInputTensorBuffer(0), nullptr);
    EXPECT_EQ(manager->GetNthOuputTensorBuffer(0), nullptr);
    ASSERT_EQ(manager->CreateInputTensor(QBHD_W, QBHD_H, 1), 0);
    ASSERT_EQ(manager->CreateOutputTensor(2), 0);
    npu_host::ClearJournal();
    // Two inputs are held, so 2 is the first index past the end, and -1 catches a check that tests
    // the upper bound only.
    for (int index : {-1, 2, 1000}) {
        EXPECT_EQ(manager->GetNthInputTensorBuffer(index), nullptr) << index;
        EXPECT_EQ(manager->GetNthInputTensorSize(index), 0u) << index;
    }
    // One output is held, so here the first index past the end is already 1.
    for (int index : {-1, 1}) {
        EXPECT_EQ(manager->GetNthOuputTensorBuffer(index), nullptr) << index;
        EXPECT_EQ(manager->GetNthOutputTensorSize(index), 0u) << index;
    }
    EXPECT_TRUE(npu_host::Journal().empty());
    manager->UnloadModel();
}

// One model and one create call, with the byte size expected for each of its inputs. The image
// flag chooses between CreateInputTensorAipp and CreateInputTensor, and the format matters only to
// the former.
struct TensorSizeCase {
    const char *label;
    std::vector<ORNU_TensorShape> inputs;
    bool image;
    int width;
    int height;
    int channels;
    size_t inputBytes;
    ORNU_ImageFormat format = ORNU_IMAGE_FORMAT_RGB888;
};

class TensorSizeTest : public ModelManagerTest, public ::testing::WithParamInterface<TensorSizeCase> {};

// Callers copy frames by these sizes, so they must match the memory really created and not the
// numbers the caller passed in.
TEST_P(TensorSizeTest, SizesFollowTheTensorsAsCreated)
{
    const TensorSizeCase &param = GetParam();
    WriteModel(param.inputs, {Shape(2, 2, 3, 5)});
    std::unique_ptr<MvModelManager> manager = LoadedManager();
    const int ret = param.image ? manager->CreateInputTensorAipp(param.width, param.height, param.channels, param.format)
                                : manager->CreateInputTensor(param.width, param.height, param.channels);
    ASSERT_EQ(ret, 0);
    ASSERT_EQ(manager->CreateOutputTensor(2), 0);
    for (int index = 0; index < static_cast<int>(param.inputs.size()); index++) {
        EXPECT_EQ(manager->GetNthInputTensorSize(index), param.inputBytes) << index;
    }
    // The output shape 2 x 2 x 3 x 5 gives 60 floats, which is 240 bytes with 4-byte floats.
    EXPECT_EQ(manager->GetNthOutputTensorSize(0), 2u * 2 * 3 * 5 * sizeof(float));
    manager->UnloadModel();
    // After the unload no tensor is held, so the sizes fall back to 0 instead of keeping the old
    // values.
    EXPECT_EQ(manager->GetNthInputTensorSize(0), 0u);
    EXPECT_EQ(manager->GetNthOutputTensorSize(0), 0u);
}

// The plain case gives 2 x 3 x 4 x 5 = 120 floats although the caller says one channel. A 6 x 4
// gray image takes 24 bytes and the RGB one 72, again whatever channel count is passed.
INSTANTIATE_TEST_SUITE_P(
    Cases, TensorSizeTest,
    ::testing::Values(
        TensorSizeCase {"QbhdFloats", QbhdInputs(), false, QBHD_W, QBHD_H, 1, QBHD_PIXELS * sizeof(float)},
        // n and c of the model count for plain tensors, the caller's channels do not.
        TensorSizeCase {"PlainUsesModelsNC", {Shape(2, 3, 4, 5)}, false, 5, 4, 1, 2u * 3 * 4 * 5 * sizeof(float)},
        TensorSizeCase {"FovImageBytes", FovInputs(), true, FOV_W, FOV_H, 3, FOV_FRAME_BYTES},
        // Image buffers hold h x w pixels of their format, whatever the caller's channels.
        TensorSizeCase {"GrayImageOfACallerWithOneChannel", {Shape(1, 1, 4, 6)}, true, 6, 4, 1, 4u * 6,
                        ORNU_IMAGE_FORMAT_GRAY8},
        TensorSizeCase {"GrayImageOfACallerWithThreeChannels", {Shape(1, 3, 4, 6)}, true, 6, 4, 3, 4u * 6,
                        ORNU_IMAGE_FORMAT_GRAY8},
        TensorSizeCase {"RgbImageOfACallerWithOneChannel", {Shape(1, 3, 4, 6)}, true, 6, 4, 1, 4u * 6 * 3}),
    [](const ::testing::TestParamInfo<TensorSizeCase> &info) { return info.param.label; });

// A create call of the runtime that gives no handle.
struct NullCreateCase {
    const char *label;
    Op op;
    int skip;  // handles created before the failing one
    // The text of the last log line. The tensor index in it equals skip, because creation stops at
    // the first missing handle.
    const char *line;
};

class NullCreateTest : public ModelManagerTest, public ::testing::WithParamInterface<NullCreateCase> {};

// Picks the manager call that leads to the given runtime call. The sizes are those of the FOV
// model, so the size check passes and the failure comes from the create call itself.
int CreateFor(MvModelManager &manager, Op op)
{
    switch (op) {
        case Op::TensorBufferCreate:
            return manager.CreateInputTensor(FOV_W, FOV_H, 3);
        case Op::ImageBufferCreate:
            return manager.CreateInputTensorAipp(FOV_W, FOV_H, 3, ORNU_IMAGE_FORMAT_RGB888);
        default:
            return manager.CreateOutputTensor(2);
    }
}

// A missing handle must end the call with -2 and must not be stored. In the SecondOutput case
// output 0 stays held and usable, while index 1 gives null and size 0.
TEST_P(NullCreateTest, IsAFailureThatLeavesTheHeldTensorsConsistent)
{
    const NullCreateCase &param = GetParam();
    WriteModel(FovInputs(), {Shape(1, 2, FOV_H, FOV_W), Shape(1, 2, 8, 8)});
    std::unique_ptr<MvModelManager> manager = LoadedManager();
    // Lets the first skip calls through and then fails a single one, so the retry further down
    // meets no fault.
    npu_host::InjectFault(param.op, -1, 1, param.skip);
    EXPECT_EQ(CreateFor(*manager, param.op), -2);
    const std::vector<Line> lines = log.Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().level, Level::Error);
    EXPECT_EQ(lines.back().text, param.line);
    // Only real handles are held: as many live tensors as the manager counts.
    EXPECT_EQ(npu_host::Live().tensors, param.skip);
    // The tensor info obtained from the runtime has to be released on the failure path too.
    EXPECT_EQ(npu_host::Live().tensorInfos, 0);
    if (param.op == Op::TensorBufferCreateFromTensorDesc) {
        // Outputs are probed through the getters at the last held index and the one after it. This
        // needs skip to be at least 1, as in the one output case: with 0 it would ask for index -1
        // and get null.
        EXPECT_NE(manager->GetNthOuputTensorBuffer(param.skip - 1), nullptr);
        EXPECT_EQ(manager->GetNthOuputTensorBuffer(param.skip), nullptr);
        EXPECT_EQ(manager->GetNthOutputTensorSize(param.skip), 0u);
    } else {
        EXPECT_EQ(manager->GetInputTensorsSize(), static_cast<uint64_t>(param.skip));
        EXPECT_EQ(manager->GetNthInputTensorBuffer(param.skip), nullptr);
    }

    // The partial set is rebuilt by the next call.
    EXPECT_EQ(CreateFor(*manager, param.op), 0);
    // Exactly two live tensors prove that the leftover was destroyed before the rebuild. If it had
    // been kept and only forgotten, a case with skip 1 would end with three.
    EXPECT_EQ(npu_host::Live().tensors, 2);
    manager->UnloadModel();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NullCreateTest,
    ::testing::Values(
        NullCreateCase {"FirstPlainInput", Op::TensorBufferCreate, 0, "CreateInputTensor create input tensor 0 failed"},
        NullCreateCase {"SecondPlainInput", Op::TensorBufferCreate, 1,
                        "CreateInputTensor create input tensor 1 failed"},
        NullCreateCase {"SecondImageInput", Op::ImageBufferCreate, 1, "CreateInputTensor create input tensor 1 failed"},
        NullCreateCase {"SecondOutput", Op::TensorBufferCreateFromTensorDesc, 1,
                        "CreateOutputTensor create output tensor 1 failed"}),
    [](const ::testing::TestParamInfo<NullCreateCase> &info) { return info.param.label; });

} // namespace
} // namespace mv_test
