// An FOV instance whose refinement workspace cannot be allocated. The array
// allocation functions of this binary recognise the workspace's one array (24
// planes with a little room for their alignment) and can fail it.
#include <atomic>
#include <cstdlib>
#include <new>

#include "fov_fixture.h"

namespace {

constexpr std::size_t WORKSPACE_BYTES = 24 * mv_test::FOV_PLANE_FLOATS * sizeof(float);
// Addresses of the live workspaces: a float array is released without its
// size, so a workspace is known again by its address.
constexpr int WORKSPACE_SLOTS = 256;
std::atomic<void *> g_workspaces[WORKSPACE_SLOTS];
std::atomic<long> g_liveWorkspaces {0};
// Counts down on every workspace allocation; the one that takes it to 0 fails.
std::atomic<long> g_failCountdown {0};

void *AllocateArray(std::size_t size)
{
    const bool isWorkspace = size >= WORKSPACE_BYTES && size <= WORKSPACE_BYTES + 4096;
    if (isWorkspace && g_failCountdown.load() > 0 && g_failCountdown.fetch_sub(1) == 1) {
        return nullptr;
    }
    void *p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr || !isWorkspace) {
        return p;
    }
    for (std::atomic<void *> &slot : g_workspaces) {
        void *empty = nullptr;
        if (slot.compare_exchange_strong(empty, p)) {
            ++g_liveWorkspaces;
            return p;
        }
    }
    std::abort();  // more live workspaces than this binary's tests make
}

void ReleaseArray(void *p)
{
    if (p == nullptr) {
        return;
    }
    for (std::atomic<void *> &slot : g_workspaces) {
        void *expected = p;
        if (slot.compare_exchange_strong(expected, nullptr)) {
            --g_liveWorkspaces;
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

TEST_P(WorkspaceExhaustionTest, FailsTheStartAndLeavesNothingBehind)
{
    WriteFovModel();
    FramePair frames = FovFrames(1);
    const long before = g_liveWorkspaces.load();
    MvHandle handle = nullptr;
    g_failCountdown.store(GetParam());
    EXPECT_EQ(StartMotionVector(&handle, &frames.param), -1);
    EXPECT_EQ(g_failCountdown.load(), 0) << "the workspace was never asked for";
    g_failCountdown.store(0);
    EXPECT_EQ(g_liveWorkspaces.load(), before);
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

// The workspace is the instance's one array of its size.
INSTANTIATE_TEST_SUITE_P(Workspace, WorkspaceExhaustionTest, ::testing::Values(1L));

TEST_F(FovTest, WorkspaceLivesFromStartToStop)
{
    WriteFovModel();
    FramePair frames = FovFrames(1);
    const long before = g_liveWorkspaces.load();
    MvHandle handle = StartOrFail(frames.param);
    EXPECT_EQ(g_liveWorkspaces.load(), before + 1);
    FlowBuffer buffer(FOV_FLOW_FLOATS);
    EXPECT_EQ(ProcessMotionVector(handle, &frames.param, &buffer.out), 0);
    // A frame allocates no workspace of its own.
    EXPECT_EQ(g_liveWorkspaces.load(), before + 1);
    StopMotionVector(&handle);
    EXPECT_EQ(g_liveWorkspaces.load(), before);
}

} // namespace
} // namespace mv_test
