// A frame that arrives while another frame of the same instance is inside its
// model run is skipped; its dump step saves its flow buffer but leaves the
// inputs, which the running frame owns, alone.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "dump_step_fixture.h"

namespace mv_test {
namespace {

namespace host = OHOS::HiviewDFX::host;

std::vector<Line> LinesOf(std::thread::id thread)
{
    std::vector<Line> lines;
    for (const host::LogRecord &record : host::Captured()) {
        if (record.thread == thread && record.tag == "MotionVecotr") {
            lines.push_back(Line {record.level, record.text});
        }
    }
    return lines;
}

// The FOV model replays its flow from a named pipe: a frame's run waits in
// the runtime until the test writes the flow, so the test knows for certain
// that the frame is in progress.
class BusyDumpTest : public DumpStepTest {
protected:
    void SetUp() override
    {
        DumpStepTest::SetUp();
        root.WriteModel(FOV_MODEL_DEVICE_PATH, FovInputs(), FovOutputs(), "replay flow.fifo");
        pipePath = (std::filesystem::path(root.HostPath(FOV_MODEL_DEVICE_PATH)).parent_path() / "flow.fifo").string();
        ASSERT_EQ(mkfifo(pipePath.c_str(), 0600), 0);
    }

    std::string pipePath;
};

TEST_F(BusyDumpTest, SkippedFrameDumpsOnlyItsFlowBuffer)
{
    DumpsOn();
    FramePair frames = TexturedFovFrames(1);
    frames.param.flowMode = 1;
    MvHandle handle = StartOrFail(frames.param);

    FlowBuffer heldBuffer(FOV_FLOW_FLOATS);
    std::atomic<bool> heldReturned {false};
    int heldResult = -100;
    std::thread::id heldId;
    std::thread held([&] {
        heldId = std::this_thread::get_id();
        heldResult = ProcessMotionVector(handle, &frames.param, &heldBuffer.out);
        heldReturned.store(true);
    });
    // Once the pipe is open for writing, the held frame is inside its run.
    const int fd = open(pipePath.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_FALSE(heldReturned.load());

    FramePair other = TexturedFovFrames(2);
    other.param.flowMode = 1;
    FlowBuffer skippedBuffer(FOV_FLOW_FLOATS);
    EXPECT_EQ(ProcessMotionVector(handle, &other.param, &skippedBuffer.out), 0);
    EXPECT_TRUE(skippedBuffer.Untouched());
    const std::vector<Line> skippedLines = LinesOf(std::this_thread::get_id());
    const long long skippedTime = FlowTimestamp(skippedLines, 0);
    EXPECT_TRUE(LinesAre(skippedLines, DumpedFrameLines(other.param.format,
                                                        {{Level::Info, "NPU is busy, skip current frame"},
                                                         {Level::Info, "current frame is not run"}},
                                                        {CreatingLine(), SaveFlowPathLine(FlowName(0, skippedTime))})));
    EXPECT_EQ(Files(), std::vector<std::string> {FlowName(0, skippedTime)});

    const bool fed = WriteAll(fd, networkFlow.data(), FOV_FLOW_BYTES);
    close(fd);
    held.join();
    EXPECT_TRUE(fed);
    EXPECT_EQ(heldResult, 0);
    EXPECT_TRUE(HoldsFlow(heldBuffer, networkFlow));

    // The held frame dumps its inputs under the first input number, and its flow after the skipped one's.
    const std::vector<Line> heldLines = LinesOf(heldId);
    const long long heldTime = FlowTimestamp(heldLines, 1);
    EXPECT_GT(heldTime, skippedTime);
    EXPECT_TRUE(LinesAre(heldLines, DumpedFrameLines(frames.param.format, FovFrameSteps(true),
                                                     {ExistingLine(), SavePathLine(InputName(0, 0, heldTime)),
                                                      SavePathLine(InputName(0, 1, heldTime)), ExistingLine(),
                                                      SaveFlowPathLine(FlowName(1, heldTime))})));
    EXPECT_EQ(Files(), (std::vector<std::string> {FlowName(0, skippedTime), FlowName(1, heldTime),
                                                  InputName(0, 0, heldTime), InputName(0, 1, heldTime)}));
    EXPECT_TRUE(HoldsBytes(Read(FlowName(0, skippedTime)), skippedBuffer.storage.data(), FOV_FLOW_BYTES));
    EXPECT_TRUE(HoldsBytes(Read(InputName(0, 0, heldTime)), frames.first.data(), FOV_FRAME_BYTES));
    EXPECT_TRUE(HoldsBytes(Read(InputName(0, 1, heldTime)), frames.second.data(), FOV_FRAME_BYTES));
    EXPECT_TRUE(HoldsBytes(Read(FlowName(1, heldTime)), networkFlow.data(), FOV_FLOW_BYTES));
    StopMotionVector(&handle);
}

} // namespace
} // namespace mv_test
