// The host root from the environment: this program never calls SetHostRoot,
// so NPU_HOST_ROOT decides until the first SetHostRoot.
#include <gtest/gtest.h>

#include <cstdlib>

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

} // namespace
