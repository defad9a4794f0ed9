// The runtime stand-in's own lines follow HILOG_HOST_LEVEL as the logger's
// do, and reach the calling thread's record of Error lines whatever the
// level. Its own process: the level is read from the environment once.
#include <gtest/gtest.h>

#include <cstdlib>

#include "hilog/thread_errors.h"
#include "npu_test_support.h"

namespace {

TEST(NpuQuietLevel, NoneHidesTheRuntimesLinesButTheyAreStillRecorded)
{
    // Must come before the first call into the runtime, since a later change of the variable would
    // no longer be seen.
    ASSERT_EQ(setenv("HILOG_HOST_LEVEL", "none", 1), 0);
    const std::string root = npu_test::TestScratchDir();
    npu_host::SetHostRoot(root);
    // This model loads although its raw file is missing, because the file is opened by the run and
    // not by the load. That gives a failure of a second kind, after a successful load.
    npu_test::WriteText(root + "/replay.om", "output 1 2 2 2\nengine replay missing.raw\n");
    AiModelManagerProxy *proxy = AiModelManagerProxy::GetInstance();
    ORNU_ModelManager *manager = proxy->ORNU_ModelManager_create(nullptr);
    npu_test::Description missing("MvModel", "/none.om");
    npu_test::Description replay("MvModel", "/replay.om");

    // The capture spans both failures, so a line printed by either would show up in the comparison
    // with the empty text below.
    testing::internal::CaptureStderr();
    HiLogHostBeginThreadErrors();
    EXPECT_EQ(proxy->ORNU_ModelManager_loadFromModelDescriptions(manager, &missing.record, 1),
              npu_host::kLoadUnreadableFile);
    ASSERT_EQ(proxy->ORNU_ModelManager_loadFromModelDescriptions(manager, &replay.record, 1), npu_host::kLoadOk);
    ORNU_TensorBuffer *output = proxy->ORNU_TensorBuffer_create(1, 2, 2, 2);
    EXPECT_EQ(proxy->ORNU_ModelManager_runModel(manager, nullptr, 0, &output, 1, 1000, "MvModel"),
              npu_host::kRunEngineFailed);
    char record[1024];
    HiLogHostEndThreadErrors(record, sizeof(record));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // The failures are recorded in call order, one line each, and the successful load between them
    // adds none.
    EXPECT_EQ(std::string(record), "npu_host: cannot load model 'MvModel': " + root + "/none.om: cannot be read\n" +
                                       "npu_host: run of model 'MvModel' failed: replay: cannot open " + root +
                                       "/missing.raw\n");
    // The later successful load has not cleared the text of the first one's failure.
    EXPECT_NE(npu_host::LastLoadError().find("/none.om: cannot be read"), std::string::npos)
        << npu_host::LastLoadError();

    proxy->ORNU_TensorBuffer_destroy(output);
    proxy->ORNU_ModelManager_unloadModel(manager);
    proxy->ORNU_ModelManager_destroy(manager);
}

} // namespace
