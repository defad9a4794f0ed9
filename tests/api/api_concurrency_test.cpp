// Instances and frames on several threads at once.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <thread>

#include "api_fixture.h"

namespace mv_test {
namespace {

namespace host = OHOS::HiviewDFX::host;

// Picks one thread's records out of the shared capture, keeping their order. A thread id can be
// reused once its thread has ended, so the result is unambiguous only for threads that were alive
// together or when read before a new thread starts.
std::vector<host::LogRecord> RecordsOf(std::thread::id thread)
{
    std::vector<host::LogRecord> records;
    for (const host::LogRecord &record : host::Captured()) {
        if (record.thread == thread) {
            records.push_back(record);
        }
    }
    return records;
}

// Drops the thread from the records, leaving the level and text that LinesAre and CountOf work on.
std::vector<Line> LinesOf(std::thread::id thread)
{
    std::vector<Line> lines;
    for (const host::LogRecord &record : RecordsOf(thread)) {
        lines.push_back(Line {record.level, record.text});
    }
    return lines;
}

// True when the buffer holds a complete QBHD result of the "zero" model: the right dimensions, 0
// in each flow value and an intact guard. Checking the dimensions and guard first avoids the long
// scan for a buffer that is already wrong.
bool HoldsZeroFlow(const FlowBuffer &buffer)
{
    if (buffer.out.flowImg.flowWidth != QBHD_W || buffer.out.flowImg.flowHeight != QBHD_H ||
        buffer.out.flowImg.flowChannel != 2 || !buffer.GuardIntact()) {
        return false;
    }
    for (size_t k = 0; k < QBHD_FLOW_FLOATS; k++) {
        if (buffer.storage[k] != 0.0f) {
            return false;
        }
    }
    return true;
}

TEST_F(ApiTest, QbhdInstancesOnSeveralThreadsDoNotDisturbEachOther)
{
    WriteQbhdModel();
    constexpr int THREADS = 4;
    constexpr int FRAMES = 3;
    // The threads build their frames first and then wait for one another, so the starts and frames
    // overlap as much as possible. Being alive together also gives them distinct ids.
    StartLine startLine(THREADS);
    std::vector<std::thread::id> ids(THREADS);
    // Each thread writes just its own element of these vectors, which are sized beforehand, so no
    // lock is needed. The -100 remains if a thread never stored a start result.
    std::vector<int> startResults(THREADS, -100);
    std::vector<int> failures(THREADS, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; t++) {
        // The index is captured by value because the loop changes it while earlier threads are
        // still running; the rest is shared by reference.
        threads.emplace_back([&, t] {
            ids[t] = std::this_thread::get_id();
            FramePair frames = QbhdFrames(static_cast<uint32_t>(10 + t));
            startLine.ArriveAndWait();
            MvHandle handle = nullptr;
            startResults[t] = StartMotionVector(&handle, &frames.param);
            for (int frame = 0; frame < FRAMES; frame++) {
                FlowBuffer buffer(QBHD_FLOW_FLOATS);
                if (ProcessMotionVector(handle, &frames.param, &buffer.out) != 0 || !HoldsReplayedFlow(buffer)) {
                    failures[t]++;
                }
            }
            StopMotionVector(&handle);
            // Stopping must also set the caller's handle to null.
            if (handle != nullptr) {
                failures[t]++;
            }
        });
    }
    // Joining comes before the checks, since it makes the threads' writes visible here.
    for (std::thread &thread : threads) {
        thread.join();
    }
    for (int t = 0; t < THREADS; t++) {
        EXPECT_EQ(startResults[t], 0) << "thread " << t;
        EXPECT_EQ(failures[t], 0) << "thread " << t;
        const std::vector<Line> lines = LinesOf(ids[t]);
        EXPECT_EQ(CountOf(lines, "postprocess QBHD finish"), static_cast<size_t>(FRAMES)) << "thread " << t;
        EXPECT_EQ(CountOf(lines, "NPU is busy, skip current frame"), 0u) << "thread " << t;
        // The tensors are made on an instance's first frame and reused for the other two, hence
        // one line for three frames. No busy line may appear, because instances do not block one
        // another.
        EXPECT_EQ(CountOf(lines, "Create tensor succ."), 1u) << "thread " << t;
    }
    // Four threads with three frames each must give 12 model runs.
    EXPECT_EQ(CallsOf(Op::RunModel).size(), static_cast<size_t>(THREADS * FRAMES));
}

TEST_F(ApiTest, FovInstancesComeAndGoWhileQbhdFramesRun)
{
    WriteQbhdModel();
    root.WriteModel(FOV_MODEL_DEVICE_PATH, FovInputs(), FovOutputs(), "zero");
    constexpr int ROUNDS = 5;
    StartLine startLine(2);
    int fovFailures = 0;
    int qbhdFailures = 0;
    std::thread fovThread([&] {
        FramePair fov = FovFrames(1);
        startLine.ArriveAndWait();
        for (int round = 0; round < ROUNDS; round++) {
            MvHandle handle = nullptr;
            fovFailures += StartMotionVector(&handle, &fov.param) != 0;
            StopMotionVector(&handle);
        }
    });
    std::thread qbhdThread([&] {
        FramePair qbhd = QbhdFrames(2);
        MvHandle handle = nullptr;
        // This instance starts before the start line, so what overlaps with the FOV starts and
        // stops is its frames and not its own loading.
        qbhdFailures += StartMotionVector(&handle, &qbhd.param) != 0;
        startLine.ArriveAndWait();
        for (int round = 0; round < ROUNDS; round++) {
            FlowBuffer buffer(QBHD_FLOW_FLOATS);
            // The whole condition is evaluated before the addition, so a frame adds at most 1. A
            // failed call is not examined for its flow.
            qbhdFailures += ProcessMotionVector(handle, &qbhd.param, &buffer.out) != 0 || !HoldsReplayedFlow(buffer);
        }
        StopMotionVector(&handle);
    });
    fovThread.join();
    qbhdThread.join();
    EXPECT_EQ(fovFailures, 0);
    EXPECT_EQ(qbhdFailures, 0);
}

// A replay model whose flow file is a named pipe: the run of a frame waits in
// the runtime until the test writes the flow, so the test knows for certain
// that the frame is in progress.
class HeldRunTest : public ApiTest {
protected:
    // The model is written first because the pipe goes into its directory, under the file name the
    // replay model reads its flow from.
    void SetUp() override
    {
        ApiTest::SetUp();
        root.WriteModel(QBHD_MODEL_DEVICE_PATH, QbhdInputs(), QbhdOutputs(), "replay flow.fifo");
        pipePath = (std::filesystem::path(root.HostPath(QBHD_MODEL_DEVICE_PATH)).parent_path() / "flow.fifo")
                       .string();
        ASSERT_EQ(mkfifo(pipePath.c_str(), 0600), 0);
    }

    // Waits until the runtime opened the pipe for a run, then feeds it the flow.
    // Returns false when the pipe was opened by FreePipe instead.
    bool FeedRun(const std::atomic<bool> &frameReturned)
    {
        const int fd = open(pipePath.c_str(), O_WRONLY);
        if (fd < 0) {
            return false;
        }
        // A reader on the pipe may be a run or FreePipe. The flag is stored before FreePipe is
        // called, so finding it set here means the frame is over and there is no run to feed.
        if (frameReturned.load()) {
            close(fd);
            return false;
        }
        const bool fed = WriteAll(fd, flow.data(), QBHD_FLOW_BYTES);
        close(fd);
        return fed;
    }

    // Releases a FeedRun still waiting for a run that never came.
    void FreePipe()
    {
        // Opening a pipe for reading with O_NONBLOCK returns at once, even without a writer, and
        // lets a writer blocked in open go on. When nobody is waiting it does nothing.
        const int fd = open(pipePath.c_str(), O_RDONLY | O_NONBLOCK);
        if (fd >= 0) {
            close(fd);
        }
    }

    std::string pipePath;
};

TEST_F(HeldRunTest, FrameArrivingWhileAnotherRunsIsSkipped)
{
    FramePair frames = QbhdFrames(4);
    MvHandle handle = StartOrFail(frames.param);

    FlowBuffer heldBuffer(QBHD_FLOW_FLOATS);
    std::atomic<bool> heldReturned {false};
    int heldResult = -100;
    std::thread::id heldId;
    std::thread held([&] {
        heldId = std::this_thread::get_id();
        heldResult = ProcessMotionVector(handle, &frames.param, &heldBuffer.out);
        // The flag has to be set before the pipe is freed: the main thread may be blocked opening
        // it and checks the flag as soon as it wakes.
        heldReturned.store(true);
        FreePipe();
    });

    // Open the pipe: once that returns, the held frame is inside its run.
    const int fd = open(pipePath.c_str(), O_WRONLY);
    // The thread is joined before FAIL leaves the test, because destroying a std::thread that is
    // still joinable ends the program.
    if (fd < 0 || heldReturned.load()) {
        if (fd >= 0) {
            close(fd);
        }
        held.join();
        StopMotionVector(&handle);
        FAIL() << "the frame returned without waiting in its run";
    }

    FramePair other = QbhdFrames(5);
    FlowBuffer skippedBuffer(QBHD_FLOW_FLOATS);
    // The held frame cannot finish yet, as its flow has not been written, so this call is certain
    // to find the instance busy.
    EXPECT_EQ(ProcessMotionVector(handle, &other.param, &skippedBuffer.out), 0);
    EXPECT_TRUE(skippedBuffer.Untouched());
    // The held frame has logged lines as well, so the log is filtered down to this thread.
    EXPECT_TRUE(LinesAre(LinesOf(std::this_thread::get_id()),
                         FrameLines(other.param.format, {{Level::Info, "NPU is busy, skip current frame"},
                                                         {Level::Info, "current frame is not run"}})));

    // Now the held run gets its flow. Its result, id and buffer are read after the join below, not
    // before.
    const bool heldFed = WriteAll(fd, flow.data(), QBHD_FLOW_BYTES);
    close(fd);
    held.join();
    EXPECT_TRUE(heldFed);
    EXPECT_EQ(heldResult, 0);
    EXPECT_TRUE(HoldsReplayedFlow(heldBuffer));
    // These lines are read before the feeder starts, since a new thread could be given the same
    // id.
    EXPECT_TRUE(LinesAre(LinesOf(heldId), FrameLines(frames.param.format, QbhdFrameSteps(true))));

    // The instance is ready again for the next frame.
    std::atomic<bool> nextReturned {false};
    bool fed = false;
    // A run blocks until someone writes to the pipe, and this thread will be inside
    // ProcessMotionVector, so a second thread has to do the feeding.
    std::thread feeder([&] { fed = FeedRun(nextReturned); });
    FlowBuffer nextBuffer(QBHD_FLOW_FLOATS);
    EXPECT_EQ(ProcessMotionVector(handle, &frames.param, &nextBuffer.out), 0);
    // If the frame was skipped, the feeder is still waiting in open. Setting the flag and then
    // freeing the pipe wakes it and makes it report false instead of hanging the join.
    nextReturned.store(true);
    FreePipe();
    feeder.join();
    EXPECT_TRUE(fed);
    EXPECT_TRUE(HoldsReplayedFlow(nextBuffer));
    StopMotionVector(&handle);
}

// The lines a frame logs while it holds the instance busy.
bool IsInsideFrame(const std::string &text)
{
    static const char *const prefixes[] = {"inputTensor: ", "Create tensor succ.", "MotionVectorAlgo:PreProcess",
                                           "outputtensor: ", "runAippModel", "MotionVectorAlgoQBHD",
                                           "postprocess QBHD finish"};
    for (const char *prefix : prefixes) {
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test; the rest of a line may vary.
        if (text.rfind(prefix, 0) == 0) {
            return true;
        }
    }
    return false;
}

TEST_F(ApiTest, FramesHammeringOneInstanceRunOneAtATime)
{
    root.WriteModel(QBHD_MODEL_DEVICE_PATH, QbhdInputs(), QbhdOutputs(), "zero");
    FramePair frames = QbhdFrames(6);
    MvHandle handle = StartOrFail(frames.param);

    constexpr int THREADS = 4;
    constexpr int FRAMES = 8;
    StartLine startLine(THREADS);
    // These counters are shared by the threads, unlike the per-thread elements used in the tests
    // above, and so must be atomic.
    std::atomic<int> processed {0};
    std::atomic<int> skipped {0};
    std::atomic<int> wrong {0};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; t++) {
        threads.emplace_back([&] {
            startLine.ArriveAndWait();
            for (int frame = 0; frame < FRAMES; frame++) {
                FlowBuffer buffer(QBHD_FLOW_FLOATS);
                // Processed and skipped frames both return 0, so the buffer decides: untouched
                // means skipped, a zero flow means processed, and anything else, such as a partly
                // written flow, is wrong.
                if (ProcessMotionVector(handle, &frames.param, &buffer.out) != 0) {
                    wrong++;
                } else if (buffer.Untouched()) {
                    skipped++;
                } else if (HoldsZeroFlow(buffer)) {
                    processed++;
                } else {
                    wrong++;
                }
            }
        });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrong.load(), 0);
    // The 4 * 8 = 32 frames split between the two outcomes in a way that depends on scheduling, so
    // only the sum and a minimum of one processed frame can be required.
    EXPECT_EQ(processed + skipped, THREADS * FRAMES);
    EXPECT_GE(processed.load(), 1);

    // A frame's inner lines are never interleaved with another frame's.
    const std::vector<host::LogRecord> records = host::Captured();
    // A default thread id stands for no thread and means here that no frame is open.
    std::thread::id owner;
    size_t finished = 0;
    size_t skips = 0;
    for (const host::LogRecord &record : records) {
        // Skips are counted before the filter because their lines may legitimately fall between
        // the lines of the running frame.
        skips += record.text == "NPU is busy, skip current frame";
        if (!IsInsideFrame(record.text)) {
            continue;
        }
        // The first inner line after a finished frame opens the next one and makes its thread the
        // owner; further inner lines must come from that thread.
        if (owner == std::thread::id()) {
            owner = record.thread;
        }
        ASSERT_EQ(record.thread, owner) << "\"" << record.text << "\" inside another thread's frame";
        // This line closes the frame. If the instance became ready before logging it, another
        // thread's inner lines could come first and fail the check above.
        if (record.text.rfind("MotionVectorAlgoQBHD:PostProcess", 0) == 0) {
            owner = std::thread::id();
            finished++;
        }
    }
    // The log, the threads' own counts and the runtime's journal must agree, so a frame that ran
    // without being reported, or was reported without running, is caught.
    EXPECT_EQ(finished, static_cast<size_t>(processed.load()));
    EXPECT_EQ(skips, static_cast<size_t>(skipped.load()));
    EXPECT_EQ(CallsOf(Op::RunModel).size(), static_cast<size_t>(processed.load()));
    StopMotionVector(&handle);
}

} // namespace
} // namespace mv_test
