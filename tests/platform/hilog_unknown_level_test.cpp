// An unknown HILOG_HOST_LEVEL: reported once on standard error, and info is
// used. Its own process: the level is read from the environment once.
#include <gtest/gtest.h>

#include <cstdlib>

#include "hilog/log.h"
#include "hilog/log_capture.h"

namespace {

namespace host = OHOS::HiviewDFX::host;

TEST(HiLogUnknownLevel, IsReportedOnceAndMeansInfo)
{
    ASSERT_EQ(setenv("HILOG_HOST_LEVEL", "bogus", 1), 0);
    const OHOS::HiviewDFX::HiLogLabel label{OHOS::HiviewDFX::LOG_CORE, 0xD002BA1, "MotionVecotr"};
    testing::internal::CaptureStderr();
    OHOS::HiviewDFX::HiLog::Debug(label, "hidden");
    OHOS::HiviewDFX::HiLog::Info(label, "shown");
    OHOS::HiviewDFX::HiLog::Info(label, "shown again");
    EXPECT_EQ(host::EnvironmentLevel(), host::Level::Info);
    EXPECT_EQ(host::StderrLevel(), host::Level::Info);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "hilog: HILOG_HOST_LEVEL 'bogus' is none of debug, info, warn, error, fatal, none; using info\n"
              "I D002BA1/MotionVecotr: shown\n"
              "I D002BA1/MotionVecotr: shown again\n");
}

} // namespace
