// The dump step when things go wrong: failed and skipped frames are dumped
// all the same, a missing parent directory costs the files, a missing tensor
// buffer costs its file, and a QBHD instance dumps prefixes of its tensors.
#include <filesystem>

#include "dump_fixture.h"
#include "algo/mv_dump_writer.h"

namespace mv_test {
namespace {

TEST_F(DumpStepTest, FailedFrameIsDumpedWithWhatItLeft)
{
    DumpsOn();
    FramePair frames = TexturedFovFrames(1);
    MvHandle handle = StartOrFail(frames.param);
    // Injected after the start, so the fault meets the frame's own run. The caller sees -1, not
    // the -7 given here.
    npu_host::InjectFault(Op::RunModel, -7);
    FlowBuffer buffer(FOV_FLOW_FLOATS);
    EXPECT_EQ(ProcessMotionVector(handle, &frames.param, &buffer.out), -1);
    EXPECT_TRUE(buffer.Untouched());
    // The dump step picks the timestamp itself, so the test reads it back from the logged flow
    // path before it can name the files.
    const long long timestamp = FlowTimestamp(log.Lines(), 0);
    EXPECT_EQ(Files(), (std::vector<std::string> {FlowName(0, timestamp), InputName(0, 0, timestamp),
                                                  InputName(0, 1, timestamp)}));
    // The inputs were filled before the run failed; the flow is the host's buffer as it stayed.
    EXPECT_TRUE(HoldsBytes(Read(InputName(0, 0, timestamp)), frames.first.data(), FOV_FRAME_BYTES));
    EXPECT_TRUE(HoldsBytes(Read(InputName(0, 1, timestamp)), frames.second.data(), FOV_FRAME_BYTES));
    // The failed run left the buffer untouched, so the file must equal the buffer's initial fill.
    EXPECT_TRUE(HoldsBytes(Read(FlowName(0, timestamp)), buffer.storage.data(), FOV_FLOW_BYTES));
    StopMotionVector(&handle);
}

TEST_F(DumpStepTest, MissingParentCostsBothWritersTheirFilesAndCounts)
{
    DumpsOn();
    std::filesystem::remove_all(Parent());
    FramePair frames = TexturedFovFrames(2);
    frames.param.flowMode = 1;
    MvHandle handle = StartOrFail(frames.param);
    FlowBuffer buffer(FOV_FLOW_FLOATS);
    // A dump that cannot be written does not change the frame's result: it returns 0 and delivers
    // its flow.
    EXPECT_EQ(ProcessMotionVector(handle, &frames.param, &buffer.out), 0);
    EXPECT_TRUE(HoldsFlow(buffer, networkFlow));
    const Expected failed {Level::Error, "create dir " + Dir() + " failed."};
    // The first pair of lines is from the input writer, the second from the flow writer, which
    // tries again on its own.
    EXPECT_TRUE(LinesAre(log.Lines(), DumpedFrameLines(frames.param.format, FovFrameSteps(true),
                                                       {CreatingLine(), failed, CreatingLine(), failed})));
    EXPECT_FALSE(std::filesystem::exists(Dir()));
    EXPECT_TRUE(std::filesystem::exists(MV_TEST_DUMP_ROOT));

    // Neither counter moved: with the parent back, the next frame is number 0.
    std::filesystem::create_directories(Parent());
    // The lines of the failed dump would otherwise stay in the log read below.
    log.Clear();
    EXPECT_EQ(ProcessMotionVector(handle, &frames.param, &buffer.out), 0);
    const long long timestamp = FlowTimestamp(log.Lines(), 0);
    EXPECT_EQ(Files(), (std::vector<std::string> {FlowName(0, timestamp), InputName(0, 0, timestamp),
                                                  InputName(0, 1, timestamp)}));
    StopMotionVector(&handle);
}

TEST_F(DumpStepTest, InputWithoutBufferIsSkippedAndTheCounterStillAdvancesOnce)
{
    DumpsOn();
    FramePair frames = TexturedFovFrames(3);
    frames.param.flowMode = 1;
    MvHandle handle = StartOrFail(frames.param);
    // A frame asks for the two inputs' and the output's buffers, then the dump for the inputs'.
    npu_host::InjectFault(Op::TensorBufferGetRawBuffer, -1, 1, 3);
    FlowBuffer buffer(FOV_FLOW_FLOATS);
    EXPECT_EQ(ProcessMotionVector(handle, &frames.param, &buffer.out), 0);
    const std::vector<Line> lines = log.Lines();
    const long long timestamp = FlowTimestamp(lines, 0);
    EXPECT_TRUE(LinesAre(lines, DumpedFrameLines(frames.param.format, FovFrameSteps(true),
                                                 {CreatingLine(),
                                                  {Level::Error, "get tensor buffer failed\n"},
                                                  SavePathLine(InputName(0, 1, timestamp)), ExistingLine(),
                                                  SaveFlowPathLine(FlowName(0, timestamp))})));
    EXPECT_EQ(Files(), (std::vector<std::string> {FlowName(0, timestamp), InputName(0, 1, timestamp)}));
    EXPECT_TRUE(HoldsBytes(Read(InputName(0, 1, timestamp)), frames.second.data(), FOV_FRAME_BYTES));
    // Calls 0 and 1 fetch the inputs and call 2 the output; calls 3 and 4 are the dump's. The
    // fault lets three calls pass and hits one, so it lands on call 3 and the frame itself runs
    // undisturbed.
    const std::vector<npu_host::Call> rawCalls = CallsOf(Op::TensorBufferGetRawBuffer);
    ASSERT_EQ(rawCalls.size(), 5u);
    EXPECT_TRUE(rawCalls[3].faulted);
    // Equal arguments show that the failed request was for the same tensor as call 0, the first
    // input.
    EXPECT_EQ(rawCalls[3].args, rawCalls[0].args);

    log.Clear();
    EXPECT_EQ(ProcessMotionVector(handle, &frames.param, &buffer.out), 0);
    // The earlier frame saved one input instead of two, yet both numbers moved on by exactly one,
    // so this frame's files all carry 1.
    const long long next = FlowTimestamp(log.Lines(), 1);
    EXPECT_EQ(CountOf(log.Lines(), SavePathLine(InputName(1, 0, next)).pattern), 1u);
    EXPECT_EQ(CountOf(log.Lines(), SavePathLine(InputName(1, 1, next)).pattern), 1u);
    StopMotionVector(&handle);
}

TEST_F(DumpStepTest, NullFlowBufferDumpsTheInputsOnly)
{
    DumpsOn();
    FramePair frames = TexturedFovFrames(4);
    frames.param.flowMode = 1;
    MvHandle handle = StartOrFail(frames.param);
    // Zero-initialised, so flowPtr is null. The frame still succeeds with nowhere to put its flow.
    MVFovParamOut out {};
    EXPECT_EQ(ProcessMotionVector(handle, &frames.param, &out), 0);
    const std::vector<Line> lines = log.Lines();
    // No flow file is saved here, so the timestamp comes from the first input's line instead.
    const long long timestamp = InputTimestamp(lines, 0, 0);
    EXPECT_EQ(Files(), (std::vector<std::string> {InputName(0, 0, timestamp), InputName(0, 1, timestamp)}));
    EXPECT_EQ(CountOf(lines, "flow buffer is null, " + Dir() + "/" + FlowName(0, timestamp) + " not saved"), 1u);
    StopMotionVector(&handle);
}

TEST_F(DumpStepTest, QbhdInstanceDumpsThePrefixesOfItsTensorsAndFlow)
{
    DumpsOn();
    // Must come before the start, which loads the model.
    WriteQbhdModel();
    FramePair frames = QbhdFrames(5);
    MvHandle handle = StartOrFail(frames.param);
    FlowBuffer buffer(QBHD_FLOW_FLOATS);
    EXPECT_EQ(ProcessMotionVector(handle, &frames.param, &buffer.out), 0);
    EXPECT_TRUE(HoldsReplayedFlow(buffer));
    const long long timestamp = FlowTimestamp(log.Lines(), 0);
    EXPECT_EQ(Files(), (std::vector<std::string> {FlowName(0, timestamp), InputName(0, 0, timestamp),
                                                  InputName(0, 1, timestamp)}));
    // 331,776 floats of each tensor: the frame's first bytes as floats.
    constexpr size_t prefixFloats = FOV_FRAME_BYTES / sizeof(float);
    const std::vector<uint8_t> *images[] = {&frames.first, &frames.second};
    for (int index = 0; index < 2; index++) {
        // The tensor holds each image byte as a float of the same value, without scaling: byte 200
        // becomes 200.0f. 331,776 such floats fill 1,327,104 bytes, one whole dump file, so the
        // file covers just the first 331,776 bytes of the image.
        std::vector<float> expected(prefixFloats);
        for (size_t k = 0; k < prefixFloats; k++) {
            expected[k] = static_cast<float>((*images[index])[k]);
        }
        EXPECT_TRUE(HoldsBytes(Read(InputName(0, index, timestamp)), expected.data(), FOV_FRAME_BYTES))
            << "input " << index;
    }
    // The flow file is cut to the FOV size as well: it holds the first FOV_FLOW_BYTES of the
    // replayed flow.
    EXPECT_TRUE(HoldsBytes(Read(FlowName(0, timestamp)), flow.data(), FOV_FLOW_BYTES));
    StopMotionVector(&handle);
}

TEST_F(DumpStepTest, InstanceThatNeverBecameReadyDumpsTheFlowBuffer)
{
    DumpsOn();
    FramePair frames = TexturedFovFrames(6);
    // Without the model file the start returns -1, but the handle can still be passed to
    // ProcessMotionVector and StopMotionVector.
    std::filesystem::remove(root.HostPath(FOV_MODEL_DEVICE_PATH));
    MvHandle unloaded = nullptr;
    ASSERT_EQ(StartMotionVector(&unloaded, &frames.param), -1);
    log.Clear();
    FlowBuffer buffer(FOV_FLOW_FLOATS);
    EXPECT_EQ(ProcessMotionVector(unloaded, &frames.param, &buffer.out), 0);
    EXPECT_TRUE(buffer.Untouched());
    // No frame ever ran, so there are no input tensors: no input file, one input dump counted.
    long long timestamp = FlowTimestamp(log.Lines(), 0);
    // An instance that is not ready reports the same busy line as one with a frame in progress.
    // The input writer makes the directory before it finds no tensors, so the flow writer logs it
    // as existing.
    EXPECT_TRUE(LinesAre(log.Lines(), DumpedFrameLines(frames.param.format,
                                                       {{Level::Info, "NPU is busy, skip current frame"},
                                                        {Level::Info, "current frame is not run"}},
                                                       {CreatingLine(), ExistingLine(),
                                                        SaveFlowPathLine(FlowName(0, timestamp))})));
    EXPECT_EQ(Files(), std::vector<std::string> {FlowName(0, timestamp)});
    EXPECT_TRUE(HoldsBytes(Read(FlowName(0, timestamp)), buffer.storage.data(), FOV_FLOW_BYTES));

    // An instance whose creation failed has no model to read inputs from: only the flow is
    // written, and both numbers still advance together.
    FramePair unknown = TexturedFovFrames(6);
    // This value makes creation itself fail, an earlier stage than the missing model file above.
    unknown.param.AlgoStat = 2;
    MvHandle uncreated = nullptr;
    ASSERT_EQ(StartMotionVector(&uncreated, &unknown.param), -1);
    log.Clear();
    EXPECT_EQ(ProcessMotionVector(uncreated, &unknown.param, &buffer.out), 0);
    // The number is 1 although this is another instance's first frame: the counters are shared
    // between instances.
    timestamp = FlowTimestamp(log.Lines(), 1);
    EXPECT_TRUE(LinesAre(log.Lines(), DumpedFrameLines(unknown.param.format,
                                                       {{Level::Info, "NPU is busy, skip current frame"},
                                                        {Level::Info, "current frame is not run"}},
                                                       {ExistingLine(), ExistingLine(),
                                                        SaveFlowPathLine(FlowName(1, timestamp))})));
    // One input and one flow dump were counted for each of the two skipped frames, though no input
    // file was written.
    const MotionVector::MvDumpCounterValues counters = MotionVector::MvDumpCounters();
    EXPECT_EQ(counters.input, 2);
    EXPECT_EQ(counters.flow, 2);
    // Both handles are stopped even though their starts returned -1.
    StopMotionVector(&unloaded);
    StopMotionVector(&uncreated);
}

} // namespace
} // namespace mv_test
