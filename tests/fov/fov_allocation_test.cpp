// An FOV instance whose refinement workspace cannot be allocated. The array
// allocation functions of this binary count the arrays of one workspace plane
// and can fail the n-th of them.
#include <atomic>
#include <cstdlib>
#include <new>

#include "fov_fixture.h"

namespace {

constexpr std::size_t PLANE_BYTES = mv_test::FOV_PLANE_FLOATS * sizeof(float);
// Addresses of the live planes: a float array is released without its size,
// so a plane is known again by its address.
constexpr int PLANE_SLOTS = 256;
std::atomic<void *> g_planes[PLANE_SLOTS];
std::atomic<long> g_livePlanes {0};
// Counts down on every plane allocation; the one that takes it to 0 fails.
std::atomic<long> g_failCountdown {0};

void *AllocateArray(std::size_t size)
{
    const bool isPlane = size == PLANE_BYTES;
    if (isPlane && g_failCountdown.load() > 0 && g_failCountdown.fetch_sub(1) == 1) {
        return nullptr;
    }
    void *p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr || !isPlane) {
        return p;
    }
    for (std::atomic<void *> &slot : g_planes) {
        void *empty = nullptr;
        if (slot.compare_exchange_strong(empty, p)) {
            ++g_livePlanes;
            return p;
        }
    }
    std::abort();  // more live planes than this binary's tests make
}

void ReleaseArray(void *p)
{
    if (p == nullptr) {
        return;
    }
    for (std::atomic<void *> &slot : g_planes) {
        void *expected = p;
        if (slot.compare_exchange_strong(expected, nullptr)) {
            --g_livePlanes;
            break;
        }
    }
    std::free(p);
}

} // namespace

void *operator new[](std::size_t size)
{
    void *p = AllocateArray(size);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return p;
}
void *operator new[](std::size_t size, const std::nothrow_t &) noexcept { return AllocateArray(size); }
void operator delete[](void *p) noexcept { ReleaseArray(p); }
void operator delete[](void *p, std::size_t) noexcept { ReleaseArray(p); }
void operator delete[](void *p, const std::nothrow_t &) noexcept { ReleaseArray(p); }

namespace mv_test {
namespace {

class WorkspaceExhaustionTest : public FovTest, public ::testing::WithParamInterface<long> {};

TEST_P(WorkspaceExhaustionTest, FailsTheStartAndLeavesNoPlaneBehind)
{
    WriteFovModel();
    FramePair frames = FovFrames(1);
    const long before = g_livePlanes.load();
    MvHandle handle = nullptr;
    g_failCountdown.store(GetParam());
    EXPECT_EQ(StartMotionVector(&handle, &frames.param), -1);
    EXPECT_EQ(g_failCountdown.load(), 0) << "the failing plane was never asked for";
    g_failCountdown.store(0);
    EXPECT_EQ(g_livePlanes.load(), before);
    EXPECT_NE(handle, nullptr);
    EXPECT_TRUE(LinesAre(log.Lines(),
                         {{Level::Info, "Enter::OnCreate"},
                          {Level::Debug, "AlgoStat = 0, modelPath = " + std::string(FOV_MODEL_DEVICE_PATH) + "."},
                          {Level::Info, "Enter::MvModelManager"},
                          {Level::Error, "create pPostProcess failed."},
                          {Level::Error, "failed to create MotionVector"}}));
    // The instance of the failed start is released as usual; nothing was loaded.
    StopMotionVector(&handle);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(CallsOf(Op::LoadFromModelDescriptions).size(), 0u);
}

// The first, a middle and the last of the 24 planes.
INSTANTIATE_TEST_SUITE_P(Planes, WorkspaceExhaustionTest, ::testing::Values(1L, 13L, 24L));

TEST_F(FovTest, WorkspaceLivesFromStartToStop)
{
    WriteFovModel();
    FramePair frames = FovFrames(1);
    const long before = g_livePlanes.load();
    MvHandle handle = StartOrFail(frames.param);
    EXPECT_EQ(g_livePlanes.load(), before + 24);
    FlowBuffer buffer(FOV_FLOW_FLOATS);
    EXPECT_EQ(ProcessMotionVector(handle, &frames.param, &buffer.out), 0);
    // A frame allocates no plane of its own.
    EXPECT_EQ(g_livePlanes.load(), before + 24);
    StopMotionVector(&handle);
    EXPECT_EQ(g_livePlanes.load(), before);
}

} // namespace
} // namespace mv_test
