// The dump step at the end of every frame: switched by the system parameter,
// one file per input tensor and one flow file per frame, numbered by counters
// that all instances share, written after failed frames too.
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "dump_fixture.h"
#include "syspara/parameter.h"

namespace mv_test {
namespace {

// One value of the dump switch and whether a frame must then write files. The label becomes the
// last part of the test's name, so it must be unique and made of letters, digits or underscores.
struct SwitchCase {
    const char *label;
    const char *value;  // null: the parameter is not set
    bool dumps;
};

class DumpSwitchTest : public DumpStepTest, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(DumpSwitchTest, DumpsForAnyValueButZero)
{
    const SwitchCase &param = GetParam();
    // SetUp has already removed the parameter, so a null value needs no further step to test the
    // unset state.
    if (param.value != nullptr) {
        DumpsOn(param.value);
    }
    FramePair frames = TexturedFovFrames(1);
    frames.param.flowMode = 1;
    MvHandle handle = StartOrFail(frames.param);
    FlowBuffer buffer(FOV_FLOW_FLOATS);
    ASSERT_EQ(ProcessMotionVector(handle, &frames.param, &buffer.out), 0);
    if (param.dumps) {
        // Three files are the two input frames and the flow. The other branch checks that even the
        // directory is absent, so a switched-off dump step leaves no trace on disk.
        EXPECT_EQ(Files().size(), 3u);
    } else {
        EXPECT_FALSE(std::filesystem::exists(Dir()));
        // The dump step logs nothing either.
        EXPECT_TRUE(LinesAre(log.Lines(), FrameLines(frames.param.format, FovFrameSteps(true))));
    }
    StopMotionVector(&handle);
}

// The rows pin down how the text is read as a number. "0x10" must dump, so it has to count as 16
// and not stop at the leading 0, and "1abc" counts by its leading 1. "4294967296" is 2 to the
// power of 32, one more than 32 bits can hold, and must act like an unset switch, as must "abc".
INSTANTIATE_TEST_SUITE_P(Values, DumpSwitchTest,
                         ::testing::Values(SwitchCase {"Unset", nullptr, false}, SwitchCase {"Zero", "0", false},
                                           SwitchCase {"NotANumber", "abc", false},
                                           SwitchCase {"OutOfRange", "4294967296", false},
                                           SwitchCase {"One", "1", true}, SwitchCase {"MinusOne", "-1", true},
                                           SwitchCase {"Hexadecimal", "0x10", true},
                                           SwitchCase {"TrailingText", "1abc", true}),
                         [](const ::testing::TestParamInfo<SwitchCase> &info) { return info.param.label; });

// Runs one frame with refinement and checks names, contents, directory mode and log together. The
// flow file must equal what the caller received in its buffer, not the raw network output.
TEST_F(DumpStepTest, FovFrameDumpsItsInputsAndTheHostsFlow)
{
    DumpsOn();
    FramePair frames = TexturedFovFrames(2);
    MvHandle handle = StartOrFail(frames.param);
    std::vector<Line> refineLines;
    // The reference is computed separately from the same frames; its log lines are kept because
    // the frame under test must log the same refinement steps.
    const std::vector<float> refined = ReferenceRefinement(frames, networkFlow, &log, &refineLines);
    FlowBuffer buffer(FOV_FLOW_FLOATS);
    // The clock is read on both sides of the call, so the timestamp in the file names must fall
    // between the two readings.
    const long long before = NowNs();
    ASSERT_EQ(ProcessMotionVector(handle, &frames.param, &buffer.out), 0);
    const long long after = NowNs();

    const std::vector<std::string> files = Files();
    ASSERT_EQ(files.size(), 3u);
    // Files() is sorted and "flow" comes before "yuv", so entry 0 is the flow file. Its timestamp
    // is then required in all three names, which shows that the files of one frame share it.
    const long long timestamp = TimestampOf(files[0]);
    EXPECT_GE(timestamp, before);
    EXPECT_LE(timestamp, after);
    EXPECT_EQ(files, (std::vector<std::string> {FlowName(0, timestamp), InputName(0, 0, timestamp),
                                                InputName(0, 1, timestamp)}));
    EXPECT_TRUE(HoldsBytes(Read(InputName(0, 0, timestamp)), frames.first.data(), FOV_FRAME_BYTES));
    EXPECT_TRUE(HoldsBytes(Read(InputName(0, 1, timestamp)), frames.second.data(), FOV_FRAME_BYTES));
    EXPECT_TRUE(HoldsBytes(Read(FlowName(0, timestamp)), buffer.storage.data(), FOV_FLOW_BYTES));
    EXPECT_TRUE(HoldsFlow(buffer, refined));

    // The directory was missing: the first writer made it with mode 0755.
    struct stat status {};
    ASSERT_EQ(stat(Dir().c_str(), &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    // The mask drops the file type bits and keeps the permission bits. The result depends on the
    // umask of 022 set by the fixture; a stricter one such as 077 would give 0700.
    EXPECT_EQ(status.st_mode & 07777, 0755u);

    std::vector<Expected> postProcess = AsPatterns(refineLines);
    postProcess.push_back({Level::Info, "VariationalRefine Time_Cost(%lld)ms"});
    // The input writer and the flow writer each check the directory. The first logs that it
    // creates it, the second that it exists, hence the two different lines around the saved
    // inputs.
    EXPECT_TRUE(LinesAre(log.Lines(), DumpedFrameLines(frames.param.format, FovFrameSteps(true, postProcess),
                                                       {CreatingLine(), SavePathLine(InputName(0, 0, timestamp)),
                                                        SavePathLine(InputName(0, 1, timestamp)), ExistingLine(),
                                                        SaveFlowPathLine(FlowName(0, timestamp))})));
    StopMotionVector(&handle);
}

// Interleaves two instances and two frame pairs, so that a counter kept per instance would give
// repeated numbers and fail the comparison of names.
TEST_F(DumpStepTest, CountersNumberTheFramesOfAllInstances)
{
    DumpsOn();
    FramePair frames = TexturedFovFrames(3);
    frames.param.flowMode = 1;
    MvHandle first = StartOrFail(frames.param);
    MvHandle second = StartOrFail(frames.param);
    FramePair other = TexturedFovFrames(4);
    other.param.flowMode = 1;
    struct Frame {
        MvHandle handle;
        const FramePair *pair;
    };
    // Frame 2 runs on the second instance but must still be numbered 2, and frame 3 carries on
    // from there on the first.
    const Frame order[] = {{first, &frames}, {first, &other}, {second, &other}, {first, &frames}};
    std::vector<long long> timestamps;
    for (const Frame &frame : order) {
        FlowBuffer buffer(FOV_FLOW_FLOATS);
        // The timestamp helpers accept only a single matching line, and the count of "already
        // exist" lines is per frame, so each frame starts with an empty log.
        log.Clear();
        ASSERT_EQ(ProcessMotionVector(frame.handle, &frame.pair->param, &buffer.out), 0);
        const std::vector<Line> lines = log.Lines();
        // Once made, the directory is found by both writers.
        EXPECT_EQ(CountOf(lines, ExistingLine().pattern), timestamps.empty() ? 1u : 2u);
        // The number of timestamps gathered so far is the number of the current frame, so the push
        // must stay at the end of the loop.
        const long long timestamp = FlowTimestamp(lines, static_cast<int>(timestamps.size()));
        ASSERT_GE(timestamp, 0) << "frame " << timestamps.size();
        EXPECT_EQ(InputTimestamp(lines, static_cast<int>(timestamps.size()), 1), timestamp);
        timestamps.push_back(timestamp);
    }
    std::vector<std::string> expected;
    for (int count = 0; count < 4; count++) {
        const long long timestamp = timestamps[count];
        expected.push_back(FlowName(count, timestamp));
        expected.push_back(InputName(count, 0, timestamp));
        expected.push_back(InputName(count, 1, timestamp));
    }
    // The names were added frame by frame, while Files() lists them sorted, with the four flow
    // files before the eight inputs.
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> files = Files();
    EXPECT_EQ(files, expected);
    for (int count = 0; count < 4; count++) {
        const FramePair &pair = *order[count].pair;
        EXPECT_TRUE(HoldsBytes(Read(InputName(count, 0, timestamps[count])), pair.first.data(), FOV_FRAME_BYTES))
            << "frame " << count;
        EXPECT_TRUE(HoldsBytes(Read(InputName(count, 1, timestamps[count])), pair.second.data(), FOV_FRAME_BYTES))
            << "frame " << count;
        // With flowMode 1 the flow file holds the network's output unchanged, so it is the same
        // for every frame whichever pair was fed in.
        EXPECT_TRUE(HoldsBytes(Read(FlowName(count, timestamps[count])), networkFlow.data(), FOV_FLOW_BYTES))
            << "frame " << count;
    }
    StopMotionVector(&first);
    StopMotionVector(&second);
}

} // namespace
} // namespace mv_test
