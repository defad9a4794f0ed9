// A frame that arrives while another frame of the same instance is inside its
// model run is skipped; its dump step saves its flow buffer but leaves the
// inputs, which the running frame owns, alone, and still counts its inputs'
// dump so that the numbers of input and flow files stay in step.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "dump_fixture.h"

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
                                                        {CreatingLine(), ExistingLine(),
                                                         SaveFlowPathLine(FlowName(0, skippedTime))})));
    EXPECT_EQ(Files(), std::vector<std::string> {FlowName(0, skippedTime)});

    const bool fed = WriteAll(fd, networkFlow.data(), FOV_FLOW_BYTES);
    close(fd);
    held.join();
    EXPECT_TRUE(fed);
    EXPECT_EQ(heldResult, 0);
    EXPECT_TRUE(HoldsFlow(heldBuffer, networkFlow));

    // The held frame dumps its inputs and its flow under the second number, after the skipped frame's.
    const std::vector<Line> heldLines = LinesOf(heldId);
    const long long heldTime = FlowTimestamp(heldLines, 1);
    EXPECT_GT(heldTime, skippedTime);
    EXPECT_TRUE(LinesAre(heldLines, DumpedFrameLines(frames.param.format, FovFrameSteps(true),
                                                     {ExistingLine(), SavePathLine(InputName(1, 0, heldTime)),
                                                      SavePathLine(InputName(1, 1, heldTime)), ExistingLine(),
                                                      SaveFlowPathLine(FlowName(1, heldTime))})));
    EXPECT_EQ(Files(), (std::vector<std::string> {FlowName(0, skippedTime), FlowName(1, heldTime),
                                                  InputName(1, 0, heldTime), InputName(1, 1, heldTime)}));
    EXPECT_TRUE(HoldsBytes(Read(FlowName(0, skippedTime)), skippedBuffer.storage.data(), FOV_FLOW_BYTES));
    EXPECT_TRUE(HoldsBytes(Read(InputName(1, 0, heldTime)), frames.first.data(), FOV_FRAME_BYTES));
    EXPECT_TRUE(HoldsBytes(Read(InputName(1, 1, heldTime)), frames.second.data(), FOV_FRAME_BYTES));
    EXPECT_TRUE(HoldsBytes(Read(FlowName(1, heldTime)), networkFlow.data(), FOV_FLOW_BYTES));
    StopMotionVector(&handle);
}

// A frame handed to the instance after another frame's last step, just
// before that frame's inputs are saved, is skipped: the instance is still
// busy, so the saved inputs are the running frame's own. The second frame is
// sent from another thread at the moment the first logs its total time.
struct LateArrival {
    std::thread::id runningThread;
    MvHandle handle = nullptr;
    const MVFovParamIn *param = nullptr;
    bool sent = false;
    int result = -100;
    std::thread::id thread;
};

void SendLateFrame(const host::LogRecord &record, void *context)
{
    LateArrival &arrival = *static_cast<LateArrival *>(context);
    if (arrival.sent || record.thread != arrival.runningThread || record.text.rfind("Total process time", 0) != 0) {
        return;
    }
    arrival.sent = true;
    std::thread late([&arrival] {
        arrival.thread = std::this_thread::get_id();
        MVFovParamOut noFlow {};
        arrival.result = ProcessMotionVector(arrival.handle, arrival.param, &noFlow);
    });
    late.join();
}

// Removes the observer however the test ends.
struct ObserverGuard {
    ObserverGuard(host::LineObserver observer, void *context) { host::SetLineObserver(observer, context); }
    ~ObserverGuard() { host::SetLineObserver(nullptr, nullptr); }
};

TEST_F(DumpStepTest, FrameArrivingBeforeTheInputsAreSavedIsSkipped)
{
    DumpsOn();
    FramePair pairs[2] = {TexturedFovFrames(11), TexturedFovFrames(12)};
    for (FramePair &pair : pairs) {
        pair.param.flowMode = 1;
    }
    MvHandle handle = StartOrFail(pairs[0].param);
    LateArrival arrival;
    arrival.runningThread = std::this_thread::get_id();
    arrival.handle = handle;
    arrival.param = &pairs[1].param;
    FlowBuffer buffer(FOV_FLOW_FLOATS);
    {
        ObserverGuard guard(&SendLateFrame, &arrival);
        EXPECT_EQ(ProcessMotionVector(handle, &pairs[0].param, &buffer.out), 0);
    }
    StopMotionVector(&handle);

    ASSERT_TRUE(arrival.sent);
    EXPECT_EQ(arrival.result, 0);
    EXPECT_EQ(CountOf(LinesOf(arrival.thread), "NPU is busy, skip current frame"), 1u);
    EXPECT_TRUE(HoldsFlow(buffer, networkFlow));
    // The late frame counted an input dump without tensors and a flow dump without a buffer.
    const long long timestamp = InputTimestamp(LinesOf(arrival.runningThread), 1, 0);
    EXPECT_EQ(Files(), (std::vector<std::string> {FlowName(1, timestamp), InputName(1, 0, timestamp),
                                                  InputName(1, 1, timestamp)}));
    EXPECT_TRUE(HoldsBytes(Read(InputName(1, 0, timestamp)), pairs[0].first.data(), FOV_FRAME_BYTES));
    EXPECT_TRUE(HoldsBytes(Read(InputName(1, 1, timestamp)), pairs[0].second.data(), FOV_FRAME_BYTES));
}

// While a frame's inputs are being saved, another thread keeps handing the
// instance frames of its own. The instance stays busy until the inputs are
// saved, so those frames are skipped instead of refilling the inputs under
// the dump: every input file holds one whole frame (and ThreadSanitizer sees
// any overlap). The other thread passes no flow buffer, so its skipped frames
// write no files.
TEST_F(BusyDumpTest, NoFrameRefillsTheInputsWhileTheyAreSaved)
{
    DumpsOn();
    FramePair pairs[2] = {TexturedFovFrames(11), TexturedFovFrames(12)};
    for (FramePair &pair : pairs) {
        pair.param.flowMode = 1;
    }
    MvHandle handle = StartOrFail(pairs[0].param);

    FlowBuffer heldBuffer(FOV_FLOW_FLOATS);
    std::atomic<bool> heldReturned {false};
    std::thread held([&] {
        EXPECT_EQ(ProcessMotionVector(handle, &pairs[0].param, &heldBuffer.out), 0);
        heldReturned.store(true);
    });
    // Once the pipe is open for writing, the held frame is inside its run.
    const int fd = open(pipePath.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    std::atomic<bool> otherReturned {false};
    std::thread other([&] {
        MVFovParamOut noFlow {};
        while (!heldReturned.load()) {
            EXPECT_EQ(ProcessMotionVector(handle, &pairs[1].param, &noFlow), 0);
            std::this_thread::yield();
        }
        otherReturned.store(true);
    });
    const bool fed = WriteAll(fd, networkFlow.data(), FOV_FLOW_BYTES);
    close(fd);
    held.join();
    // A frame of the other thread that got the instance after the held one
    // waits in its run for a flow of its own (the held run has closed the
    // pipe). It is the other thread's last frame: held has returned.
    bool fedOther = false;
    while (!otherReturned.load() && !fedOther) {
        // Opening without blocking finds out whether a run is reading; the
        // flow itself is then written blocking, in full.
        const int next = open(pipePath.c_str(), O_WRONLY | O_NONBLOCK);
        if (next >= 0) {
            (void)fcntl(next, F_SETFL, fcntl(next, F_GETFL) & ~O_NONBLOCK);
            EXPECT_TRUE(WriteAll(next, networkFlow.data(), FOV_FLOW_BYTES));
            close(next);
            fedOther = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    other.join();
    StopMotionVector(&handle);
    EXPECT_TRUE(fed);
    EXPECT_TRUE(HoldsFlow(heldBuffer, networkFlow));

    int inputFiles = 0;
    for (const std::string &name : Files()) {
        if (name.rfind("yuv", 0) != 0) {
            continue;
        }
        inputFiles++;
        // yuv<count>_<index>_...: index 0 holds a pair's first frame, 1 its second.
        const size_t index = name.find('_') + 1;
        ASSERT_LT(index, name.size());
        const bool firstFrame = name[index] == '0';
        const std::vector<uint8_t> bytes = Read(name);
        bool whole = false;
        for (const FramePair &pair : pairs) {
            const std::vector<uint8_t> &frame = firstFrame ? pair.first : pair.second;
            whole = whole || HoldsBytes(bytes, frame.data(), FOV_FRAME_BYTES);
        }
        EXPECT_TRUE(whole) << name << " is not one whole frame of either thread";
    }
    // The held frame's two inputs, and those of any frame of the other thread that ran after it.
    EXPECT_GE(inputFiles, 2);
}

} // namespace
} // namespace mv_test
