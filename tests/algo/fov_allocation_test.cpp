// An FOV instance whose refinement workspace cannot be allocated. The array
// allocation functions of this binary recognise the workspace's one array (24
// planes with a little room for their alignment) and can fail it.
#include "fov_fixture.h"
#include "tests/support/array_allocations.h"

namespace {

constexpr std::size_t WORKSPACE_BYTES = 24 * mv_test::FOV_PLANE_FLOATS * sizeof(float);

// Before main, so that only arrays of the workspace's size are ever counted.
struct CountWorkspacesOnly {
    CountWorkspacesOnly() { mv_test::arrays::CountSizes(WORKSPACE_BYTES, WORKSPACE_BYTES + 4096); }
} g_countWorkspacesOnly;

} // namespace

namespace mv_test {
namespace {

namespace arrays = mv_test::arrays;

class WorkspaceExhaustionTest : public FovTest, public ::testing::WithParamInterface<long> {};

TEST_P(WorkspaceExhaustionTest, FailsTheStartAndLeavesNothingBehind)
{
    WriteFovModel();
    FramePair frames = FovFrames(1);
    const long before = arrays::Live();
    MvHandle handle = nullptr;
    {
        arrays::FailNth fail(GetParam());
        EXPECT_EQ(StartMotionVector(&handle, &frames.param), -1);
        EXPECT_TRUE(fail.Reached()) << "the workspace was never asked for";
    }
    EXPECT_EQ(arrays::Live(), before);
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
    const long before = arrays::Live();
    MvHandle handle = StartOrFail(frames.param);
    EXPECT_EQ(arrays::Live(), before + 1);
    FlowBuffer buffer(FOV_FLOW_FLOATS);
    EXPECT_EQ(ProcessMotionVector(handle, &frames.param, &buffer.out), 0);
    // A frame allocates no workspace of its own.
    EXPECT_EQ(arrays::Live(), before + 1);
    StopMotionVector(&handle);
    EXPECT_EQ(arrays::Live(), before);
}

} // namespace
} // namespace mv_test
