// The logger stand-in: capture in order with level, label and exact text,
// standard error filtered by level, the logging thread recorded.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "hilog/log.h"
#include "hilog/log_capture.h"
#include "hilog/thread_errors.h"

namespace {

using OHOS::HiviewDFX::HiLog;
using OHOS::HiviewDFX::HiLogLabel;
using OHOS::HiviewDFX::LOG_CORE;
namespace host = OHOS::HiviewDFX::host;
using host::Level;

const HiLogLabel kLabel = {LOG_CORE, 0xD002BA1, "MotionVecotr"};

// Capture runs from SetUp to TearDown. The stderr level lives outside the fixture, so it is saved
// and put back; otherwise a level set by one test would still hold in the next test of the same
// process.
class HiLogTest : public testing::Test {
protected:
    void SetUp() override
    {
        previous_ = host::StderrLevel();
        host::StartCapture();
    }
    void TearDown() override
    {
        // Some tests have already stopped the capture in their body, so this call also has to work
        // when none is running.
        host::StopCapture();
        host::SetStderrLevel(previous_);
    }
    Level previous_ = Level::Info;
};

TEST_F(HiLogTest, CapturesEveryLevelInOrderWithLabelAndFormattedText)
{
    // With None no line reaches standard error, yet all five must still be captured.
    host::SetStderrLevel(Level::None);
    HiLog::Info(kLabel, "MotionVectorAlgo: OnProcess(%lld)us.", 1234LL);
    HiLog::Error(kLabel, "%s(%d), memcopy  error", "OnProcess", 61);
    HiLog::Debug(kLabel, "sigma=%.2f", 0.5);
    HiLog::Warn(kLabel, "plain");
    // A label that differs from kLabel in type, domain and tag, so the checks on records[4] show
    // that the label is stored with each record.
    HiLog::Fatal(HiLogLabel{OHOS::HiviewDFX::LOG_INIT, 0x1, "other"}, "%c%c", 'o', 'k');
    std::vector<host::LogRecord> records = host::StopCapture();
    // An ASSERT, because the indexing below would run past the end of a shorter vector.
    ASSERT_EQ(records.size(), 5u);
    const std::vector<std::pair<Level, std::string>> expected = {
        {Level::Info, "MotionVectorAlgo: OnProcess(1234)us."},
        {Level::Error, "OnProcess(61), memcopy  error"},
        {Level::Debug, "sigma=0.50"},
        {Level::Warn, "plain"},
        {Level::Fatal, "ok"},
    };
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(records[i].level, expected[i].first) << i;
        EXPECT_EQ(records[i].text, expected[i].second) << i;
    }
    EXPECT_EQ(records[0].type, LOG_CORE);
    EXPECT_EQ(records[0].domain, 0xD002BA1u);
    EXPECT_EQ(records[0].tag, "MotionVecotr");
    EXPECT_EQ(records[4].type, OHOS::HiviewDFX::LOG_INIT);
    EXPECT_EQ(records[4].domain, 0x1u);
    EXPECT_EQ(records[4].tag, "other");
}

TEST_F(HiLogTest, KeepsTrailingNewlinesAndLongTextsWhole)
{
    host::SetStderrLevel(Level::None);
    // Long enough to show a cut by a formatting buffer smaller than 5000 characters.
    const std::string longText(5000, 'x');
    HiLog::Error(kLabel, "%s ModelManager_loadFromModelDescriptions failed! ret=%d\n", "LoadModel", -3);
    HiLog::Info(kLabel, "%s", longText.c_str());
    // Captured reads the records while the capture goes on; TearDown ends it.
    std::vector<host::LogRecord> records = host::Captured();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].text, "LoadModel ModelManager_loadFromModelDescriptions failed! ret=-3\n");
    EXPECT_EQ(records[1].text, longText);
}

TEST_F(HiLogTest, ReturnsTheLengthOfTheText)
{
    host::SetStderrLevel(Level::None);
    // The result counts the formatted text without label or newline: "42-abc" is 2 + 1 + 3 = 6
    // characters.
    EXPECT_EQ(HiLog::Info(kLabel, "%d-%s", 42, "abc"), 6);
    EXPECT_EQ(HiLog::Info(kLabel, "%s", ""), 0);
}

// The threshold applies to standard error alone: at Error one of the three lines is written there,
// but all three are captured.
TEST_F(HiLogTest, CaptureIsIndependentOfTheStderrLevel)
{
    host::SetStderrLevel(Level::Error);
    testing::internal::CaptureStderr();
    HiLog::Debug(kLabel, "debug %d", 1);
    HiLog::Info(kLabel, "info %d", 2);
    HiLog::Error(kLabel, "error %d", 3);
    const std::string written = testing::internal::GetCapturedStderr();
    EXPECT_EQ(written, "E D002BA1/MotionVecotr: error 3\n");
    std::vector<host::LogRecord> records = host::Captured();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].text, "debug 1");
}

// A threshold and the exact standard error output expected when one line of each level is logged.
struct FilterCase {
    Level threshold;
    std::string written;
};

// googletest finds this overload by argument-dependent lookup and names the level in its messages.
void PrintTo(const FilterCase &c, std::ostream *os)
{
    *os << host::LevelName(c.threshold);
}

class HiLogFilter : public HiLogTest, public testing::WithParamInterface<FilterCase> {};

// The lines are logged in rising severity, so the expected output is a tail of the same sequence:
// threshold Warn drops d and i and leaves w, e, f.
TEST_P(HiLogFilter, WritesLinesAtOrAboveTheLevelToStderr)
{
    host::SetStderrLevel(GetParam().threshold);
    EXPECT_EQ(host::StderrLevel(), GetParam().threshold);
    testing::internal::CaptureStderr();
    HiLog::Debug(kLabel, "d");
    HiLog::Info(kLabel, "i");
    HiLog::Warn(kLabel, "w");
    HiLog::Error(kLabel, "e");
    HiLog::Fatal(kLabel, "f");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), GetParam().written);
}

// The written form is the level's letter, the domain in upper-case hex without 0x, a slash, the
// tag, then the text and a newline.
const std::string kD = "D D002BA1/MotionVecotr: d\n";
const std::string kI = "I D002BA1/MotionVecotr: i\n";
const std::string kW = "W D002BA1/MotionVecotr: w\n";
const std::string kE = "E D002BA1/MotionVecotr: e\n";
const std::string kF = "F D002BA1/MotionVecotr: f\n";

INSTANTIATE_TEST_SUITE_P(Levels, HiLogFilter,
                         testing::Values(FilterCase{Level::Debug, kD + kI + kW + kE + kF},
                                         FilterCase{Level::Info, kI + kW + kE + kF},
                                         FilterCase{Level::Warn, kW + kE + kF}, FilterCase{Level::Error, kE + kF},
                                         FilterCase{Level::Fatal, kF}, FilterCase{Level::None, ""}));

TEST_F(HiLogTest, StopEndsCaptureAndStartBeginsAfresh)
{
    host::SetStderrLevel(Level::None);
    HiLog::Info(kLabel, "one");
    // StopCapture hands over the records and leaves none behind, so Captured is empty below even
    // though another line was logged in between.
    EXPECT_EQ(host::StopCapture().size(), 1u);
    HiLog::Info(kLabel, "not captured");
    EXPECT_TRUE(host::Captured().empty());
    host::StartCapture();
    HiLog::Info(kLabel, "two");
    HiLog::Info(kLabel, "three");
    // Clearing drops "two" and "three" but does not end the capture, so "four" is the one record
    // left.
    host::ClearCaptured();
    HiLog::Info(kLabel, "four");
    std::vector<host::LogRecord> records = host::Captured();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].text, "four");
    host::StopCapture();
    // "four" was still held when the capture stopped; the new capture must not bring it back.
    host::StartCapture();
    EXPECT_TRUE(host::Captured().empty());
}

TEST_F(HiLogTest, RecordsTheLoggingThreadAndKeepsEachThreadsOrder)
{
    host::SetStderrLevel(Level::None);
    HiLog::Info(kLabel, "main");
    constexpr int kThreads = 4;
    constexpr int kLines = 200;
    std::vector<std::thread> threads;
    // Sized before the threads start, so each thread writes its own element and the vector never
    // reallocates under them. The elements are read after the joins.
    std::vector<std::thread::id> ids(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &ids] {
            ids[t] = std::this_thread::get_id();
            for (int line = 0; line < kLines; ++line) {
                HiLog::Info(kLabel, "%d %d", t, line);
            }
        });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    std::vector<host::LogRecord> records = host::StopCapture();
    // One line from the main thread and 4 * 200 from the others, 801 in all.
    ASSERT_EQ(records.size(), 1u + kThreads * kLines);
    EXPECT_EQ(records[0].thread, std::this_thread::get_id());
    // The line number expected next from each thread. Lines of different threads may interleave
    // freely; within one thread they must count up from 0.
    std::vector<int> next(kThreads, 0);
    for (size_t i = 1; i < records.size(); ++i) {
        int t = -1;
        int line = -1;
        // The ASSERTs here and below stop the test before a bad t is used as an index into ids and
        // next.
        ASSERT_EQ(std::sscanf(records[i].text.c_str(), "%d %d", &t, &line), 2) << records[i].text;
        ASSERT_GE(t, 0);
        ASSERT_LT(t, kThreads);
        EXPECT_EQ(records[i].thread, ids[t]);
        EXPECT_EQ(line, next[t]) << "thread " << t << " out of order";
        next[t] = line + 1;
    }
}

TEST(HiLogLevelName, IsOneLetterPerLevel)
{
    EXPECT_STREQ(host::LevelName(Level::Debug), "D");
    EXPECT_STREQ(host::LevelName(Level::Info), "I");
    EXPECT_STREQ(host::LevelName(Level::Warn), "W");
    EXPECT_STREQ(host::LevelName(Level::Error), "E");
    EXPECT_STREQ(host::LevelName(Level::Fatal), "F");
}

} // namespace

// The C record of a thread's Error lines, for hosts without the C++ capture.
std::string EndThreadErrors(size_t size = 4096)
{
    // One byte more than the callee is told about; the '#' in it must survive, which shows a write
    // past size.
    std::vector<char> buffer(size + 1, '#');
    const size_t length = HiLogHostEndThreadErrors(buffer.data(), size);
    EXPECT_EQ(buffer[size], '#') << "wrote past the buffer";
    std::string text(buffer.data());
    // The returned length is that of the whole record, while the copied text leaves room for its
    // terminator: with size 4 and length 7, three characters arrive.
    EXPECT_EQ(text.size(), std::min(length, size > 0 ? size - 1 : 0));
    return text;
}

TEST_F(HiLogTest, ThreadErrorsKeepTheErrorAndFatalLinesOfTheCallingThreadInOrder)
{
    host::SetStderrLevel(Level::None);
    HiLog::Error(kLabel, "before the record");
    HiLogHostBeginThreadErrors();
    HiLog::Info(kLabel, "info");
    HiLog::Error(kLabel, "first %d", 1);
    // Logged and joined while this thread's record is open, so its absence from the result comes
    // from the thread and not from timing.
    std::thread other([] { HiLog::Error(kLabel, "another thread"); });
    other.join();
    HiLog::Debug(kLabel, "debug");
    HiLog::Warn(kLabel, "warn");
    HiLog::Fatal(kLabel, "second");
    // Two trailing newlines go in and one comes out: each recorded line ends in exactly one
    // newline, whether its text had none or several.
    HiLog::Error(kLabel, "%s failed! ret=%d\n\n", "LoadModel", -4);
    EXPECT_EQ(EndThreadErrors(), "first 1\nsecond\nLoadModel failed! ret=-4\n");
    HiLog::Error(kLabel, "after the record");
    // The first call ended the record, so neither its old lines nor the line logged since then
    // appear.
    EXPECT_EQ(EndThreadErrors(), "");
    // A new record starts empty.
    HiLogHostBeginThreadErrors();
    HiLog::Error(kLabel, "third");
    // Beginning again while a record is open discards what it held, here "third".
    HiLogHostBeginThreadErrors();
    EXPECT_EQ(EndThreadErrors(), "");
}

TEST_F(HiLogTest, ThreadErrorsAreCutToTheBufferAndReportTheirLength)
{
    host::SetStderrLevel(Level::None);
    HiLogHostBeginThreadErrors();
    HiLog::Error(kLabel, "abcdef");
    std::vector<char> buffer(5, '#');
    // "abcdef" and its newline make 7 bytes. A buffer of 4 takes "abc" and the terminator, and the
    // byte after it stays untouched.
    EXPECT_EQ(HiLogHostEndThreadErrors(buffer.data(), 4), 7u);
    EXPECT_STREQ(buffer.data(), "abc");
    EXPECT_EQ(buffer[4], '#');

    HiLogHostBeginThreadErrors();
    HiLog::Error(kLabel, "gone");
    // A null buffer of size 0 still yields the length, 5 for "gone" and its newline. It also ends
    // the record, so the text is lost and the next call finds nothing.
    EXPECT_EQ(HiLogHostEndThreadErrors(nullptr, 0), 5u);
    EXPECT_EQ(HiLogHostEndThreadErrors(buffer.data(), 5), 0u);
    EXPECT_STREQ(buffer.data(), "");
}

TEST_F(HiLogTest, ThreadErrorsKeepWholeLinesUpTo16KiB)
{
    host::SetStderrLevel(Level::None);
    const std::string line(999, 'x');   // 1000 bytes with its newline
    HiLogHostBeginThreadErrors();
    for (int i = 0; i < 20; ++i) {
        HiLog::Error(kLabel, "%s", line.c_str());
    }
    HiLog::Error(kLabel, "short");
    // 65536 bytes exceed the record's limit, so the cut seen here is the record's own and not the
    // buffer's.
    const std::string text = EndThreadErrors(1 << 16);
    // A 17th line would bring the record to 17000 bytes, over 16384, and is left out whole instead
    // of being split.
    EXPECT_EQ(text.size(), 16000u);
    EXPECT_EQ(text.find("short"), std::string::npos);
    EXPECT_EQ(text.substr(15000), line + "\n");
}
