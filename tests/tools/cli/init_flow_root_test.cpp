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
        const char *old = std::getenv("TMPDIR");
        oldTmpdir_ = old != nullptr ? old : "";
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
        flow.planes[i] = static_cast<float>(i % 1013) * 0.01f - 5.0f;
    }
    std::string root;
    {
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
        ASSERT_EQ(raw.size(), flow.planes.size() * sizeof(float));
        EXPECT_EQ(std::memcmp(raw.data(), flow.planes.data(), raw.size()), 0);
        // Nothing else: no temporary names left behind.
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2);
    }
    EXPECT_FALSE(fs::exists(root));
    EXPECT_TRUE(TemporaryIsEmpty());
}

// The tool takes interrupts over: one that comes while the root exists ends
// the run through the root's removal, with the interrupt's exit status.
TEST_F(InitFlowRootTest, InterruptEndsTheRunThroughTheRootsRemoval)
{
    for (int interrupt : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(interrupt);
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
                raise(interrupt);
                if (!fs::exists(initFlow.Path())) {
                    _exit(2);   // removed while the run still used it
                }
            }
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

TEST(FitInitialFlow, ModelSizeIsKeptOtherSizesAreResizedAndScaled)
{
    Flow fitted;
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
    EXPECT_EQ(fitted.planes, ConstantFlow(768, 576, 3.0f, -0.75f).planes);
}

TEST(FitInitialFlow, UnknownVectorsAreRefused)
{
    for (float bad : {1e9f, -2e9f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        Flow flow = ConstantFlow(768, 576, 0.0f, 0.0f);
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
