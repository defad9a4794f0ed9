// FOV instances on several threads: each refines on its own workspace, and
// every flow equals the one the same frames give when run alone.
#include <cstring>
#include <thread>

#include "fov_fixture.h"

namespace mv_test {
namespace {

// The flows of `frames` through a fresh instance of `param`'s model, one
// after the other; empty when a start or a frame fails.
std::vector<std::vector<float>> RunAlone(const MVFovParamIn &param, const std::vector<const FramePair *> &frames,
                                         size_t floats)
{
    // Starts its own instance, runs the frames in order and copies each flow out, so that calls on
    // different threads share no handle or buffer.
    std::vector<std::vector<float>> flows;
    MvHandle handle = nullptr;
    if (StartMotionVector(&handle, &param) == 0) {
        for (const FramePair *pair : frames) {
            FlowBuffer buffer(floats);
            if (ProcessMotionVector(handle, &pair->param, &buffer.out) != 0 || !buffer.GuardIntact()) {
                // Flows gathered so far are dropped, so a caller that checks for two flows notices
                // any failed frame or overwritten guard.
                flows.clear();
                break;
            }
            // Only the first `floats` values are copied; the guard behind them in the storage is
            // no part of the flow.
            flows.emplace_back(buffer.storage.begin(), buffer.storage.begin() + static_cast<ptrdiff_t>(floats));
        }
    }
    // Reached after a failed start or frame too, so the instance is released on each path.
    StopMotionVector(&handle);
    return flows;
}

// Compares bit patterns and not float values: 0.0 and -0.0 count as different, while two NaNs with
// the same bits count as equal. The sizes are checked first so that memcmp stays within both
// vectors.
bool SameBits(const std::vector<std::vector<float>> &a, const std::vector<std::vector<float>> &b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); i++) {
        if (a[i].size() != b[i].size() || std::memcmp(a[i].data(), b[i].data(), a[i].size() * sizeof(float)) != 0) {
            return false;
        }
    }
    return true;
}

// The expected flows come from runs one after the other, made before any thread starts. The same
// runs are then repeated on two threads and must match bit for bit.
TEST_F(FovTest, TwoFovInstancesOnTwoThreadsRefineAsAlone)
{
    WriteFovModel();
    const FramePair a1 = TexturedFovFrames(1);
    const FramePair a2 = TexturedFovFrames(2);
    const FramePair b1 = TexturedFovFrames(3);
    const FramePair b2 = TexturedFovFrames(4);
    const std::vector<const FramePair *> framesA = {&a1, &a2};
    const std::vector<const FramePair *> framesB = {&b1, &b2};
    const std::vector<std::vector<float>> aloneA = RunAlone(a1.param, framesA, FOV_FLOW_FLOATS);
    const std::vector<std::vector<float>> aloneB = RunAlone(b1.param, framesB, FOV_FLOW_FLOATS);
    ASSERT_EQ(aloneA.size(), 2u);
    ASSERT_EQ(aloneB.size(), 2u);
    // If both sets gave the same flows, a mix-up between the instances' workspaces could go
    // unseen, so the test stops here.
    ASSERT_FALSE(SameBits(aloneA, aloneB)) << "different frames must give different flows";

    std::vector<std::vector<float>> togetherA;
    std::vector<std::vector<float>> togetherB;
    // Made for two arrivals, one from each thread, so that both begin their instances at about the
    // same time and overlap.
    StartLine start(2);
    std::thread threadA([&] {
        start.ArriveAndWait();
        togetherA = RunAlone(a1.param, framesA, FOV_FLOW_FLOATS);
    });
    std::thread threadB([&] {
        start.ArriveAndWait();
        togetherB = RunAlone(b1.param, framesB, FOV_FLOW_FLOATS);
    });
    // Both results are written by the threads through references, so they may be read only after
    // the joins.
    threadA.join();
    threadB.join();
    EXPECT_TRUE(SameBits(togetherA, aloneA));
    EXPECT_TRUE(SameBits(togetherB, aloneB));
}

TEST_F(FovTest, FovAndQbhdInstancesAtOnceGiveTheirFlowsAlone)
{
    WriteFovModel();
    WriteQbhdModel();
    const FramePair fov1 = TexturedFovFrames(5);
    const FramePair fov2 = TexturedFovFrames(6);
    const FramePair qbhd1 = QbhdFrames(7);
    const FramePair qbhd2 = QbhdFrames(8);
    const std::vector<const FramePair *> fovFrames = {&fov1, &fov2};
    const std::vector<const FramePair *> qbhdFrames = {&qbhd1, &qbhd2};
    const std::vector<std::vector<float>> fovAlone = RunAlone(fov1.param, fovFrames, FOV_FLOW_FLOATS);
    ASSERT_EQ(fovAlone.size(), 2u);
    // Ties the serial run to the independent reference, so that the later comparison is not just
    // between two equally wrong flows.
    EXPECT_TRUE(std::memcmp(fovAlone[0].data(), ReferenceRefinement(fov1, networkFlow).data(), FOV_FLOW_BYTES) == 0);

    std::vector<std::vector<float>> fovTogether;
    std::vector<std::vector<float>> qbhdTogether;
    StartLine start(2);
    std::thread fovThread([&] {
        start.ArriveAndWait();
        fovTogether = RunAlone(fov1.param, fovFrames, FOV_FLOW_FLOATS);
    });
    std::thread qbhdThread([&] {
        start.ArriveAndWait();
        // This thread needs the QBHD flow size, as RunAlone sizes its buffer and its copy from
        // this argument.
        qbhdTogether = RunAlone(qbhd1.param, qbhdFrames, QBHD_FLOW_FLOATS);
    });
    fovThread.join();
    qbhdThread.join();
    EXPECT_TRUE(SameBits(fovTogether, fovAlone));
    // The QBHD model hands the replayed flow over unchanged, frame after frame.
    ASSERT_EQ(qbhdTogether.size(), 2u);
    // Both QBHD frames are compared with the fixture's replayed flow, so no serial QBHD run is
    // needed as a baseline.
    for (const std::vector<float> &qbhdFlow : qbhdTogether) {
        EXPECT_EQ(std::memcmp(qbhdFlow.data(), flow.data(), QBHD_FLOW_BYTES), 0);
    }
}

} // namespace
} // namespace mv_test
