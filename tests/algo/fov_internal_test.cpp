// The FOV steps of MotionVectorAlgo tested directly, where the input tensors
// show what the exported functions cannot.
#include <cstring>

#include "fov_fixture.h"
#include "algo/motion_vector_algo.h"

namespace mv_test {
namespace {

using MotionVector::MotionVectorAlgo;
using MotionVector::MV_STATE_READY;

class FovAlgoTest : public FovTest {
protected:
    // Returns void because ASSERT_EQ leaves the function with a plain return. The final Clear
    // drops the lines of creation and initialisation.
    void Start(MotionVectorAlgo &algo, const MVFovParamIn &param)
    {
        ASSERT_EQ(algo.OnCreate(param), 0);
        ASSERT_EQ(algo.OnInit(), 0);
        log.Clear();
    }
    static void Stop(MotionVectorAlgo &algo)
    {
        algo.pModelManager->UnloadModel();
        algo.OnDestory();
    }
    // The pointer and the size are checked before memcmp, so a missing or wrongly sized tensor
    // gives false instead of a read out of bounds.
    static bool TensorHolds(MotionVectorAlgo &algo, int index, const std::vector<uint8_t> &frame)
    {
        const void *tensor = algo.pModelManager->GetNthInputTensorBuffer(index);
        return tensor != nullptr && algo.pModelManager->GetNthInputTensorSize(index) == FOV_FRAME_BYTES &&
               std::memcmp(tensor, frame.data(), FOV_FRAME_BYTES) == 0;
    }
};

TEST_F(FovAlgoTest, InputIReceivesTheBytesOfFrameIWhateverTheStride)
{
    WriteFovModel();
    MotionVectorAlgo algo;
    FramePair frames = TexturedFovFrames(6);
    Start(algo, frames.param);
    for (int32_t stride : {FOV_W, 800}) {
        // The stride doubles as the seed, 768 and then 800, so the two rounds do not share one and
        // the instance has to take in new frames.
        FramePair pair = FovFrames(static_cast<uint32_t>(stride));
        pair.param.frameStride = stride;
        // Mode 1 passes the network flow through, so the output can be checked without a reference
        // refinement.
        pair.param.flowMode = 1;
        FlowBuffer buffer(FOV_FLOW_FLOATS);
        ASSERT_EQ(algo.MainAlgoProcess(pair.param, buffer.out), 0);
        ASSERT_EQ(algo.pModelManager->GetInputTensorsSize(), 2u);
        EXPECT_TRUE(TensorHolds(algo, 0, pair.first)) << "stride " << stride;
        EXPECT_TRUE(TensorHolds(algo, 1, pair.second)) << "stride " << stride;
        EXPECT_TRUE(HoldsFlow(buffer, networkFlow));
        EXPECT_EQ(algo.algoState.load(), MV_STATE_READY);
    }
    Stop(algo);
}

TEST_F(FovAlgoTest, InputFilledBeforeAFailingOneKeepsItsFrame)
{
    WriteFovModel();
    MotionVectorAlgo algo;
    FramePair frames = TexturedFovFrames(7);
    Start(algo, frames.param);
    // Injected after Start, so the fault meets the frame and not the start. The checks below place
    // it at the second input: the first is already filled by then.
    npu_host::InjectFault(Op::TensorBufferGetRawBuffer, -1, 1, 1);
    FlowBuffer buffer(FOV_FLOW_FLOATS);
    EXPECT_EQ(algo.MainAlgoProcess(frames.param, buffer.out), -1);
    // A failed frame must put the state back to ready as well, or the instance would stay busy.
    EXPECT_EQ(algo.algoState.load(), MV_STATE_READY);
    EXPECT_TRUE(TensorHolds(algo, 0, frames.first));
    // Holds whether the second tensor has no buffer or just other bytes.
    EXPECT_FALSE(TensorHolds(algo, 1, frames.second));
    EXPECT_TRUE(buffer.Untouched());
    Stop(algo);
}

} // namespace
} // namespace mv_test
