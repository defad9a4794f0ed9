// The host root from the environment: this program never calls SetHostRoot,
// so NPU_HOST_ROOT decides until the first SetHostRoot, and without it the
// prefix's root beside the library, which a build tree does not have.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "npu_test_support.h"

namespace {

TEST(NpuEnvironmentRoot, IsUsedUntilTheHostSetsARoot)
{
    const std::string root = npu_test::TestScratchDir() + "/envroot";
    npu_test::WriteText(root + "/vendor/m.om", "output 1 2 3 3\nengine zero\n");

    ASSERT_EQ(unsetenv("NPU_HOST_ROOT"), 0);
    EXPECT_EQ(npu_host::HostRoot(), "");
    EXPECT_EQ(npu_host::ResolvePath("/vendor/m.om"), "/vendor/m.om");

    ASSERT_EQ(setenv("NPU_HOST_ROOT", (root + "/").c_str(), 1), 0);
    EXPECT_EQ(npu_host::HostRoot(), root);
    EXPECT_EQ(npu_host::ResolvePath("/vendor/m.om"), root + "/vendor/m.om");

    AiModelManagerProxy *proxy = AiModelManagerProxy::GetInstance();
    ORNU_ModelManager *manager = proxy->ORNU_ModelManager_create(nullptr);
    npu_test::Description description("M", "/vendor/m.om");
    EXPECT_EQ(proxy->ORNU_ModelManager_loadFromModelDescriptions(manager, &description.record, 1), npu_host::kLoadOk)
        << npu_host::LastLoadError();
    proxy->ORNU_ModelManager_destroy(manager);

    // Once set, even to nothing, the host's root wins over the environment.
    npu_host::SetHostRoot("/elsewhere");
    EXPECT_EQ(npu_host::ResolvePath("/vendor/m.om"), "/elsewhere/vendor/m.om");
    npu_host::SetHostRoot("");
    EXPECT_EQ(npu_host::ResolvePath("/vendor/m.om"), "/vendor/m.om");
    unsetenv("NPU_HOST_ROOT");
}

TEST(NpuMissingRoot, TheLoadErrorSaysThatNoRootWasThere)
{
    // Each test of this program runs in a process of its own: the level is
    // read once, before the first line.
    ASSERT_EQ(setenv("HILOG_HOST_LEVEL", "error", 1), 0);
    ASSERT_EQ(unsetenv("NPU_HOST_ROOT"), 0);
    const std::string beside = std::filesystem::path(NPU_ROOT_BESIDE_LIBRARY).lexically_normal().string();
    ASSERT_FALSE(std::filesystem::exists(beside)) << "a build tree has no installed host root";
    AiModelManagerProxy *proxy = AiModelManagerProxy::GetInstance();
    ORNU_ModelManager *manager = proxy->ORNU_ModelManager_create(nullptr);
    npu_test::Description description("M", "/vendor/none.om");
    const std::string expected = "/vendor/none.om: cannot be read (no host root: NPU_HOST_ROOT is not set, and there is no " +
                                 beside + ")";

    testing::internal::CaptureStderr();
    EXPECT_EQ(proxy->ORNU_ModelManager_loadFromModelDescriptions(manager, &description.record, 1),
              npu_host::kLoadUnreadableFile);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "npu_host: cannot load model 'M': " + expected + "\n");
    EXPECT_EQ(npu_host::LastLoadError(), "model 'M': " + expected);

    // An empty NPU_HOST_ROOT is no root either; a root in effect needs no note.
    ASSERT_EQ(setenv("NPU_HOST_ROOT", "", 1), 0);
    EXPECT_EQ(npu_host::HostRoot(), "");
    proxy->ORNU_ModelManager_loadFromModelDescriptions(manager, &description.record, 1);
    EXPECT_NE(npu_host::LastLoadError().find("(no host root: NPU_HOST_ROOT is not set"), std::string::npos);
    const std::string root = npu_test::TestScratchDir();
    ASSERT_EQ(setenv("NPU_HOST_ROOT", root.c_str(), 1), 0);
    proxy->ORNU_ModelManager_loadFromModelDescriptions(manager, &description.record, 1);
    EXPECT_EQ(npu_host::LastLoadError(), "model 'M': " + root + "/vendor/none.om: cannot be read");
    npu_host::SetHostRoot("");
    ASSERT_EQ(unsetenv("NPU_HOST_ROOT"), 0);
    proxy->ORNU_ModelManager_loadFromModelDescriptions(manager, &description.record, 1);
    EXPECT_EQ(npu_host::LastLoadError(), "model 'M': /vendor/none.om: cannot be read");
    proxy->ORNU_ModelManager_destroy(manager);
}

} // namespace
