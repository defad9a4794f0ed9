/*
 * Checks the temporary host root through which a user's own flow is replayed as the network's
 * output, from its making to its removal, and the fitting of a flow to the model's size. The
 * fixture points TMPDIR at a scratch folder, so roots appear there and what is left behind can be
 * counted. Create writes a model file and a raw flow file under the root, SetFlow swaps the raw
 * file, and the destructor removes the tree. Runs that end by interrupt or kill are played by
 * forked children, while the parent inspects what they leave. The sweep for stale roots is then
 * tried against folders it must take and lookalikes it must keep.
 */
#include "cli/init_flow_root.h"
#include "cli/signals.h"

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/files.h"
#include "support/flow_fixture.h"
#include "support/scratch_dir.h"

namespace mvtool {
namespace {

namespace fs = std::filesystem;

using mvtool_test::ConstantFlow;
using mvtool_test::ReadText;

// Points TMPDIR at a fresh scratch folder for one test.
class InitFlowRootTest : public testing::Test {
protected:
    void SetUp() override
    {
        temporary_ = mvtool_test::FreshScratchDir();
        // The value is copied into a string before setenv, which may invalidate the pointer that
        // getenv returned.
        const char *old = std::getenv("TMPDIR");
        oldTmpdir_ = old != nullptr ? old : "";
        // An unset TMPDIR and an empty one both leave oldTmpdir_ empty; this flag lets TearDown
        // tell them apart and restore the right state.
        hadTmpdir_ = old != nullptr;
        setenv("TMPDIR", temporary_.c_str(), 1);
    }
    void TearDown() override
    {
        if (hadTmpdir_) {
            setenv("TMPDIR", oldTmpdir_.c_str(), 1);
        } else {
            unsetenv("TMPDIR");
        }
    }
    bool TemporaryIsEmpty() const { return fs::is_empty(temporary_); }

    std::string temporary_;
    std::string oldTmpdir_;
    bool hadTmpdir_ = false;
};

TEST_F(InitFlowRootTest, ModelFileReplaysTheFlowPlanesAndGoesAway)
{
    Flow flow = ConstantFlow(768, 576, 0.0f, 0.0f);
    for (size_t i = 0; i < flow.planes.size(); ++i) {
        // Values run from -5.00 to 5.12 and repeat every 1013 floats, which does not divide the
        // row width of 768, so neighbouring rows differ. The second plane starts at index 442368,
        // which is 700 past a repeat, so it begins at 2.0 where the first begins at -5.0: swapped
        // planes or shifted rows would fail the byte comparison.
        flow.planes[i] = static_cast<float>(i % 1013) * 0.01f - 5.0f;
    }
    std::string root;
    {
        // The inner scope ends the root's life before the checks below it; the path is copied out
        // so that it can still be tested afterwards.
        InitFlowRoot initFlow;
        std::string error;
        ASSERT_TRUE(initFlow.Create(flow, &error)) << error;
        root = initFlow.Path();
        EXPECT_EQ(fs::path(root).parent_path(), fs::path(temporary_));
        const fs::path folder = fs::path(root + FOV_MODEL_DEVICE_PATH).parent_path();
        EXPECT_EQ(ReadText(root + FOV_MODEL_DEVICE_PATH),
                  "# FOV model of motionvector_cli --init-flow: the network's flow is the user's\n"
                  "input image 1 3 576 768 7\n"
                  "input image 1 3 576 768 7\n"
                  "output 1 2 576 768\n"
                  "engine replay init_flow.raw\n");
        const std::string raw = ReadText(folder / INIT_FLOW_REPLAY_FILE);
        // The size must match before memcmp, which would otherwise read past the shorter buffer.
        ASSERT_EQ(raw.size(), flow.planes.size() * sizeof(float));
        EXPECT_EQ(std::memcmp(raw.data(), flow.planes.data(), raw.size()), 0);
        // Nothing else: no temporary names left behind.
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2);
    }
    EXPECT_FALSE(fs::exists(root));
    EXPECT_TRUE(TemporaryIsEmpty());
}

// Each pair of a sequence has its own flow: the same root replays the new
// one, with nothing left beside it.
TEST_F(InitFlowRootTest, SetFlowReplacesTheReplayedFlow)
{
    InitFlowRoot initFlow;
    std::string error;
    // SetFlow needs a root made by Create; without one it fails with an error.
    EXPECT_FALSE(initFlow.SetFlow(ConstantFlow(768, 576, 1.0f, 2.0f), &error)) << "no root yet";
    EXPECT_NE(error.find("no host root"), std::string::npos) << error;
    ASSERT_TRUE(initFlow.Create(ConstantFlow(768, 576, 1.0f, 2.0f), &error)) << error;
    const Flow next = ConstantFlow(768, 576, -3.5f, 0.25f);
    ASSERT_TRUE(initFlow.SetFlow(next, &error)) << error;
    const fs::path folder = fs::path(initFlow.Path() + FOV_MODEL_DEVICE_PATH).parent_path();
    const std::string raw = ReadText(folder / INIT_FLOW_REPLAY_FILE);
    ASSERT_EQ(raw.size(), next.planes.size() * sizeof(float));
    EXPECT_EQ(std::memcmp(raw.data(), next.planes.data(), raw.size()), 0);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2);
    // A flow of another size is refused here, not resized; fitting is FitInitialFlow's work and
    // comes first.
    EXPECT_FALSE(initFlow.SetFlow(ConstantFlow(384, 288, 0.0f, 0.0f), &error)) << "not the model's size";
    EXPECT_EQ(ReadText(folder / INIT_FLOW_REPLAY_FILE), raw) << "the flow before stays";
}

// The tool takes interrupts over: one that comes while the root exists ends
// the run through the root's removal, with the interrupt's exit status.
TEST_F(InitFlowRootTest, InterruptEndsTheRunThroughTheRootsRemoval)
{
    for (int interrupt : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(interrupt);
        // A child per signal keeps the handlers and the recorded interrupt out of the test process
        // and out of the next round.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            TakeOverSignals();
            {
                InitFlowRoot initFlow;
                std::string error;
                if (!initFlow.Create(ConstantFlow(768, 576, 1.0f, 2.0f), &error) || !fs::exists(initFlow.Path())) {
                    _exit(1);
                }
                // raise returns after the handler has run, so the next check sees whether the
                // handler itself removed the root.
                raise(interrupt);
                if (!fs::exists(initFlow.Path())) {
                    _exit(2);   // removed while the run still used it
                }
            }
            // _exit runs no destructors, so the scope above has to close first for the root to be
            // removed. Status 1 means no root was made, 2 that it went too early, 3 that another
            // interrupt was recorded; success is 128 plus the signal, such as 143 for SIGTERM
            // (15).
            _exit(ReceivedInterrupt() == interrupt ? InterruptExitStatus(interrupt) : 3);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 128 + interrupt);
        EXPECT_TRUE(TemporaryIsEmpty());
    }
}

TEST_F(InitFlowRootTest, MissingTemporaryFolderIsAnError)
{
    setenv("TMPDIR", (temporary_ + "/absent").c_str(), 1);
    InitFlowRoot initFlow;
    std::string error;
    EXPECT_FALSE(initFlow.Create(ConstantFlow(768, 576, 1.0f, 2.0f), &error));
    EXPECT_NE(error.find("temporary folder"), std::string::npos) << error;
    EXPECT_TRUE(initFlow.Path().empty());
    EXPECT_TRUE(TemporaryIsEmpty());
}

// A process that makes a root and ends as a kill would end it, without its
// destructor: the root stays, its lock let go. Returns the root's path.
std::string RootOfAKilledRun()
{
    int report[2];
    if (pipe(report) != 0) {
        return "";
    }
    const pid_t child = fork();
    if (child == 0) {
        close(report[0]);
        auto *root = new InitFlowRoot();   // never destroyed
        std::string error;
        if (root->Create(ConstantFlow(768, 576, 1.0f, 2.0f), &error)) {
            const std::string &path = root->Path();
            (void)!write(report[1], path.data(), path.size());
        }
        // SIGKILL cannot be caught, so neither a handler nor a destructor gets to run. If Create
        // failed, nothing was written and the caller receives an empty path.
        raise(SIGKILL);
    }
    // The parent's copy of the write end must be closed before reading, or read would wait forever
    // for an end of file.
    close(report[1]);
    std::string path;
    char buffer[256];
    for (ssize_t got; (got = read(report[0], buffer, sizeof(buffer))) > 0;) {
        path.append(buffer, static_cast<size_t>(got));
    }
    close(report[0]);
    // Until it is reaped, an ended child still occupies its process id.
    waitpid(child, nullptr, 0);
    return path;
}

// A process id that named a process, which has ended and been reaped.
pid_t EndedProcess()
{
    const pid_t child = fork();
    if (child == 0) {
        _exit(0);
    }
    waitpid(child, nullptr, 0);
    return child;
}

TEST_F(InitFlowRootTest, StaleRootsOfKilledRunsGoEverythingElseStays)
{
    const std::string killed = RootOfAKilledRun();
    ASSERT_FALSE(killed.empty());
    ASSERT_TRUE(fs::exists(killed + FOV_MODEL_DEVICE_PATH));
    EXPECT_EQ(fs::path(killed).filename().string().rfind("motionvector_cli.", 0), 0u) << killed;

    // A live run's root: its lock is held, whatever its name says.
    InitFlowRoot live;
    std::string error;
    ASSERT_TRUE(live.Create(ConstantFlow(768, 576, 1.0f, 2.0f), &error)) << error;
    const std::string livePath = live.Path();
    const std::string disguisedLive = temporary_ + "/motionvector_cli." + std::to_string(EndedProcess()) + ".aaaaaa";
    // The name now claims an ended process while the lock is still held, so a sweep that judged by
    // the name alone would delete a root in use.
    fs::rename(livePath, disguisedLive);

    const std::string ended = std::to_string(EndedProcess());
    // The parent process serves as one that is alive but is not this test.
    const std::string alive = std::to_string(getppid());
    struct Kept {
        std::string name;
        const char *why;
    };
    // A stale root's name is the prefix, a process id and six letters or digits. The entries
    // depart from that form or name an id that cannot be taken for an ended run's; 99999999999,
    // for one, does not fit in 32 bits.
    const std::vector<Kept> kept = {
        {"motionvector_cli.XXAbc9", "the name has no process id"},
        {"motionvector_cli." + alive + ".Qx81mz", "no lock file yet, and its process lives"},
        {"other_tool." + ended + ".Qx81mz", "another prefix"},
        {"motionvector_cli." + ended + ".Qx81m", "a short suffix"},
        {"motionvector_cli." + ended + ".Qx8-mz", "not mkdtemp's letters"},
        {"motionvector_cli.0" + ended + ".Qx81mz", "a leading zero"},
        {"motionvector_cli.-1.Qx81mz", "a negative id"},
        {"motionvector_cli.1.Qx81mz", "init's id"},
        {"motionvector_cli.99999999999.Qx81mz", "an id too long"},
    };
    for (const Kept &k : kept) {
        // The inner folder shows up a sweep that empties a folder without removing it.
        fs::create_directories(temporary_ + "/" + k.name + "/inside");
    }
    // A folder of ours without a lock file, whose process is gone: caught
    // between making the folder and locking it.
    const std::string unlocked = temporary_ + "/motionvector_cli." + ended + ".Unl0ck";
    fs::create_directories(unlocked + "/inside");
    // A symlink and a plain file named like stale roots.
    fs::create_directories(temporary_ + "/target/inside");
    const std::string link = temporary_ + "/motionvector_cli." + ended + ".Symlnk";
    // The link's target has content of its own, so following the link would be noticed as well as
    // deleting it.
    fs::create_directory_symlink(temporary_ + "/target", link);
    const std::string plain = temporary_ + "/motionvector_cli." + ended + ".PlainF";
    mvtool_test::WriteBytes(plain, {'x'});

    RemoveStaleInitFlowRoots(temporary_);
    EXPECT_FALSE(fs::exists(killed));
    EXPECT_FALSE(fs::exists(unlocked));
    EXPECT_TRUE(fs::exists(disguisedLive + FOV_MODEL_DEVICE_PATH)) << "a live root was removed";
    for (const Kept &k : kept) {
        EXPECT_TRUE(fs::exists(temporary_ + "/" + k.name + "/inside")) << k.name << ": " << k.why;
    }
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(fs::exists(temporary_ + "/target/inside"));
    EXPECT_TRUE(fs::exists(plain));
    // The root goes back to the path its object knows before the destructor of live runs.
    fs::rename(disguisedLive, livePath);
}

// Another user's root, stale or not, is theirs to remove.
TEST_F(InitFlowRootTest, StaleRootsOfOtherUsersStay)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "giving a folder to another user needs root";
    }
    const std::string killed = RootOfAKilledRun();
    ASSERT_FALSE(killed.empty());
    ASSERT_EQ(chown(killed.c_str(), 4321, 4321), 0);
    // Running as root, file permissions would not stop the removal, so the folder survives only if
    // its owner is compared with the user.
    RemoveStaleInitFlowRoots(temporary_);
    EXPECT_TRUE(fs::exists(killed + FOV_MODEL_DEVICE_PATH));
    fs::remove_all(killed);
}

TEST(FitInitialFlow, ModelSizeIsKeptOtherSizesAreResizedAndScaled)
{
    Flow fitted;
    // Starts as true so that the check below proves the call wrote false.
    bool scaled = true;
    std::string error;
    const Flow exact = ConstantFlow(768, 576, 1.5f, -0.25f);
    ASSERT_TRUE(FitInitialFlow(exact, 768, 576, &fitted, &scaled, &error)) << error;
    EXPECT_FALSE(scaled);
    EXPECT_EQ(fitted.planes, exact.planes);

    // Half the width, a third of the height: u doubles, v triples.
    ASSERT_TRUE(FitInitialFlow(ConstantFlow(384, 192, 1.5f, -0.25f), 768, 576, &fitted, &scaled, &error)) << error;
    EXPECT_TRUE(scaled);
    ASSERT_EQ(fitted.width, 768);
    ASSERT_EQ(fitted.height, 576);
    // 768 / 384 = 2 takes u from 1.5 to 3.0, and 576 / 192 = 3 takes v from -0.25 to -0.75. These
    // values are exact in binary, which allows comparing the planes for equality.
    EXPECT_EQ(fitted.planes, ConstantFlow(768, 576, 3.0f, -0.75f).planes);
}

TEST(FitInitialFlow, UnknownVectorsAreRefused)
{
    // Huge finite values of either sign are refused along with NaN and infinity, so a finiteness
    // test alone would not do.
    for (float bad : {1e9f, -2e9f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        Flow flow = ConstantFlow(768, 576, 0.0f, 0.0f);
        // The v plane follows the u plane, so the index is 442368 + 768 * 3 + 5 = 444677. The u
        // value at that pixel stays a valid 0, which means both planes have to be examined, and
        // the reported position must be counted from the start of the v plane.
        flow.planes[flow.Pixels() + 768 * 3 + 5] = bad;   // v at (5, 3)
        Flow fitted;
        bool scaled = false;
        std::string error;
        EXPECT_FALSE(FitInitialFlow(flow, 768, 576, &fitted, &scaled, &error)) << bad;
        EXPECT_EQ(error, "holds an unknown or non-finite vector at pixel (5, 3); the refinement needs a flow everywhere");
    }
}

} // namespace
} // namespace mvtool
