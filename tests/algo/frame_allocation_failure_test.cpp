// Every allocation the library makes while an instance starts and runs its
// first frame fails once, one at a time, for both models. Nothing may throw
// to the host, nothing may leak, and the frame after the failure must be
// processed for real.
//
// This binary replaces operator new. An allocation counts as the library's
// when the first caller on its stack outside this binary and the C++ runtime
// lies in libmotionvector.so: allocations of the platform stand-ins and of
// the test itself are never failed.
#include <dlfcn.h>
#include <execinfo.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "fov_fixture.h"

namespace {

std::atomic<bool> g_armed {false};
std::atomic<long> g_libraryAllocations {0};
// The library allocation with this number (counting from 1) fails; 0 fails none.
std::atomic<long> g_failAt {0};
thread_local bool t_inClassifier = false;

bool EndsWith(const char *text, const char *suffix)
{
    const size_t length = std::strlen(text);
    const size_t suffixLength = std::strlen(suffix);
    return length >= suffixLength && std::strcmp(text + length - suffixLength, suffix) == 0;
}

bool IsLibraryAllocation()
{
    void *frames[24];
    const int depth = backtrace(frames, 24);
    Dl_info self {};
    dladdr(reinterpret_cast<void *>(&IsLibraryAllocation), &self);
    for (int i = 1; i < depth; i++) {
        Dl_info info {};
        if (dladdr(frames[i], &info) == 0 || info.dli_fname == nullptr) {
            return false;
        }
        if (info.dli_fbase == self.dli_fbase || std::strstr(info.dli_fname, "libstdc++") != nullptr) {
            continue;
        }
        return EndsWith(info.dli_fname, "/libmotionvector.so");
    }
    return false;
}

bool ShouldFail()
{
    if (!g_armed.load() || t_inClassifier) {
        return false;
    }
    t_inClassifier = true;
    const bool library = IsLibraryAllocation();
    t_inClassifier = false;
    return library && g_libraryAllocations.fetch_add(1) + 1 == g_failAt.load();
}

} // namespace

// The replaced allocation functions pair malloc with free on purpose.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

// Every form is replaced, so that all of them allocate with malloc and free
// with free (a sanitizer's own forms would not pair with these).
void *operator new(std::size_t size)
{
    if (ShouldFail()) {
        throw std::bad_alloc();
    }
    void *memory = std::malloc(size == 0 ? 1 : size);
    if (memory == nullptr) {
        throw std::bad_alloc();
    }
    return memory;
}
void *operator new[](std::size_t size) { return ::operator new(size); }
void *operator new(std::size_t size, const std::nothrow_t &) noexcept
{
    try {
        return ::operator new(size);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}
void *operator new[](std::size_t size, const std::nothrow_t &) noexcept
{
    return ::operator new(size, std::nothrow);
}
void *operator new(std::size_t size, std::align_val_t alignment)
{
    if (ShouldFail()) {
        throw std::bad_alloc();
    }
    const std::size_t align = static_cast<std::size_t>(alignment);
    void *memory = std::aligned_alloc(align, (size + align - 1) / align * align);
    if (memory == nullptr) {
        throw std::bad_alloc();
    }
    return memory;
}
void *operator new[](std::size_t size, std::align_val_t alignment) { return ::operator new(size, alignment); }
void operator delete(void *memory) noexcept { std::free(memory); }
void operator delete(void *memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void *memory) noexcept { std::free(memory); }
void operator delete[](void *memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void *memory, const std::nothrow_t &) noexcept { std::free(memory); }
void operator delete[](void *memory, const std::nothrow_t &) noexcept { std::free(memory); }
void operator delete(void *memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void *memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete(void *memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void *memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }

namespace mv_test {
namespace {

// Runs `call`, telling whether an exception came out of it.
template <typename Call>
bool Throws(Call call)
{
    try {
        call();
    } catch (...) {
        return true;
    }
    return false;
}

struct ModelCase {
    const char *label;
    bool fov;
};

class FrameAllocationFailureTest : public FovTest, public ::testing::WithParamInterface<ModelCase> {
protected:
    void SetUp() override
    {
        FovTest::SetUp();
        if (GetParam().fov) {
            WriteFovModel();
            frames = TexturedFovFrames(3);
            expected = ReferenceRefinement(frames, networkFlow);
        } else {
            WriteQbhdModel();
            frames = QbhdFrames(3);
        }
    }

    size_t FlowFloats() const { return GetParam().fov ? FOV_FLOW_FLOATS : QBHD_FLOW_FLOATS; }

    ::testing::AssertionResult HoldsTheFlow(const FlowBuffer &buffer) const
    {
        return GetParam().fov ? HoldsFlow(buffer, expected) : HoldsReplayedFlow(buffer);
    }

    // Start and a first frame with library allocation `failAt` failing (0:
    // none); then, if the start succeeded, a second frame that must be whole.
    // Returns how many library allocations the armed part made.
    long RunWithFailure(long failAt)
    {
        g_libraryAllocations.store(0);
        g_failAt.store(failAt);
        g_armed.store(true);
        MvHandle handle = nullptr;
        int started = -100;
        int firstResult = -100;
        FlowBuffer first(FlowFloats());
        const bool startThrew = Throws([&] { started = StartMotionVector(&handle, &frames.param); });
        const bool frameThrew =
            handle != nullptr && Throws([&] { firstResult = ProcessMotionVector(handle, &frames.param, &first.out); });
        g_armed.store(false);
        const long made = g_libraryAllocations.load();

        EXPECT_FALSE(startThrew) << "failing allocation " << failAt;
        EXPECT_FALSE(frameThrew) << "failing allocation " << failAt;
        if (started == 0) {
            EXPECT_TRUE(firstResult == 0 || firstResult == -1) << "failing allocation " << failAt;
            if (firstResult == -1) {
                const std::vector<Line> lines = log.Lines();
                EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                                        [](const Line &line) { return line.level == Level::Error; }))
                    << "failing allocation " << failAt << " failed the frame without an Error line";
            }
            // The instance is ready again and the next frame runs for real.
            FlowBuffer second(FlowFloats());
            log.Clear();
            EXPECT_EQ(ProcessMotionVector(handle, &frames.param, &second.out), 0) << "failing allocation " << failAt;
            EXPECT_EQ(CountOf(log.Lines(), "NPU is busy, skip current frame"), 0u) << "failing allocation " << failAt;
            EXPECT_TRUE(HoldsTheFlow(second)) << "failing allocation " << failAt;
        } else {
            EXPECT_TRUE(started == -1 || started == -2) << "failing allocation " << failAt << ": " << started;
        }
        StopMotionVector(&handle);
        const npu_host::LiveCounts live = npu_host::Live();
        EXPECT_EQ(live.modelManagers + live.loadedModels + live.tensors + live.tensorInfos, 0)
            << "failing allocation " << failAt;
        return made;
    }

    FramePair frames;
    std::vector<float> expected;
};

TEST_P(FrameAllocationFailureTest, EachFailureIsReportedAndTheNextFrameRuns)
{
    const long allocations = RunWithFailure(0);
    ASSERT_GT(allocations, 0) << "no allocation was recognised as the library's";
    RecordProperty("library_allocations", static_cast<int>(allocations));
    for (long failAt = 1; failAt <= allocations; failAt++) {
        log.Clear();
        RunWithFailure(failAt);
        if (HasFailure()) {
            break;
        }
    }
}

// A frame whose tensors cannot be stored fails with an Error line of the
// model manager and -1, instead of throwing.
TEST_P(FrameAllocationFailureTest, TensorsThatCannotBeStoredFailTheFrame)
{
    MvHandle handle = nullptr;
    ASSERT_EQ(StartMotionVector(&handle, &frames.param), 0);
    // The first library allocation of the first frame is the room for its input tensors.
    g_libraryAllocations.store(0);
    g_failAt.store(1);
    g_armed.store(true);
    FlowBuffer buffer(FlowFloats());
    log.Clear();
    int result = -100;
    const bool threw = Throws([&] { result = ProcessMotionVector(handle, &frames.param, &buffer.out); });
    g_armed.store(false);
    EXPECT_FALSE(threw);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(CountOf(log.Lines(), "CreateInputTensor no memory to hold 2 input tensors"), 1u);
    EXPECT_TRUE(buffer.Untouched());
    StopMotionVector(&handle);
}

INSTANTIATE_TEST_SUITE_P(Models, FrameAllocationFailureTest,
                         ::testing::Values(ModelCase {"Fov", true}, ModelCase {"Qbhd", false}),
                         [](const ::testing::TestParamInfo<ModelCase> &info) { return std::string(info.param.label); });

} // namespace
} // namespace mv_test
