// Every allocation the platform stand-ins make on the library's behalf fails
// once, one at a time: the runtime's (libnpu), the logger's (libhilog) and
// the system parameters' (libsyspara), while an instance starts, runs a frame
// or stops, for both models. On the host the stand-ins are C++ and throw
// std::bad_alloc. Nothing may throw to the host, a failure is a result with an
// Error line, a frame that still returns 0 holds a finite flow, the instance
// is never left busy (the next frame gives the usual flow), and a stop always
// releases the instance.
//
// This binary replaces operator new (tests/support/caller_allocations.h):
// only the allocations of the stand-in under test are failed.
#include <algorithm>
#include <ostream>
#include <string>

#include "allocation_failure_fixture.h"
#include "tests/support/caller_allocations.h"

namespace mv_test {
namespace {

bool HasErrorLine(const std::vector<Line> &lines)
{
    return std::any_of(lines.begin(), lines.end(), [](const Line &line) { return line.level == Level::Error; });
}

enum class Phase { Start, Frame, Stop };

struct PlatformCase {
    const char *label;
    const char *library;
    bool fov;
    // Whether the library calls the stand-in in a start, a frame and a stop.
    bool atStart;
    bool inFrame;
    bool atStop;
};

void PrintTo(const PlatformCase &platformCase, std::ostream *out)
{
    *out << platformCase.label;
}

class PlatformAllocationFailureTest : public AllocationFailureTest,
                                      public ::testing::WithParamInterface<PlatformCase> {
protected:
    void SetUp() override
    {
        AllocationFailureTest::SetUp();
        UseModel(GetParam().fov);
    }

    // A frame on a started instance that must give the usual flow.
    void ExpectUsualFrame(MvHandle handle, const std::string &trace)
    {
        FlowBuffer buffer(FlowFloats());
        log.Clear();
        EXPECT_EQ(ProcessMotionVector(handle, &frames.param, &buffer.out), 0) << trace;
        EXPECT_EQ(CountOf(log.Lines(), "NPU is busy, skip current frame"), 0u) << trace;
        EXPECT_TRUE(HoldsTheFlow(buffer)) << trace;
    }

    // A stop that must release everything: the handle nulled and, unless the
    // runtime's own allocation failed inside one of its operations (what it
    // then keeps is its own affair), no runtime handle left.
    void ExpectReleased(MvHandle handle, const std::string &trace, bool runtimeMayKeep)
    {
        EXPECT_EQ(handle, nullptr) << trace;
        const npu_host::LiveCounts live = runtimeMayKeep ? npu_host::ReclaimLive() : npu_host::Live();
        if (!runtimeMayKeep) {
            EXPECT_EQ(live.modelManagers + live.loadedModels + live.tensors + live.tensorInfos, 0) << trace;
        }
    }

    // One start, frame and stop with the stand-in's allocation `failAt`
    // failing in `phase` (0: none). Returns how many allocations of the
    // stand-in the armed phase made.
    long RunWithFailure(Phase phase, long failAt)
    {
        const std::string trace = std::string("failing allocation ") + std::to_string(failAt);
        const bool runtime = std::string(GetParam().library) == callers::RUNTIME;
        log.Clear();
        MvHandle handle = nullptr;
        int started = -100;
        if (phase == Phase::Start) {
            callers::Arm(GetParam().library, failAt);
        }
        EXPECT_FALSE(Throws([&] { started = StartMotionVector(&handle, &frames.param); })) << trace;
        long made = phase == Phase::Start ? callers::Disarm() : 0;
        if (phase == Phase::Start && started != 0) {
            EXPECT_TRUE(started == -1 || started == -2) << trace << ": " << started;
            EXPECT_TRUE(HasErrorLine(log.Lines())) << trace;
            // -2: no instance, the handle not written; -1: an instance to stop.
            EXPECT_EQ(handle == nullptr, started == -2) << trace;
            StopMotionVector(&handle);
            ExpectReleased(handle, trace, runtime);
            // Nothing process-wide was harmed: the next start succeeds.
            EXPECT_EQ(StartMotionVector(&handle, &frames.param), 0) << trace;
            ExpectUsualFrame(handle, trace);
            StopMotionVector(&handle);
            ExpectReleased(handle, trace, false);
            return made;
        }
        EXPECT_EQ(started, 0) << trace;

        if (phase == Phase::Frame) {
            FlowBuffer first(FlowFloats());
            int result = -100;
            log.Clear();
            callers::Arm(GetParam().library, failAt);
            EXPECT_FALSE(Throws([&] { result = ProcessMotionVector(handle, &frames.param, &first.out); })) << trace;
            made = callers::Disarm();
            EXPECT_TRUE(result == 0 || result == -1) << trace << ": " << result;
            const std::vector<Line> lines = log.Lines();
            if (result == -1) {
                EXPECT_TRUE(HasErrorLine(lines)) << trace << " failed the frame without an Error line";
            }
            // Both models' handle arrays are on the stack: a failure inside
            // the run is the run's.
            EXPECT_EQ(CountOf(lines, "runAippModel no memory for the handles of %lld inputs and %lld outputs"), 0u)
                << trace;
            failedRuns += CountOf(lines, "runAippModel return value:[-1], run Mvmodel failed");
            if (result == 0) {
                EXPECT_TRUE(FiniteWhereWritten(first)) << trace;
            }
        }
        // The instance is ready, whatever happened before.
        ExpectUsualFrame(handle, trace);

        if (phase == Phase::Stop) {
            callers::Arm(GetParam().library, failAt);
        }
        EXPECT_FALSE(Throws([&] { StopMotionVector(&handle); })) << trace;
        if (phase == Phase::Stop) {
            made = callers::Disarm();
        }
        ExpectReleased(handle, trace, runtime && phase != Phase::Start);
        return made;
    }

    // Counts the phase's allocations of the stand-in, then fails each in turn.
    void FailEachIn(Phase phase, bool reached)
    {
        const long allocations = RunWithFailure(phase, 0);
        RecordProperty("allocations", static_cast<int>(allocations));
        if (!reached) {
            EXPECT_EQ(allocations, 0) << "the library does not call this stand-in here";
            return;
        }
        ASSERT_GT(allocations, 0) << "no allocation was recognised as the stand-in's";
        failedRuns = 0;
        for (long failAt = 1; failAt <= allocations; failAt++) {
            RunWithFailure(phase, failAt);
            if (HasFailure()) {
                break;
            }
        }
        // The runtime allocates inside its run: some of its failures fail the run.
        const bool runtime = std::string(GetParam().library) == callers::RUNTIME;
        if (phase == Phase::Frame && runtime) {
            EXPECT_GT(failedRuns, 0u) << "no failure came from the run";
        }
    }

    // Frames whose run failed, logged as such.
    size_t failedRuns = 0;
};

TEST_P(PlatformAllocationFailureTest, AtStart)
{
    FailEachIn(Phase::Start, GetParam().atStart);
}

TEST_P(PlatformAllocationFailureTest, InAFrame)
{
    FailEachIn(Phase::Frame, GetParam().inFrame);
}

TEST_P(PlatformAllocationFailureTest, AtStop)
{
    FailEachIn(Phase::Stop, GetParam().atStop);
}

// The system parameters are read once a frame, for the dump switch.
INSTANTIATE_TEST_SUITE_P(
    StandIns, PlatformAllocationFailureTest,
    ::testing::Values(PlatformCase {"RuntimeFov", callers::RUNTIME, true, true, true, true},
                      PlatformCase {"RuntimeQbhd", callers::RUNTIME, false, true, true, true},
                      PlatformCase {"LoggerFov", callers::LOGGER, true, true, true, true},
                      PlatformCase {"LoggerQbhd", callers::LOGGER, false, true, true, true},
                      PlatformCase {"ParametersFov", callers::PARAMETERS, true, false, true, false},
                      PlatformCase {"ParametersQbhd", callers::PARAMETERS, false, false, true, false}),
    [](const ::testing::TestParamInfo<PlatformCase> &info) { return std::string(info.param.label); });

} // namespace
} // namespace mv_test
