// Every allocation the library makes while an instance starts and runs its
// first frame fails once, one at a time, for both models. Nothing may throw
// to the host, nothing may leak, and the frame after the failure must be
// processed for real.
//
// This binary replaces operator new (tests/support/caller_allocations.h):
// only the allocations libmotionvector.so asks for itself are failed, never
// those of the platform stand-ins or of the test.
#include <algorithm>
#include <string>

#include "fov_fixture.h"
#include "tests/support/caller_allocations.h"

namespace mv_test {
namespace {

// Runs `call`, telling whether an exception came out of it.
template <typename Call>
bool Throws(Call call)
{
    try {
        call();
    } catch (...) {
        return true;
    }
    return false;
}

struct ModelCase {
    const char *label;
    bool fov;
};

class FrameAllocationFailureTest : public FovTest, public ::testing::WithParamInterface<ModelCase> {
protected:
    void SetUp() override
    {
        FovTest::SetUp();
        if (GetParam().fov) {
            WriteFovModel();
            frames = TexturedFovFrames(3);
            expected = ReferenceRefinement(frames, networkFlow);
        } else {
            WriteQbhdModel();
            frames = QbhdFrames(3);
        }
    }

    size_t FlowFloats() const { return GetParam().fov ? FOV_FLOW_FLOATS : QBHD_FLOW_FLOATS; }

    ::testing::AssertionResult HoldsTheFlow(const FlowBuffer &buffer) const
    {
        return GetParam().fov ? HoldsFlow(buffer, expected) : HoldsReplayedFlow(buffer);
    }

    // Start and a first frame with library allocation `failAt` failing (0:
    // none); then, if the start succeeded, a second frame that must be whole.
    // Returns how many library allocations the armed part made.
    long RunWithFailure(long failAt)
    {
        callers::Arm(callers::LIBRARY, failAt);
        MvHandle handle = nullptr;
        int started = -100;
        int firstResult = -100;
        FlowBuffer first(FlowFloats());
        const bool startThrew = Throws([&] { started = StartMotionVector(&handle, &frames.param); });
        const bool frameThrew =
            handle != nullptr && Throws([&] { firstResult = ProcessMotionVector(handle, &frames.param, &first.out); });
        const long made = callers::Disarm();

        EXPECT_FALSE(startThrew) << "failing allocation " << failAt;
        EXPECT_FALSE(frameThrew) << "failing allocation " << failAt;
        if (started == 0) {
            EXPECT_TRUE(firstResult == 0 || firstResult == -1) << "failing allocation " << failAt;
            if (firstResult == -1) {
                const std::vector<Line> lines = log.Lines();
                EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                                        [](const Line &line) { return line.level == Level::Error; }))
                    << "failing allocation " << failAt << " failed the frame without an Error line";
            }
            // The instance is ready again and the next frame runs for real.
            FlowBuffer second(FlowFloats());
            log.Clear();
            EXPECT_EQ(ProcessMotionVector(handle, &frames.param, &second.out), 0) << "failing allocation " << failAt;
            EXPECT_EQ(CountOf(log.Lines(), "NPU is busy, skip current frame"), 0u) << "failing allocation " << failAt;
            EXPECT_TRUE(HoldsTheFlow(second)) << "failing allocation " << failAt;
        } else {
            EXPECT_TRUE(started == -1 || started == -2) << "failing allocation " << failAt << ": " << started;
        }
        StopMotionVector(&handle);
        const npu_host::LiveCounts live = npu_host::Live();
        EXPECT_EQ(live.modelManagers + live.loadedModels + live.tensors + live.tensorInfos, 0)
            << "failing allocation " << failAt;
        return made;
    }

    FramePair frames;
    std::vector<float> expected;
};

TEST_P(FrameAllocationFailureTest, EachFailureIsReportedAndTheNextFrameRuns)
{
    const long allocations = RunWithFailure(0);
    ASSERT_GT(allocations, 0) << "no allocation was recognised as the library's";
    RecordProperty("library_allocations", static_cast<int>(allocations));
    for (long failAt = 1; failAt <= allocations; failAt++) {
        log.Clear();
        RunWithFailure(failAt);
        if (HasFailure()) {
            break;
        }
    }
}

// A frame whose tensors cannot be stored fails with an Error line of the
// model manager and -1, instead of throwing.
TEST_P(FrameAllocationFailureTest, TensorsThatCannotBeStoredFailTheFrame)
{
    MvHandle handle = nullptr;
    ASSERT_EQ(StartMotionVector(&handle, &frames.param), 0);
    // The first library allocation of the first frame is the room for its input tensors.
    callers::Arm(callers::LIBRARY, 1);
    FlowBuffer buffer(FlowFloats());
    log.Clear();
    int result = -100;
    const bool threw = Throws([&] { result = ProcessMotionVector(handle, &frames.param, &buffer.out); });
    callers::Disarm();
    EXPECT_FALSE(threw);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(CountOf(log.Lines(), "CreateInputTensor no memory to hold 2 input tensors"), 1u);
    EXPECT_TRUE(buffer.Untouched());
    StopMotionVector(&handle);
}

INSTANTIATE_TEST_SUITE_P(Models, FrameAllocationFailureTest,
                         ::testing::Values(ModelCase {"Fov", true}, ModelCase {"Qbhd", false}),
                         [](const ::testing::TestParamInfo<ModelCase> &info) { return std::string(info.param.label); });

} // namespace
} // namespace mv_test
