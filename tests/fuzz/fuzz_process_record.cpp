// Fuzz harness of the exported functions: the input becomes a frame record
// for a running FOV or QBHD instance, or for an instance started from the
// record itself and stopped afterwards, or, for a refined FOV frame, also the
// network's flow and the frames' pixels.
//
// Input layout: byte 0 holds the flags below, bytes 1..84 the 84-byte
// MVFovParamIn as the host lays it out (shorter inputs are padded with zero
// bytes). The two frame pointers in it are replaced by real frames (or null,
// as the flags say), so everything else in the record is fuzzed. The
// record's reserved word, which the library does not read, chooses how the
// frame runs (RunChoice below): the refinement's kernel target and whether
// dumps are on. A refined frame of the running FOV instance reads the bytes
// after the record too (RefineTail below).
//
// The harness is built from the library's objects rather than against the
// shared library: that is how it reaches an instance's refinement to choose
// its kernels. Its dump writer writes below the tests' scratch space.
//
// Checked on every input: the result is 0 or -1; a -1 comes with an Error
// line; the flow buffer is never written past its end (guard floats, then an
// inaccessible page); a failed frame, a null flow pointer and a null paramOut
// leave the output record and the buffer untouched; a running instance never
// skips a frame as busy; a started and stopped instance gives back every
// runtime handle. On a refined frame (CheckRefinedFrame): a valid frame
// succeeds and writes the flow geometry, or fails with "paramOut is nullptr"
// when there is no paramOut; the refined flow is finite whatever
// the network's; an Error line comes exactly when network values were
// replaced; identical frames and a network flow of zeros and replaced values
// give a zero flow. With dumps on, a frame that passed the record's checks
// dumps its flow: the file holds what the host's buffer holds, and every
// dumped file has its full size; each file is removed after the input.
#include <sys/mman.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "algo/motion_vector_algo.h"
#include "algo/mv_dump_writer.h"
#include "fuzz_check.h"
#include "hilog/log_capture.h"
#include "include/motion_vector.h"
#include "npu/npu_host.h"
#include "refine/fast/fast_kernels.h"
#include "refine/post_process.h"
#include "syspara/parameter.h"
#include "syspara/parameter_host.h"

namespace {

namespace hilog = OHOS::HiviewDFX::host;

// Flags of the input's first byte.
constexpr uint8_t kQbhdInstance = 1 << 0;    // the running QBHD instance, else the FOV one
constexpr uint8_t kNullFrame0 = 1 << 1;      // imageBuffer[0].data null
constexpr uint8_t kNullFrame1 = 1 << 2;      // imageBuffer[1].data null
constexpr uint8_t kNullFlowPtr = 1 << 3;     // paramOut.flowImg.flowPtr null
constexpr uint8_t kNullParamOut = 1 << 4;    // paramOut itself null
constexpr uint8_t kFreshInstance = 1 << 5;   // start an instance from this record, run, stop
// Only with both bits set does a flowMode of 0 (the CPU refinement, tens of
// milliseconds a frame) stay; otherwise it becomes 1, to keep runs cheap.
// On the running FOV instance such a frame goes to the replay instance, whose
// network flow and frames come from the input, so at most one refinement runs
// per input. The libFuzzer build refines nowhere else: on the zero-model
// instances the refinement's work would not depend on the fuzzed bytes.
constexpr uint8_t kRefine = 0xC0;
#ifdef MV_FUZZ_REFINE_ONLY_REPLAYED
constexpr bool kRefineOnZeroModels = false;
#else
constexpr bool kRefineOnZeroModels = true;
#endif

namespace fast = MotionVector::fast;

// The record's reserved word (bytes 68..71 of the record, 69..72 of the
// input) chooses how the frame runs:
//   byte 68  the refinement's kernels, the value mod 5: 0 the build's best
//            (as without a choice), 1 the paired four-lane vectors (SSE2 or
//            NEON), 2 AVX2, 3 AVX-512, 4 the passes one by one. A target the
//            build or the processor lacks runs the best one instead.
//   byte 69  bit 0: dumps on for this frame (the system parameter).
// The seeds' filler 0x5A in every reserved byte chooses the best kernels and
// no dumps.
constexpr size_t kKernelChoiceOffset = 68;
constexpr size_t kDumpChoiceOffset = 69;
constexpr int kKernelChoices = 5;
constexpr int kPassByPass = 4;
const char *const kDumpSwitch = "vendor.camera.motionvector.fov.dump";

struct RunChoice {
    int kernels;
    bool dumps;
};

RunChoice ReadRunChoice(const uint8_t *record)
{
    return RunChoice{record[kKernelChoiceOffset] % kKernelChoices, (record[kDumpChoiceOffset] & 1) != 0};
}

// The kernels of an FOV instance's refinement as `choice` says; nothing for
// an instance without one (QBHD, or a failed start).
void UseKernels(MvHandle instance, int choice)
{
    const auto *algo = static_cast<const MotionVector::MotionVectorAlgo *>(instance);
    if (algo == nullptr || algo->pPostProcess == nullptr) {
        return;
    }
    MotionVector::MvRefine &refine = algo->pPostProcess->mvRefine;
    static const fast::KernelTarget targets[] = {fast::BestKernelTarget(), fast::KernelTarget::kPaired,
                                                 fast::KernelTarget::kAvx2, fast::KernelTarget::kAvx512,
                                                 fast::BestKernelTarget()};
    refine.SetPassByPass(choice == kPassByPass);
    if (!refine.SetKernelTarget(targets[choice])) {
        FUZZ_CHECK(refine.SetKernelTarget(fast::BestKernelTarget()));
    }
    FUZZ_CHECK(refine.TakesFusedKernels() == (choice != kPassByPass));
}

// The refinement replaces NaN, infinite and huge network flow values (above
// this magnitude, in pixels) by 0, with one Error line per frame giving their
// number.
constexpr float kHugeFlow = 4096.0f;

constexpr size_t kRecordBytes = 84;
constexpr int32_t kFovWidth = 768;
constexpr int32_t kFovHeight = 576;
constexpr size_t kFovPixels = static_cast<size_t>(kFovWidth) * kFovHeight;
constexpr size_t kFovFrameBytes = kFovPixels * 3;
constexpr size_t kQbhdFrameBytes = 1472 * 1120;
constexpr size_t kFrameBytes = std::max(kFovFrameBytes, kQbhdFrameBytes);
constexpr size_t kFovFlowFloats = 2 * kFovPixels;
constexpr size_t kQbhdFlowFloats = 2 * 1472 * 1120;
constexpr size_t kGuardFloats = 64;
constexpr float kSentinel = -12345.5f;
constexpr int32_t kUnsetGeometry = -77;

const char *const kModelDir = "vendor/etc/camera/cnnmodel/motionvector";
const char *const kReplayFile = "flow.raw";

size_t PageBytes()
{
    return static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

// Memory whose end touches an inaccessible page: a read or write past the end
// faults at once, also in builds without a sanitizer. Kept for the process.
uint8_t *PageEndMemory(size_t bytes)
{
    const size_t page = PageBytes();
    const size_t usable = (bytes + page - 1) / page * page;
    void *base = mmap(nullptr, usable + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    FUZZ_CHECK(base != MAP_FAILED);
    uint8_t *start = static_cast<uint8_t *>(base);
    FUZZ_CHECK(mprotect(start + usable, page, PROT_NONE) == 0);
    return start + usable - bytes;
}

// Sets the protection of the pages holding [data, data + bytes).
void Protect(uint8_t *data, size_t bytes, int protection)
{
    const size_t page = PageBytes();
    uint8_t *firstPage = data - reinterpret_cast<uintptr_t>(data) % page;
    FUZZ_CHECK(mprotect(firstPage, static_cast<size_t>(data + bytes - firstPage), protection) == 0);
}

// A frame the library may only read: filled once, then made read-only.
const uint8_t *ReadOnlyFrame(uint32_t seed)
{
    uint8_t *frame = PageEndMemory(kFrameBytes);
    uint32_t state = seed;
    for (size_t i = 0; i < kFrameBytes; ++i) {
        state = state * 1664525u + 1013904223u;
        frame[i] = static_cast<uint8_t>(state >> 24);
    }
    Protect(frame, kFrameBytes, PROT_READ);
    return frame;
}

// An FOV frame the harness refills from an input and the library may only
// read: writable only while it is being filled.
class InputFrame {
public:
    InputFrame() : data_(PageEndMemory(kFovFrameBytes)) { Protect(data_, kFovFrameBytes, PROT_READ); }
    const uint8_t *Data() const { return data_; }
    // Byte i of the frame is pattern[(i + offset) % size].
    void Fill(const uint8_t *pattern, size_t size, size_t offset)
    {
        Protect(data_, kFovFrameBytes, PROT_READ | PROT_WRITE);
        size_t j = offset % size;
        for (size_t i = 0; i < kFovFrameBytes; ++i) {
            data_[i] = pattern[j];
            j = j + 1 == size ? 0 : j + 1;
        }
        Protect(data_, kFovFrameBytes, PROT_READ);
    }

private:
    uint8_t *data_;
};

// A flow buffer of the size the host must provide, followed by guard floats.
// After a call that may have written it, it is refilled before the next one.
class FlowBuffer {
public:
    explicit FlowBuffer(size_t floats)
        : floats_(floats), data_(reinterpret_cast<float *>(PageEndMemory((floats + kGuardFloats) * sizeof(float))))
    {
        Refill();
    }
    float *Flow() const { return data_; }
    size_t Floats() const { return floats_; }
    bool GuardIntact() const
    {
        return std::all_of(data_ + floats_, data_ + floats_ + kGuardFloats, [](float v) { return v == kSentinel; });
    }
    bool Untouched() const
    {
        return std::all_of(data_, data_ + floats_, [](float v) { return v == kSentinel; });
    }
    void MarkWritten() { written_ = true; }
    void PrepareForCall()
    {
        if (written_) {
            Refill();
            written_ = false;
        }
    }

private:
    void Refill() { std::fill(data_, data_ + floats_ + kGuardFloats, kSentinel); }

    size_t floats_;
    float *data_;
    bool written_ = false;
};

// Written to a file of its own first and then renamed over the target, so
// that another fuzzing process loading the model never sees half a file.
void WriteFileAtomically(const std::filesystem::path &file, const std::string &text)
{
    const std::filesystem::path temporary = file.string() + ".tmp" + std::to_string(getpid());
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        FUZZ_CHECK(out.good());
    }
    std::filesystem::rename(temporary, file);
}

void WriteModel(const std::filesystem::path &file, const char *inputShape, const char *outputShape,
                const std::string &engine)
{
    const std::string input = std::string("input ") + inputShape + "\n";
    WriteFileAtomically(file, input + input + "output " + outputShape + "\nengine " + engine + "\n");
}

bool SameCounts(const npu_host::LiveCounts &a, const npu_host::LiveCounts &b)
{
    return a.modelManagers == b.modelManagers && a.loadedModels == b.loadedModels && a.tensors == b.tensors &&
           a.tensorInfos == b.tensorInfos;
}

bool SameMisuse(const npu_host::Violations &a, const npu_host::Violations &b)
{
    return a.doubleDestroys == b.doubleDestroys && a.useAfterDestroy == b.useAfterDestroy &&
           a.unknownHandles == b.unknownHandles && a.staleTensors == b.staleTensors &&
           a.releasedInfoReads == b.releasedInfoReads;
}

int CountLogged(hilog::Level level, const char *text)
{
    int count = 0;
    for (const hilog::LogRecord &record : hilog::Captured()) {
        if (record.tag == "MotionVecotr" && record.level == level && (text == nullptr || record.text == text)) {
            ++count;
        }
    }
    return count;
}

bool Logged(hilog::Level level, const char *text)
{
    return CountLogged(level, text) > 0;
}

MVFovParamIn ValidRecord(int32_t algoStat)
{
    MVFovParamIn param{};
    param.AlgoStat = algoStat;
    return param;
}

// The replay instance's model directory, one per process so that parallel
// fuzzing processes do not rewrite each other's flow; removed at exit.
std::filesystem::path &ReplayRoot()
{
    static std::filesystem::path root =
        std::filesystem::path(MV_FUZZ_HOST_ROOT) / ("replay-" + std::to_string(getpid()));
    return root;
}

void RemoveReplayRoot()
{
    std::error_code ignored;
    std::filesystem::remove_all(ReplayRoot(), ignored);
}

// A process that aborted (a crash, a violated invariant) left its replay
// directory behind; each holds a 3.4 MiB flow.
void RemoveStaleReplayRoots()
{
    std::error_code error;
    for (std::filesystem::directory_iterator it(MV_FUZZ_HOST_ROOT, error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        const std::string prefix = "replay-";
        if (name.compare(0, prefix.size(), prefix) != 0 || name.size() == prefix.size() ||
            name.find_first_not_of("0123456789", prefix.size()) != std::string::npos) {
            continue;
        }
        const long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
        if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
            std::error_code ignored;
            std::filesystem::remove_all(it->path(), ignored);
        }
    }
}

// What lives for the whole process: the model files in a host root inside the
// build tree, read-only frames, flow buffers, one running instance of each
// zero model, and the replay instance: an FOV instance whose model reads its
// flow from a file the harness rewrites for each refined frame.
struct Setup {
    Setup()
    {
        hilog::SetStderrLevel(hilog::Level::None);
        const std::filesystem::path modelDir = std::filesystem::path(MV_FUZZ_HOST_ROOT) / kModelDir;
        std::filesystem::create_directories(modelDir);
        // The library makes only the dump directory's last component.
        std::filesystem::create_directories(std::filesystem::path(MV_FUZZ_DUMP_ROOT) / "data/vendor/camera");
        WriteModel(modelDir / "MotionVector_fov.om", "1 3 576 768", "1 2 576 768", "zero");
        WriteModel(modelDir / "MotionVector_qbhd.om", "1 1 1120 1472", "1 2 1120 1472", "zero");

        const MVFovParamIn fov = ValidRecord(MV_ALGO_FOV);
        const MVFovParamIn qbhd = ValidRecord(MV_ALGO_QBHD);
        RemoveStaleReplayRoots();
        const std::filesystem::path replayDir = ReplayRoot() / kModelDir;
        std::filesystem::create_directories(replayDir);
        std::atexit(RemoveReplayRoot);
        replayFile = replayDir / kReplayFile;
        WriteModel(replayDir / "MotionVector_fov.om", "1 3 576 768", "1 2 576 768",
                   std::string("replay ") + kReplayFile);
        // The model keeps the directory it was loaded from, so the root may
        // change back once the instance has started.
        npu_host::SetHostRoot(ReplayRoot().string());
        FUZZ_CHECK(StartMotionVector(&replayInstance, &fov) == 0);

        npu_host::SetHostRoot(MV_FUZZ_HOST_ROOT);
        FUZZ_CHECK(StartMotionVector(&fovInstance, &fov) == 0);
        FUZZ_CHECK(StartMotionVector(&qbhdInstance, &qbhd) == 0);
        hilog::StartCapture();
    }

    const uint8_t *frames[2] = {ReadOnlyFrame(1), ReadOnlyFrame(2)};
    InputFrame inputFrames[2];
    FlowBuffer fovFlow{kFovFlowFloats};
    FlowBuffer qbhdFlow{kQbhdFlowFloats};
    std::vector<float> networkFlow = std::vector<float>(kFovFlowFloats);
    std::filesystem::path replayFile;
    MvHandle fovInstance = nullptr;
    MvHandle qbhdInstance = nullptr;
    MvHandle replayInstance = nullptr;
};

struct FrameOutcome {
    int result;
    MVFovParamOut out;
};

// The dump switch on for one frame, while it lives.
class DumpsOn {
public:
    explicit DumpsOn(bool on) : on_(on)
    {
        if (on_) {
            FUZZ_CHECK(SetParameter(kDumpSwitch, "1") == 0);
        }
    }
    ~DumpsOn()
    {
        if (on_) {
            RemoveParameter(kDumpSwitch);
        }
    }
    DumpsOn(const DumpsOn &) = delete;
    DumpsOn &operator=(const DumpsOn &) = delete;

private:
    bool on_;
};

// The paths of the files the captured lines say were saved with `prefix`.
std::vector<std::string> SavedFiles(const char *prefix)
{
    std::vector<std::string> paths;
    const std::string start = prefix;
    for (const hilog::LogRecord &record : hilog::Captured()) {
        if (record.tag == "MotionVecotr" && record.level == hilog::Level::Info &&
            record.text.compare(0, start.size(), start) == 0) {
            paths.push_back(record.text.substr(start.size()));
        }
    }
    return paths;
}

std::vector<char> FileContents(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    FUZZ_CHECK(file.good());
    return std::vector<char>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// After a frame with dumps on: a frame that passed the record's checks dumped
// its flow, which is what the host's buffer holds (no file without one), and
// every input file is a whole frame. The files are removed again.
void CheckAndRemoveDumps(const MVFovParamIn &param, bool nullOut, const FlowBuffer &flow, const float *flowPtr)
{
    const bool passedChecks = !nullOut && param.imageBuffer[0].data != nullptr &&
                              param.imageBuffer[1].data != nullptr && param.frameWidth >= 1 &&
                              param.frameHeight >= 1 && param.frameStride >= param.frameWidth;
    const std::vector<std::string> inputs = SavedFiles("save path:");
    const std::vector<std::string> flows = SavedFiles("Save flow path:");
    const int noBuffer = [] {
        int count = 0;
        for (const hilog::LogRecord &record : hilog::Captured()) {
            count += record.level == hilog::Level::Error && record.text.rfind("flow buffer is null, ", 0) == 0;
        }
        return count;
    }();
    if (!passedChecks) {
        FUZZ_CHECK(inputs.empty() && flows.empty() && noBuffer == 0);
        return;
    }
    FUZZ_CHECK(flows.size() == (flowPtr != nullptr ? 1u : 0u));
    FUZZ_CHECK(noBuffer == (flowPtr != nullptr ? 0 : 1));
    constexpr size_t kFlowFileBytes = MotionVector::MV_DUMP_FLOW_FLOATS * sizeof(float);
    for (const std::string &path : flows) {
        const std::vector<char> contents = FileContents(path);
        FUZZ_CHECK(contents.size() == kFlowFileBytes);
        FUZZ_CHECK(std::memcmp(contents.data(), flow.Flow(), kFlowFileBytes) == 0);
        FUZZ_CHECK(std::remove(path.c_str()) == 0);
    }
    for (const std::string &path : inputs) {
        FUZZ_CHECK(FileContents(path).size() == MotionVector::MV_DUMP_INPUT_BYTES);
        FUZZ_CHECK(std::remove(path.c_str()) == 0);
    }
}

// One ProcessMotionVector call and the checks that hold for every record.
// The flow buffer keeps what the call wrote until the next call on it.
FrameOutcome RunFrame(MvHandle instance, const MVFovParamIn &param, uint8_t flags, FlowBuffer &flow,
                      bool instanceReady, bool dumps)
{
    flow.PrepareForCall();
    MVFovParamOut out;
    out.flowImg.flowPtr = (flags & kNullFlowPtr) != 0 ? nullptr : flow.Flow();
    out.flowImg.flowWidth = kUnsetGeometry;
    out.flowImg.flowHeight = kUnsetGeometry;
    out.flowImg.flowChannel = kUnsetGeometry;
    const MVFovParamOut before = out;
    const bool nullOut = (flags & kNullParamOut) != 0;

    hilog::ClearCaptured();
    int result = 0;
    {
        DumpsOn dumpsOn(dumps);
        result = ProcessMotionVector(instance, &param, nullOut ? nullptr : &out);
    }

    FUZZ_CHECK(result == 0 || result == -1);
    FUZZ_CHECK(result == 0 || Logged(hilog::Level::Error, nullptr));
    FUZZ_CHECK(flow.GuardIntact());
    if (instanceReady) {
        FUZZ_CHECK(!Logged(hilog::Level::Info, "NPU is busy, skip current frame"));
    }
    if (result == -1 || nullOut || out.flowImg.flowPtr == nullptr) {
        FUZZ_CHECK(std::memcmp(&out, &before, sizeof out) == 0);
        FUZZ_CHECK(flow.Untouched());
    } else {
        flow.MarkWritten();
    }
    if (dumps) {
        CheckAndRemoveDumps(param, nullOut, flow, out.flowImg.flowPtr);
    }
    return FrameOutcome{result, out};
}

// Starts an instance with the record's AlgoStat, runs the frame on it and
// stops it: the runtime must be left as it was found.
void RunOnFreshInstance(Setup &setup, const MVFovParamIn &param, uint8_t flags, const RunChoice &choice)
{
    const npu_host::LiveCounts liveBefore = npu_host::Live();
    const npu_host::Violations misuseBefore = npu_host::Misuse();
    const bool knownModel = param.AlgoStat == MV_ALGO_FOV || param.AlgoStat == MV_ALGO_QBHD;

    MvHandle instance = nullptr;
    const int started = StartMotionVector(&instance, &param);
    FUZZ_CHECK(started == (knownModel ? 0 : -1));
    FUZZ_CHECK(instance != nullptr);
    FlowBuffer &flow = param.AlgoStat == MV_ALGO_FOV ? setup.fovFlow : setup.qbhdFlow;
    UseKernels(instance, choice.kernels);
    RunFrame(instance, param, flags, flow, started == 0, choice.dumps);
    StopMotionVector(&instance);

    FUZZ_CHECK(instance == nullptr);
    FUZZ_CHECK(SameCounts(npu_host::Live(), liveBefore));
    FUZZ_CHECK(SameMisuse(npu_host::Misuse(), misuseBefore));
}

// The bytes after the record, for a refined frame of the replay instance:
//   byte 0      the network flow is constant on squares of 2^(byte % 6) pixels
//   byte 1      n, the number of (u, v) pairs of the flow
//   byte 2      frame 1's offset into the pixel bytes
//   8n bytes    n pairs of little-endian 32-bit floats (as many as there are)
//   the rest    pixel bytes
// Square k (row-major, 768 / side squares a row) takes pair k mod n; without
// pairs the flow is zero. Frame 0 repeats the pixel bytes, frame 1 repeats
// them from the offset on; without pixel bytes the fixed frames are used.
struct RefineTail {
    int blockShift = 0;
    std::vector<float> pairs;
    const uint8_t *pixels = nullptr;
    size_t pixelCount = 0;
    size_t frame1Offset = 0;
};

RefineTail ReadRefineTail(const uint8_t *tail, size_t size)
{
    RefineTail parsed;
    const uint8_t header[3] = {size > 0 ? tail[0] : uint8_t{0}, size > 1 ? tail[1] : uint8_t{0},
                               size > 2 ? tail[2] : uint8_t{0}};
    const size_t headerBytes = std::min<size_t>(size, 3);
    parsed.blockShift = header[0] % 6;
    parsed.frame1Offset = header[2];
    const size_t pairBytes = std::min<size_t>(static_cast<size_t>(header[1]) * 8, (size - headerBytes) / 8 * 8);
    parsed.pairs.resize(pairBytes / sizeof(float));
    if (pairBytes > 0) {
        std::memcpy(parsed.pairs.data(), tail + headerBytes, pairBytes);
    }
    parsed.pixels = tail + headerBytes + pairBytes;
    parsed.pixelCount = size - headerBytes - pairBytes;
    return parsed;
}

// The network's two planes from the tail's pairs, square by square.
void ExpandFlow(const RefineTail &tail, std::vector<float> &flow)
{
    if (tail.pairs.empty()) {
        std::fill(flow.begin(), flow.end(), 0.0f);
        return;
    }
    const size_t pairCount = tail.pairs.size() / 2;
    const size_t side = size_t{1} << tail.blockShift;
    const size_t squaresPerRow = kFovWidth / side;
    float *u = flow.data();
    float *v = flow.data() + kFovPixels;
    for (size_t y = 0; y < static_cast<size_t>(kFovHeight); ++y) {
        float *uRow = u + y * kFovWidth;
        float *vRow = v + y * kFovWidth;
        if (y % side != 0) {
            std::memcpy(uRow, uRow - kFovWidth, kFovWidth * sizeof(float));
            std::memcpy(vRow, vRow - kFovWidth, kFovWidth * sizeof(float));
            continue;
        }
        for (size_t x = 0; x < static_cast<size_t>(kFovWidth); ++x) {
            const size_t pair = ((y / side) * squaresPerRow + x / side) % pairCount;
            uRow[x] = tail.pairs[2 * pair];
            vRow[x] = tail.pairs[2 * pair + 1];
        }
    }
}

void WriteReplayFile(const std::filesystem::path &file, const std::vector<float> &flow)
{
    std::FILE *out = std::fopen(file.c_str(), "wb");
    FUZZ_CHECK(out != nullptr);
    FUZZ_CHECK(std::fwrite(flow.data(), sizeof(float), flow.size(), out) == flow.size());
    FUZZ_CHECK(std::fclose(out) == 0);
}

// What the refinement replaces by 0 before it runs.
bool Replaced(float value)
{
    return !std::isfinite(value) || std::fabs(value) > kHugeFlow;
}

// What must hold after a refined frame of the replay instance.
void CheckRefinedFrame(const Setup &setup, const MVFovParamIn &param, uint8_t flags, const FrameOutcome &outcome)
{
    const bool validFrame = param.imageBuffer[0].data != nullptr && param.imageBuffer[1].data != nullptr &&
                            param.frameWidth == kFovWidth && param.frameHeight == kFovHeight &&
                            param.frameStride >= param.frameWidth && param.AlgoStat == MV_ALGO_FOV;
    if (!validFrame) {
        return;
    }
    // Without a paramOut there is nowhere to put the flow: the library
    // refuses the call (RunFrame has checked that nothing was written).
    if ((flags & kNullParamOut) != 0) {
        FUZZ_CHECK(outcome.result == -1);
        FUZZ_CHECK(Logged(hilog::Level::Error, "paramOut is nullptr"));
        return;
    }
    FUZZ_CHECK(outcome.result == 0);
    if ((flags & kNullFlowPtr) != 0) {
        return;   // RunFrame has checked that nothing was written
    }
    FUZZ_CHECK(outcome.out.flowImg.flowWidth == kFovWidth);
    FUZZ_CHECK(outcome.out.flowImg.flowHeight == kFovHeight);
    FUZZ_CHECK(outcome.out.flowImg.flowChannel == 2);

    const std::vector<float> &network = setup.networkFlow;
    const bool anyReplaced = std::any_of(network.begin(), network.end(), Replaced);
    const float *refined = setup.fovFlow.Flow();
    FUZZ_CHECK(std::all_of(refined, refined + kFovFlowFloats, [](float value) { return std::isfinite(value); }));
    FUZZ_CHECK(CountLogged(hilog::Level::Error, nullptr) == (anyReplaced ? 1 : 0));

    // Identical frames and a flow of zeros (replaced values count as zeros)
    // leave nothing to refine.
    const bool zeroFlow =
        std::all_of(network.begin(), network.end(), [](float value) { return value == 0.0f || Replaced(value); });
    if (zeroFlow && std::memcmp(param.imageBuffer[0].data, param.imageBuffer[1].data, kFovFrameBytes) == 0) {
        FUZZ_CHECK(std::all_of(refined, refined + kFovFlowFloats, [](float value) { return value == 0.0f; }));
    }
}

// A refined frame on the replay instance, with the network flow and the
// frames made from the tail.
void RunRefinedFrame(Setup &setup, MVFovParamIn param, uint8_t flags, const RunChoice &choice, const uint8_t *tail,
                     size_t tailSize)
{
    const RefineTail parsed = ReadRefineTail(tail, tailSize);
    ExpandFlow(parsed, setup.networkFlow);
    WriteReplayFile(setup.replayFile, setup.networkFlow);
    if (parsed.pixelCount > 0) {
        setup.inputFrames[0].Fill(parsed.pixels, parsed.pixelCount, 0);
        setup.inputFrames[1].Fill(parsed.pixels, parsed.pixelCount, parsed.frame1Offset);
        for (int i = 0; i < 2; ++i) {
            if (param.imageBuffer[i].data != nullptr) {
                param.imageBuffer[i].data = const_cast<uint8_t *>(setup.inputFrames[i].Data());
            }
        }
    }
    UseKernels(setup.replayInstance, choice.kernels);
    const FrameOutcome outcome = RunFrame(setup.replayInstance, param, flags, setup.fovFlow, true, choice.dumps);
    CheckRefinedFrame(setup, param, flags, outcome);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Setup setup;

    uint8_t bytes[1 + kRecordBytes] = {};
    std::memcpy(bytes, data, std::min(size, sizeof bytes));
    const uint8_t flags = bytes[0];
    MVFovParamIn param;
    static_assert(sizeof param == kRecordBytes, "the record is the host's 84 bytes");
    std::memcpy(&param, bytes + 1, kRecordBytes);
    param.imageBuffer[0].data = (flags & kNullFrame0) != 0 ? nullptr : const_cast<uint8_t *>(setup.frames[0]);
    param.imageBuffer[1].data = (flags & kNullFrame1) != 0 ? nullptr : const_cast<uint8_t *>(setup.frames[1]);
    const bool refine = param.flowMode == 0 && (flags & kRefine) == kRefine;
    const bool onRunningFov = (flags & (kFreshInstance | kQbhdInstance)) == 0;
    if (param.flowMode == 0 && !(refine && (onRunningFov || kRefineOnZeroModels))) {
        param.flowMode = 1;
    }

    const RunChoice choice = ReadRunChoice(bytes + 1);
    if ((flags & kFreshInstance) != 0) {
        RunOnFreshInstance(setup, param, flags, choice);
    } else if ((flags & kQbhdInstance) != 0) {
        RunFrame(setup.qbhdInstance, param, flags, setup.qbhdFlow, true, choice.dumps);
    } else if (refine) {
        const size_t tailSize = size > sizeof bytes ? size - sizeof bytes : 0;
        RunRefinedFrame(setup, param, flags, choice, data + std::min(size, sizeof bytes), tailSize);
    } else {
        UseKernels(setup.fovInstance, choice.kernels);
        RunFrame(setup.fovInstance, param, flags, setup.fovFlow, true, choice.dumps);
    }
    return 0;
}
