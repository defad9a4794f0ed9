// Shared fixtures of the library's tests: a host root of their own for model
// files, host model files, captured log lines with timing values matched as
// numbers, and frame pairs with their records.
#ifndef MV_TEST_SUPPORT_H
#define MV_TEST_SUPPORT_H

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hilog/log_capture.h"
#include "motion_vector.h"
#include "npu/ai_model_manager.h"
#include "npu/npu_host.h"

namespace mv_test {

using Level = OHOS::HiviewDFX::host::Level;

// Device paths of the two models, as the library names them.
extern const char *const FOV_MODEL_DEVICE_PATH;
extern const char *const QBHD_MODEL_DEVICE_PATH;

constexpr int QBHD_W = 1472;
constexpr int QBHD_H = 1120;
constexpr size_t QBHD_PIXELS = static_cast<size_t>(QBHD_W) * QBHD_H;
constexpr size_t QBHD_FLOW_FLOATS = 2 * QBHD_PIXELS;
constexpr size_t QBHD_FLOW_BYTES = QBHD_FLOW_FLOATS * sizeof(float);
constexpr int FOV_W = 768;
constexpr int FOV_H = 576;
constexpr size_t FOV_FRAME_BYTES = static_cast<size_t>(FOV_W) * FOV_H * 3;
constexpr size_t FOV_PLANE_FLOATS = static_cast<size_t>(FOV_W) * FOV_H;
constexpr size_t FOV_FLOW_FLOATS = 2 * FOV_PLANE_FLOATS;
constexpr size_t FOV_FLOW_BYTES = FOV_FLOW_FLOATS * sizeof(float);

// A directory of the current test under the build tree's scratch space, made
// empty, and set as the runtime stand-in's host root (restored on destruction,
// when the directory also goes unless the test failed).
class HostRoot {
public:
    HostRoot();
    ~HostRoot();
    HostRoot(const HostRoot &) = delete;
    HostRoot &operator=(const HostRoot &) = delete;

    const std::string &Path() const { return root_; }
    // Host file of a device path ("/vendor/x" -> ROOT/vendor/x).
    std::string HostPath(const std::string &devicePath) const;

    // How a model file declares its inputs: taking either kind, float tensors
    // only, or image buffers only (RGB for 3 channels, gray for 1).
    enum class Inputs { Untyped, Float, Image };
    // Writes a host model file at a device path: its inputs, its outputs and
    // the engine line's text after "engine " (e.g. "zero", "replay flow.raw").
    void WriteModel(const std::string &devicePath, const std::vector<ORNU_TensorShape> &inputs,
                    const std::vector<ORNU_TensorShape> &outputs, const std::string &engine,
                    Inputs declared = Inputs::Untyped) const;
    // The QBHD model, by default with its real shapes (two 1x1x1120x1472
    // inputs, one 1x2x1120x1472 output), replaying `flow` from a file written
    // beside the model file. Its inputs take float tensors only, and those of
    // the FOV model image buffers only, as the library's real models.
    void WriteQbhdReplayModel(const std::vector<float> &flow) const;
    void WriteQbhdReplayModel(const std::vector<float> &flow, const std::vector<ORNU_TensorShape> &inputs,
                              const std::vector<ORNU_TensorShape> &outputs) const;
    // The FOV model, by default with its real shapes (two 1x3x576x768 inputs,
    // one 1x2x576x768 output), replaying `flow` from a file beside the model file.
    void WriteFovReplayModel(const std::vector<float> &flow) const;
    void WriteFovReplayModel(const std::vector<float> &flow, const std::vector<ORNU_TensorShape> &inputs,
                             const std::vector<ORNU_TensorShape> &outputs) const;
    // Writes raw bytes to a file below the root.
    void WriteFile(const std::string &relativePath, const void *data, size_t bytes) const;

private:
    std::string root_;
    std::string previousRoot_;
};

// Names of the entries of a directory, sorted; none when it is missing.
std::vector<std::string> EntryNames(const std::string &directory);
// The whole content of a file; empty when it cannot be read.
std::vector<uint8_t> FileBytes(const std::string &path);

// Writes all `bytes` to `fd`, short writes continued: whether every byte went.
bool WriteAll(int fd, const void *data, size_t bytes);

// Lets a number of threads start their work at the same moment.
class StartLine {
public:
    explicit StartLine(int parties) : waiting_(parties) {}
    void ArriveAndWait();

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    int waiting_;
};

// The shapes of the real models.
ORNU_TensorShape Shape(int n, int c, int h, int w);
std::vector<ORNU_TensorShape> QbhdInputs();
std::vector<ORNU_TensorShape> QbhdOutputs();
std::vector<ORNU_TensorShape> FovInputs();
std::vector<ORNU_TensorShape> FovOutputs();

// A flow of QBHD size whose every float differs from its neighbours.
std::vector<float> PatternFlow(uint32_t seed);

// The journalled calls of one operation, and the operations of some calls.
std::vector<npu_host::Call> CallsOf(npu_host::Op op);
std::vector<npu_host::Op> Ops(const std::vector<npu_host::Call> &calls);

// A captured line of the library's tag.
struct Line {
    Level level;
    std::string text;
};

// Captures log lines for its lifetime; the lines of other tags are dropped.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    std::vector<Line> Lines() const;
    void Clear();
};

// Every runtime handle released and no misuse of the runtime counted since
// the last npu_host::Reset; each failed check names what was left or misused.
void ExpectRuntimeLeftClean();

// Base of the fixtures that drive the runtime stand-in: a host root of the
// test's own, a clean and recording runtime journal and captured log lines;
// at the end, a check that every runtime handle was released and none
// misused (ExpectRuntimeLeftClean).
class HostRuntimeTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    HostRoot root;
    LogCapture log;
};

// An expected line: its level and text, where each "%lld" stands for a
// (possibly negative) decimal number that is captured.
struct Expected {
    Level level;
    std::string pattern;
};
// Whether `text` matches `pattern`; the numbers in place of "%lld" go to `numbers`.
bool MatchLine(const std::string &pattern, const std::string &text, std::vector<long long> *numbers = nullptr);
// Compares a whole capture with the expected lines, in order; on a mismatch
// the message names the first differing line and lists both sequences.
::testing::AssertionResult LinesAre(const std::vector<Line> &lines, const std::vector<Expected> &expected);
// The numbers of the first line matching `pattern` (empty when none matches).
std::vector<long long> NumbersOf(const std::vector<Line> &lines, const std::string &pattern);
// How many lines match `pattern`.
size_t CountOf(const std::vector<Line> &lines, const std::string &pattern);

// Two frames and a record pointing at them.
struct FramePair {
    std::vector<uint8_t> first;
    std::vector<uint8_t> second;
    MVFovParamIn param;
};
FramePair QbhdFrames(uint32_t seed);
FramePair FovFrames(uint32_t seed);

// The record as the host's bytes: pointers at 12 and 40, format at 72,
// AlgoStat at 76, flowMode at 80, packed, 84 bytes. The record starts at an
// odd address, so that its pointers lie off their natural alignment.
struct RawRecord {
    alignas(8) uint8_t bytes[96] = {};
    void Int(size_t offset, int32_t value);
    void Pointer(size_t offset, const void *pointer);
    const MVFovParamIn *Record() const { return reinterpret_cast<const MVFovParamIn *>(bytes + 1); }
};
// A QBHD record over `frames` with format 4242 and flowMode 9; the bytes after
// the record are 0xEE.
RawRecord QbhdRawRecord(const FramePair &frames, int32_t algoStat);

// A flow buffer with guard floats after the flow, all set to a sentinel.
struct FlowBuffer {
    explicit FlowBuffer(size_t floats);
    std::vector<float> storage;
    size_t floats;
    MVFovParamOut out;
    static constexpr float SENTINEL = -12345.5f;
    static constexpr size_t GUARD = 64;
    bool Untouched() const;   // flow, guard and the geometry fields as set up
    bool GuardIntact() const;
};

// What a frame that returned 0 must leave: when it wrote the geometry, a
// finite flow over flowChannel x flowHeight x flowWidth floats that fits the
// buffer. A buffer whose geometry fields are as set up passes.
::testing::AssertionResult FiniteWhereWritten(const FlowBuffer &buffer);

} // namespace mv_test

#endif
