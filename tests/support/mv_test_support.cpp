#include <gtest/gtest.h>

#include "mv_test_support.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>


namespace fs = std::filesystem;
namespace host = OHOS::HiviewDFX::host;

namespace mv_test {

const char *const FOV_MODEL_DEVICE_PATH = "/vendor/etc/camera/cnnmodel/motionvector/MotionVector_fov.om";
const char *const QBHD_MODEL_DEVICE_PATH = "/vendor/etc/camera/cnnmodel/motionvector/MotionVector_qbhd.om";

namespace {

// Lines() compares this whole text with each record's tag, so it must match the logged tag letter
// for letter.
const char *const LIBRARY_TAG = "MotionVecotr";

std::string CurrentTestDirectoryName()
{
    const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info != nullptr ? std::string(info->test_suite_name()) + "." + info->name() : "no_test";
    // Parameterised tests carry slashes in their names, which would nest directories.
    // "Sets/Flow.Runs/0" becomes the single name "Sets_Flow.Runs_0".
    for (char &c : name) {
        if (c == '/') {
            c = '_';
        }
    }
    return name;
}

std::string LevelText(Level level)
{
    return host::LevelName(level);
}

std::string Describe(const std::vector<Line> &lines, const std::vector<Expected> &expected)
{
    std::ostringstream text;
    text << "captured:\n";
    for (const Line &line : lines) {
        text << "  " << LevelText(line.level) << " \"" << line.text << "\"\n";
    }
    text << "expected:\n";
    for (const Expected &line : expected) {
        text << "  " << LevelText(line.level) << " \"" << line.pattern << "\"\n";
    }
    return text.str();
}

} // namespace

// The previous root is saved in the initialiser, before SetHostRoot replaces it. The directory is
// named after the running test, so a second HostRoot in the same test would wipe the first one's
// files.
HostRoot::HostRoot() : previousRoot_(npu_host::HostRoot())
{
    root_ = (fs::path(MV_TEST_SCRATCH) / "hostroot" / CurrentTestDirectoryName()).string();
    // Clears what an earlier failing run kept, so old files cannot satisfy this test.
    fs::remove_all(root_);
    fs::create_directories(root_);
    npu_host::SetHostRoot(root_);
}

HostRoot::~HostRoot()
{
    npu_host::SetHostRoot(previousRoot_);
    // Models, replayed flows and dumps run to megabytes per test: a passing
    // test leaves nothing behind, a failing one keeps its files to look at.
    if (!::testing::Test::HasFailure()) {
        // The overload taking an error code reports a failed removal without throwing; an
        // exception leaving a destructor would end the whole test program.
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
}

std::string HostRoot::HostPath(const std::string &devicePath) const
{
    // Plain concatenation, because the path operator / would drop root_ when its right side is
    // absolute. The device path has to bring its own leading slash.
    return root_ + devicePath;
}

// Writes the model as text, one line per tensor and a last line for the engine. An Image input of
// shape 1, 3, h, w becomes "input image 1 3 h w" followed by the RGB888 format number; any channel
// count other than 3 gets the GRAY8 number.
void HostRoot::WriteModel(const std::string &devicePath, const std::vector<ORNU_TensorShape> &inputs,
                          const std::vector<ORNU_TensorShape> &outputs, const std::string &engine,
                          Inputs declared) const
{
    const fs::path path = HostPath(devicePath);
    fs::create_directories(path.parent_path());
    std::ofstream file(path);
    for (const ORNU_TensorShape &shape : inputs) {
        file << "input " << (declared == Inputs::Float ? "float " : declared == Inputs::Image ? "image " : "")
             << shape.n << ' ' << shape.c << ' ' << shape.h << ' ' << shape.w;
        if (declared == Inputs::Image) {
            file << ' ' << (shape.c == 3 ? ORNU_IMAGE_FORMAT_RGB888 : ORNU_IMAGE_FORMAT_GRAY8);
        }
        file << '\n';
    }
    for (const ORNU_TensorShape &shape : outputs) {
        file << "output " << shape.n << ' ' << shape.c << ' ' << shape.h << ' ' << shape.w << '\n';
    }
    file << "engine " << engine << '\n';
    // A failed ASSERT returns from this function alone: the test is marked as failed, but the
    // caller carries on.
    ASSERT_TRUE(file.good()) << "cannot write " << path;
}

void HostRoot::WriteQbhdReplayModel(const std::vector<float> &flow) const
{
    WriteQbhdReplayModel(flow, QbhdInputs(), QbhdOutputs());
}

void HostRoot::WriteQbhdReplayModel(const std::vector<float> &flow, const std::vector<ORNU_TensorShape> &inputs,
                                    const std::vector<ORNU_TensorShape> &outputs) const
{
    const fs::path modelPath = HostPath(QBHD_MODEL_DEVICE_PATH);
    WriteModel(QBHD_MODEL_DEVICE_PATH, inputs, outputs, "replay qbhd_flow.raw", Inputs::Float);
    // The engine line names the flow file without a directory, and the file is put beside the
    // model. WriteFile expects a path relative to the root, so the root is taken off here.
    const std::string relative = fs::relative(modelPath.parent_path() / "qbhd_flow.raw", root_).string();
    WriteFile(relative, flow.data(), flow.size() * sizeof(float));
}

void HostRoot::WriteFovReplayModel(const std::vector<float> &flow) const
{
    WriteFovReplayModel(flow, FovInputs(), FovOutputs());
}

void HostRoot::WriteFovReplayModel(const std::vector<float> &flow, const std::vector<ORNU_TensorShape> &inputs,
                                   const std::vector<ORNU_TensorShape> &outputs) const
{
    const fs::path modelPath = HostPath(FOV_MODEL_DEVICE_PATH);
    WriteModel(FOV_MODEL_DEVICE_PATH, inputs, outputs, "replay fov_flow.raw", Inputs::Image);
    const std::string relative = fs::relative(modelPath.parent_path() / "fov_flow.raw", root_).string();
    WriteFile(relative, flow.data(), flow.size() * sizeof(float));
}

void HostRoot::WriteFile(const std::string &relativePath, const void *data, size_t bytes) const
{
    // relativePath must not start with a slash, or the join would discard root_ and write outside
    // the test's directory.
    const fs::path path = fs::path(root_) / relativePath;
    fs::create_directories(path.parent_path());
    std::ofstream file(path, std::ios::binary);
    file.write(static_cast<const char *>(data), static_cast<std::streamsize>(bytes));
    ASSERT_TRUE(file.good()) << "cannot write " << path;
}

std::vector<std::string> EntryNames(const std::string &directory)
{
    std::vector<std::string> names;
    std::error_code error;
    // A directory that is missing or cannot be opened sets the error and yields an empty list
    // instead of throwing.
    for (const fs::directory_entry &entry : fs::directory_iterator(directory, error)) {
        names.push_back(entry.path().filename().string());
    }
    // Directory iteration has no defined order; sorting lets tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<uint8_t> FileBytes(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    // A file that cannot be opened gives an empty vector, just as an empty file does.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

bool WriteAll(int fd, const void *data, size_t bytes)
{
    const char *next = static_cast<const char *>(data);
    while (bytes > 0) {
        // write may accept fewer bytes than asked, so the loop moves on by what was taken. On
        // false, part of the data may already have been written.
        const ssize_t written = write(fd, next, bytes);
        if (written <= 0) {
            return false;
        }
        next += written;
        bytes -= static_cast<size_t>(written);
    }
    return true;
}

// Holds each thread until the last expected one arrives, so that they start together. The last
// arrival brings waiting_ to zero, wakes the others and passes its own wait at once. The count is
// not restored, so a further arrival would make it -1 and block.
void StartLine::ArriveAndWait()
{
    std::unique_lock<std::mutex> lock(mutex_);
    if (--waiting_ == 0) {
        ready_.notify_all();
    }
    // The predicate guards against spurious wakeups and against a notification sent before this
    // thread began to wait.
    ready_.wait(lock, [this] { return waiting_ == 0; });
}

ORNU_TensorShape Shape(int n, int c, int h, int w)
{
    return ORNU_TensorShape {n, c, h, w};
}

std::vector<ORNU_TensorShape> QbhdInputs()
{
    return {Shape(1, 1, QBHD_H, QBHD_W), Shape(1, 1, QBHD_H, QBHD_W)};
}

std::vector<ORNU_TensorShape> QbhdOutputs()
{
    return {Shape(1, 2, QBHD_H, QBHD_W)};
}

// Three channels per input, which WriteModel declares as RGB888 when the inputs are images.
std::vector<ORNU_TensorShape> FovInputs()
{
    return {Shape(1, 3, FOV_H, FOV_W), Shape(1, 3, FOV_H, FOV_W)};
}

std::vector<ORNU_TensorShape> FovOutputs()
{
    return {Shape(1, 2, FOV_H, FOV_W)};
}

// Values rise by about 0.001 per element and drop by 0.5 per seed, so flows of different seeds can
// be told apart. With seed 2, element 3000 is about 3.0 - 1.0 = 2.0.
std::vector<float> PatternFlow(uint32_t seed)
{
    std::vector<float> flow(QBHD_FLOW_FLOATS);
    for (size_t k = 0; k < flow.size(); k++) {
        flow[k] = static_cast<float>(k) * 0.001f - static_cast<float>(seed) * 0.5f;
    }
    return flow;
}

std::vector<npu_host::Call> CallsOf(npu_host::Op op)
{
    std::vector<npu_host::Call> calls;
    for (const npu_host::Call &call : npu_host::Journal()) {
        if (call.op == op) {
            calls.push_back(call);
        }
    }
    return calls;
}

std::vector<npu_host::Op> Ops(const std::vector<npu_host::Call> &calls)
{
    std::vector<npu_host::Op> ops;
    for (const npu_host::Call &call : calls) {
        ops.push_back(call.op);
    }
    return ops;
}

LogCapture::LogCapture()
{
    host::StartCapture();
}

LogCapture::~LogCapture()
{
    host::StopCapture();
}

std::vector<Line> LogCapture::Lines() const
{
    std::vector<Line> lines;
    for (const host::LogRecord &record : host::Captured()) {
        // Records under other tags, such as the runtime's own, would otherwise upset the exact
        // line comparisons.
        if (record.tag == LIBRARY_TAG) {
            lines.push_back(Line {record.level, record.text});
        }
    }
    return lines;
}

void LogCapture::Clear()
{
    host::ClearCaptured();
}

// Starts each test from a reset runtime, a running journal and an empty capture. A derived fixture
// that overrides this has to call it.
void HostRuntimeTest::SetUp()
{
    npu_host::Reset();
    npu_host::SetJournalEnabled(true);
    log.Clear();
}

// GoogleTest runs this before the fixture's members are destroyed, so a library object still held
// in a member counts as left alive.
void HostRuntimeTest::TearDown()
{
    npu_host::SetJournalEnabled(false);
    ExpectRuntimeLeftClean();
}

// Uses EXPECT throughout, so one run reports every kind of leak and misuse together.
void ExpectRuntimeLeftClean()
{
    const npu_host::LiveCounts live = npu_host::Live();
    EXPECT_EQ(live.modelManagers, 0) << "a model manager was left alive";
    EXPECT_EQ(live.loadedModels, 0) << "a model was left loaded";
    EXPECT_EQ(live.tensors, 0) << "a tensor was left alive";
    EXPECT_EQ(live.tensorInfos, 0) << "a tensor info was left unreleased";
    const npu_host::Violations misuse = npu_host::Misuse();
    EXPECT_EQ(misuse.doubleDestroys, 0) << "a handle was destroyed twice";
    EXPECT_EQ(misuse.useAfterDestroy, 0) << "a destroyed handle was used";
    EXPECT_EQ(misuse.unknownHandles, 0) << "a pointer that is no handle was passed";
    EXPECT_EQ(misuse.staleTensors, 0) << "a tensor was used after its model was unloaded, or with another model";
    EXPECT_EQ(misuse.releasedInfoReads, 0) << "a value of a released tensor info was passed to the runtime";
}

// Matches the whole text against a pattern in which %lld stands for a decimal number and all else
// is literal. "%lld x %lld" against "-3 x 40" yields -3 and 40. The numbers are handed over after
// a full match, so a failed attempt leaves *numbers as it was.
bool MatchLine(const std::string &pattern, const std::string &text, std::vector<long long> *numbers)
{
    static const std::string placeholder = "%lld";
    std::vector<long long> found;
    size_t p = 0;
    size_t t = 0;
    while (p < pattern.size()) {
        if (pattern.compare(p, placeholder.size(), placeholder) == 0) {
            // A decimal number, optionally negative.
            size_t digitsStart = t + (t < text.size() && text[t] == '-' ? 1 : 0);
            // Takes the longest run of digits and never backs off, so a pattern with a digit
            // straight after %lld cannot match.
            size_t end = digitsStart;
            while (end < text.size() && text[end] >= '0' && text[end] <= '9') {
                end++;
            }
            // Covers a missing number and a minus sign with no digits behind it.
            if (end == digitsStart) {
                return false;
            }
            // The substring starts at t, not digitsStart, to keep the sign. std::stoll throws if
            // the number does not fit a long long.
            found.push_back(std::stoll(text.substr(t, end - t)));
            t = end;
            p += placeholder.size();
            continue;
        }
        if (t >= text.size() || text[t] != pattern[p]) {
            return false;
        }
        p++;
        t++;
    }
    // Text left over after the pattern's end is a mismatch, so a pattern is not a prefix test.
    if (t != text.size()) {
        return false;
    }
    if (numbers != nullptr) {
        *numbers = found;
    }
    return true;
}

::testing::AssertionResult LinesAre(const std::vector<Line> &lines, const std::vector<Expected> &expected)
{
    // The shared lines are compared before the counts, so a missing line in the middle is reported
    // where the lists part.
    const size_t common = std::min(lines.size(), expected.size());
    for (size_t i = 0; i < common; i++) {
        if (lines[i].level != expected[i].level || !MatchLine(expected[i].pattern, lines[i].text)) {
            return ::testing::AssertionFailure() << "line " << i << " differs\n" << Describe(lines, expected);
        }
    }
    if (lines.size() != expected.size()) {
        return ::testing::AssertionFailure() << lines.size() << " lines captured, " << expected.size()
                                             << " expected\n" << Describe(lines, expected);
    }
    return ::testing::AssertionSuccess();
}

// Takes the first line that matches. An empty result means no match, or a pattern without
// placeholders.
std::vector<long long> NumbersOf(const std::vector<Line> &lines, const std::string &pattern)
{
    std::vector<long long> numbers;
    for (const Line &line : lines) {
        if (MatchLine(pattern, line.text, &numbers)) {
            return numbers;
        }
    }
    return {};
}

size_t CountOf(const std::vector<Line> &lines, const std::string &pattern)
{
    size_t count = 0;
    for (const Line &line : lines) {
        count += MatchLine(pattern, line.text) ? 1 : 0;
    }
    return count;
}

namespace {

// Builds two reproducible frames and a parameter record that points into them. The pointers stay
// valid when the vectors are moved, but a memberwise copy would still point at the source's bytes.
FramePair MakeFrames(size_t bytes, int width, int height, int algoStat, uint32_t seed)
{
    FramePair pair;
    pair.first.resize(bytes);
    pair.second.resize(bytes);
    for (size_t k = 0; k < bytes; k++) {
        // Different multipliers keep the two frames apart. With seed 1, byte 10 is 311 & 0xFF = 55
        // in the first and 170 + 3 + 5 = 178 in the second.
        pair.first[k] = static_cast<uint8_t>((k * 31 + seed) & 0xFF);
        pair.second[k] = static_cast<uint8_t>((k * 17 + seed * 3 + 5) & 0xFF);
    }
    // Zeroes the fields not set below, so they hold no leftover values.
    std::memset(&pair.param, 0, sizeof(pair.param));
    pair.param.frameWidth = width;
    pair.param.frameHeight = height;
    pair.param.frameStride = width;
    pair.param.imageBuffer[0].data = pair.first.data();
    pair.param.imageBuffer[1].data = pair.second.data();
    pair.param.format = 17;
    pair.param.AlgoStat = algoStat;
    pair.param.flowMode = 0;
    return pair;
}

} // namespace

FramePair QbhdFrames(uint32_t seed)
{
    return MakeFrames(QBHD_PIXELS, QBHD_W, QBHD_H, MV_ALGO_QBHD, seed);
}

FramePair FovFrames(uint32_t seed)
{
    return MakeFrames(FOV_FRAME_BYTES, FOV_W, FOV_H, MV_ALGO_FOV, seed);
}

// Offsets count from the second byte of the array, so a field may lie at any alignment; memcpy is
// valid there where a cast and store would not be.
void RawRecord::Int(size_t offset, int32_t value)
{
    std::memcpy(bytes + 1 + offset, &value, sizeof(value));
}

void RawRecord::Pointer(size_t offset, const void *pointer)
{
    std::memcpy(bytes + 1 + offset, &pointer, sizeof(pointer));
}

// Lays the record out by byte offset instead of through the struct. It stores the addresses of the
// frames' bytes, so frames must outlive it.
RawRecord QbhdRawRecord(const FramePair &frames, int32_t algoStat)
{
    RawRecord raw;
    raw.Int(0, QBHD_W);
    raw.Int(4, QBHD_H);
    raw.Int(8, QBHD_W);
    raw.Pointer(12, frames.first.data());
    raw.Pointer(40, frames.second.data());
    raw.Int(72, 4242);
    raw.Int(76, algoStat);
    raw.Int(80, 9);
    // Fills everything from offset 84 to the end with a non-zero pattern, so a read beyond the
    // fields above does not find zeros. The length leaves out the leading byte and those 84.
    std::memset(raw.bytes + 1 + 84, 0xEE, sizeof(raw.bytes) - 1 - 84);
    return raw;
}

// Allocates GUARD extra floats behind the usable ones and fills all of them with SENTINEL. The
// sizes start at -7, a value no real flow has, so any write to them shows.
FlowBuffer::FlowBuffer(size_t floats) : storage(floats + GUARD, SENTINEL), floats(floats)
{
    out.flowImg.flowPtr = storage.data();
    out.flowImg.flowWidth = -7;
    out.flowImg.flowHeight = -7;
    out.flowImg.flowChannel = -7;
}

// Checks the sizes, the usable floats and the guard. Storing SENTINEL itself would go unnoticed.
bool FlowBuffer::Untouched() const
{
    if (out.flowImg.flowWidth != -7 || out.flowImg.flowHeight != -7 || out.flowImg.flowChannel != -7) {
        return false;
    }
    for (float value : storage) {
        if (value != SENTINEL) {
            return false;
        }
    }
    return true;
}

::testing::AssertionResult FiniteWhereWritten(const FlowBuffer &buffer)
{
    const MvFlowImage &image = buffer.out.flowImg;
    if (image.flowWidth == -7 && image.flowHeight == -7 && image.flowChannel == -7) {
        return ::testing::AssertionSuccess();
    }
    if (image.flowWidth < 1 || image.flowHeight < 1 || image.flowChannel < 1) {
        return ::testing::AssertionFailure() << "geometry " << image.flowWidth << " x " << image.flowHeight << " x "
                                             << image.flowChannel;
    }
    const size_t floats = static_cast<size_t>(image.flowWidth) * static_cast<size_t>(image.flowHeight) *
                          static_cast<size_t>(image.flowChannel);
    if (floats > buffer.floats) {
        return ::testing::AssertionFailure() << "geometry of " << floats << " floats in a buffer of " << buffer.floats;
    }
    size_t notFinite = 0;
    size_t first = floats;
    for (size_t k = 0; k < floats; k++) {
        if (!std::isfinite(buffer.storage[k])) {
            first = notFinite == 0 ? k : first;
            ++notFinite;
        }
    }
    if (notFinite != 0) {
        return ::testing::AssertionFailure() << notFinite << " of " << floats << " flow values are not finite, the first "
                                             << "at float " << first << ": " << buffer.storage[first];
    }
    return ::testing::AssertionSuccess();
}

// Looks just at the floats past the usable size, so it holds after a correct write and fails after
// an overrun into the guard.
bool FlowBuffer::GuardIntact() const
{
    for (size_t k = floats; k < storage.size(); k++) {
        if (storage[k] != SENTINEL) {
            return false;
        }
    }
    return true;
}

} // namespace mv_test
