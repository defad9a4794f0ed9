// Every allocation the library makes while an instance starts and runs its
// first frame fails once, one at a time, for both models. Nothing may throw
// to the host, nothing may leak, a frame that still returns 0 holds a finite
// flow, and the frame after the failure must be processed for real.
//
// This binary replaces operator new (tests/support/caller_allocations.h):
// only the allocations libmotionvector.so asks for itself are failed, never
// those of the platform stand-ins or of the test.
#include <algorithm>
#include <string>

#include "allocation_failure_fixture.h"
#include "tests/support/caller_allocations.h"

namespace mv_test {
namespace {

struct ModelCase {
    const char *label;
    bool fov;
};

class FrameAllocationFailureTest : public AllocationFailureTest, public ::testing::WithParamInterface<ModelCase> {
protected:
    void SetUp() override
    {
        AllocationFailureTest::SetUp();
        UseModel(GetParam().fov);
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
            // A failure that leaves stale or unset planes must not pass for a flow.
            if (firstResult == 0) {
                EXPECT_TRUE(FiniteWhereWritten(first)) << "failing allocation " << failAt;
            }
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

// A frame whose derivative kernels cannot be prepared fails instead of
// refining stale planes: -1 after the kernel's Error lines, the host's record
// and buffer as they came, and the next frame refines as usual.
TEST_F(FovTest, KernelsThatCannotBePreparedFailTheFrame)
{
    WriteFovModel();
    FramePair frames = TexturedFovFrames(3);
    const std::vector<float> expected = ReferenceRefinement(frames, networkFlow);
    MvHandle handle = StartOrFail(frames.param);
    FlowBuffer first(FOV_FLOW_FLOATS);
    ASSERT_EQ(ProcessMotionVector(handle, &frames.param, &first.out), 0);
    log.Clear();
    // Once the tensors exist, the first allocation of a frame is the taps of
    // the first derivative kernel.
    callers::Arm(callers::LIBRARY, 1);
    FlowBuffer failed(FOV_FLOW_FLOATS);
    int result = -100;
    const bool threw = Throws([&] { result = ProcessMotionVector(handle, &frames.param, &failed.out); });
    callers::Disarm();
    EXPECT_FALSE(threw);
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(failed.Untouched());
    const std::vector<Expected> steps = {
        {Level::Info, "MotionVectorAlgo:PreProcess Time_Cost(%lld)us."},
        {Level::Info, "runAippModel return value:[0], run Mvmodel success"},
        {Level::Info, "MotionVectorAlgo: model Time_Cost(%lld)us."},
        FovGeometryLine(),
        {Level::Error, "Allocate buffer fail, coeffs or coeffs_accu is null pointer"},
        {Level::Error, "derivative kernels not ready, the flow is not refined"}};
    EXPECT_TRUE(LinesAre(log.Lines(), FrameLines(frames.param.format, steps)));

    FlowBuffer next(FOV_FLOW_FLOATS);
    EXPECT_EQ(ProcessMotionVector(handle, &frames.param, &next.out), 0);
    EXPECT_TRUE(HoldsFlow(next, expected));
    StopMotionVector(&handle);
}

INSTANTIATE_TEST_SUITE_P(Models, FrameAllocationFailureTest,
                         ::testing::Values(ModelCase {"Fov", true}, ModelCase {"Qbhd", false}),
                         [](const ::testing::TestParamInfo<ModelCase> &info) { return std::string(info.param.label); });

} // namespace
} // namespace mv_test
