// The logger's standard-error level from the environment, read when the
// logger is first used (so this program sets it before any line).
#include <gtest/gtest.h>

#include <cstdlib>

#include "hilog/log.h"
#include "hilog/log_capture.h"

namespace {

namespace host = OHOS::HiviewDFX::host;

TEST(HiLogEnvironmentLevel, ComesFromHilogHostLevel)
{
    ASSERT_EQ(setenv("HILOG_HOST_LEVEL", "error", 1), 0);
    EXPECT_EQ(host::StderrLevel(), host::Level::Error);
    testing::internal::CaptureStderr();
    OHOS::HiviewDFX::HiLog::Info({OHOS::HiviewDFX::LOG_CORE, 0xD002BA1, "MotionVecotr"}, "hidden");
    OHOS::HiviewDFX::HiLog::Error({OHOS::HiviewDFX::LOG_CORE, 0xD002BA1, "MotionVecotr"}, "shown");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "E D002BA1/MotionVecotr: shown\n");
}

} // namespace
