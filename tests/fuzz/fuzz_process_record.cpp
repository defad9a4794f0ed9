// Fuzz harness of the exported functions: the input becomes a frame record
// for a running FOV or QBHD instance, or for an instance started from the
// record itself and stopped afterwards.
//
// Input layout: byte 0 holds the flags below, bytes 1..84 the 84-byte
// MVFovParamIn as the host lays it out (shorter inputs are padded with zero
// bytes). The two frame pointers in it are replaced by real frames (or null,
// as the flags say), so everything else in the record is fuzzed.
//
// Checked on every input: the result is 0 or -1; a -1 comes with an Error
// line; the flow buffer is never written past its end (guard floats, then an
// inaccessible page); a failed frame, a null flow pointer and a null paramOut
// leave the output record and the buffer untouched; a running instance never
// skips a frame as busy; a started and stopped instance gives back every
// runtime handle.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "hilog/log_capture.h"
#include "motion_vector.h"
#include "npu/npu_host.h"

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
// The libFuzzer build never refines: what the refinement computes does not
// depend on the fuzzed bytes (fixed frames, a zero network flow), and under
// the sanitizers and coverage it takes seconds a run. The seeds run it.
constexpr uint8_t kRefine = 0xC0;
#ifdef MV_FUZZ_WITHOUT_REFINEMENT
constexpr bool kRefinementAllowed = false;
#else
constexpr bool kRefinementAllowed = true;
#endif

constexpr size_t kRecordBytes = 84;
constexpr size_t kFovFrameBytes = 768 * 576 * 3;
constexpr size_t kQbhdFrameBytes = 1472 * 1120;
constexpr size_t kFrameBytes = std::max(kFovFrameBytes, kQbhdFrameBytes);
constexpr size_t kFovFlowFloats = 2 * 768 * 576;
constexpr size_t kQbhdFlowFloats = 2 * 1472 * 1120;
constexpr size_t kGuardFloats = 64;
constexpr float kSentinel = -12345.5f;
constexpr int32_t kUnsetGeometry = -77;

const char *const kModelDir = "vendor/etc/camera/cnnmodel/motionvector";

// Memory whose end touches an inaccessible page: a read or write past the end
// faults at once, also in builds without a sanitizer. Kept for the process.
uint8_t *PageEndMemory(size_t bytes)
{
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t usable = (bytes + page - 1) / page * page;
    void *base = mmap(nullptr, usable + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    FUZZ_CHECK(base != MAP_FAILED);
    uint8_t *start = static_cast<uint8_t *>(base);
    FUZZ_CHECK(mprotect(start + usable, page, PROT_NONE) == 0);
    return start + usable - bytes;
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
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    uint8_t *firstPage = frame - reinterpret_cast<uintptr_t>(frame) % page;
    FUZZ_CHECK(mprotect(firstPage, static_cast<size_t>(frame + kFrameBytes - firstPage), PROT_READ) == 0);
    return frame;
}

// A flow buffer of the size the host must provide, followed by guard floats.
class FlowBuffer {
public:
    explicit FlowBuffer(size_t floats)
        : floats_(floats), data_(reinterpret_cast<float *>(PageEndMemory((floats + kGuardFloats) * sizeof(float))))
    {
        Refill();
    }
    float *Flow() const { return data_; }
    bool GuardIntact() const
    {
        return std::all_of(data_ + floats_, data_ + floats_ + kGuardFloats, [](float v) { return v == kSentinel; });
    }
    bool Untouched() const
    {
        return std::all_of(data_, data_ + floats_, [](float v) { return v == kSentinel; });
    }
    void Refill() { std::fill(data_, data_ + floats_ + kGuardFloats, kSentinel); }

private:
    size_t floats_;
    float *data_;
};

void WriteModel(const std::filesystem::path &file, const char *inputShape, const char *outputShape)
{
    std::ofstream out(file, std::ios::trunc);
    out << "input " << inputShape << "\ninput " << inputShape << "\noutput " << outputShape << "\nengine zero\n";
    FUZZ_CHECK(out.good());
}

bool SameCounts(const npu_host::LiveCounts &a, const npu_host::LiveCounts &b)
{
    return a.modelManagers == b.modelManagers && a.loadedModels == b.loadedModels && a.tensors == b.tensors &&
           a.tensorInfos == b.tensorInfos;
}

bool SameMisuse(const npu_host::Violations &a, const npu_host::Violations &b)
{
    return a.doubleDestroys == b.doubleDestroys && a.useAfterDestroy == b.useAfterDestroy &&
           a.unknownHandles == b.unknownHandles;
}

bool Logged(hilog::Level level, const char *text)
{
    for (const hilog::LogRecord &record : hilog::Captured()) {
        if (record.tag == "MotionVecotr" && record.level == level && (text == nullptr || record.text == text)) {
            return true;
        }
    }
    return false;
}

MVFovParamIn ValidRecord(int32_t algoStat)
{
    MVFovParamIn param{};
    param.AlgoStat = algoStat;
    return param;
}

// What lives for the whole process: the model files (zero engine) in a host
// root inside the build tree, read-only frames, flow buffers, and one running
// instance of each model.
struct Setup {
    Setup()
    {
        hilog::SetStderrLevel(hilog::Level::None);
        const std::filesystem::path modelDir = std::filesystem::path(MV_FUZZ_HOST_ROOT) / kModelDir;
        std::filesystem::create_directories(modelDir);
        WriteModel(modelDir / "MotionVector_fov.om", "1 3 576 768", "1 2 576 768");
        WriteModel(modelDir / "MotionVector_qbhd.om", "1 1 1120 1472", "1 2 1120 1472");
        npu_host::SetHostRoot(MV_FUZZ_HOST_ROOT);

        const MVFovParamIn fov = ValidRecord(MV_ALGO_FOV);
        const MVFovParamIn qbhd = ValidRecord(MV_ALGO_QBHD);
        FUZZ_CHECK(StartMotionVector(&fovInstance, &fov) == 0);
        FUZZ_CHECK(StartMotionVector(&qbhdInstance, &qbhd) == 0);
        hilog::StartCapture();
    }

    const uint8_t *frames[2] = {ReadOnlyFrame(1), ReadOnlyFrame(2)};
    FlowBuffer fovFlow{kFovFlowFloats};
    FlowBuffer qbhdFlow{kQbhdFlowFloats};
    MvHandle fovInstance = nullptr;
    MvHandle qbhdInstance = nullptr;
};

// One ProcessMotionVector call and the checks that hold for every record.
void RunFrame(MvHandle instance, const MVFovParamIn &param, uint8_t flags, FlowBuffer &flow, bool instanceReady)
{
    MVFovParamOut out;
    out.flowImg.flowPtr = (flags & kNullFlowPtr) != 0 ? nullptr : flow.Flow();
    out.flowImg.flowWidth = kUnsetGeometry;
    out.flowImg.flowHeight = kUnsetGeometry;
    out.flowImg.flowChannel = kUnsetGeometry;
    const MVFovParamOut before = out;
    const bool nullOut = (flags & kNullParamOut) != 0;

    hilog::ClearCaptured();
    const int result = ProcessMotionVector(instance, &param, nullOut ? nullptr : &out);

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
        flow.Refill();
    }
}

// Starts an instance with the record's AlgoStat, runs the frame on it and
// stops it: the runtime must be left as it was found.
void RunOnFreshInstance(Setup &setup, const MVFovParamIn &param, uint8_t flags)
{
    const npu_host::LiveCounts liveBefore = npu_host::Live();
    const npu_host::Violations misuseBefore = npu_host::Misuse();
    const bool knownModel = param.AlgoStat == MV_ALGO_FOV || param.AlgoStat == MV_ALGO_QBHD;

    MvHandle instance = nullptr;
    const int started = StartMotionVector(&instance, &param);
    FUZZ_CHECK(started == (knownModel ? 0 : -1));
    FUZZ_CHECK(instance != nullptr);
    FlowBuffer &flow = param.AlgoStat == MV_ALGO_FOV ? setup.fovFlow : setup.qbhdFlow;
    RunFrame(instance, param, flags, flow, started == 0);
    StopMotionVector(&instance);

    FUZZ_CHECK(instance == nullptr);
    FUZZ_CHECK(SameCounts(npu_host::Live(), liveBefore));
    FUZZ_CHECK(SameMisuse(npu_host::Misuse(), misuseBefore));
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
    if (param.flowMode == 0 && (!kRefinementAllowed || (flags & kRefine) != kRefine)) {
        param.flowMode = 1;
    }

    if ((flags & kFreshInstance) != 0) {
        RunOnFreshInstance(setup, param, flags);
    } else if ((flags & kQbhdInstance) != 0) {
        RunFrame(setup.qbhdInstance, param, flags, setup.qbhdFlow, true);
    } else {
        RunFrame(setup.fovInstance, param, flags, setup.fovFlow, true);
    }
    return 0;
}
