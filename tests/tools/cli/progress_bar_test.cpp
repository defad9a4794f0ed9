/*
 * Checks the text of a progress bar and the exact bytes a ProgressBar writes when log lines come
 * between its updates. The bytes matter because the bar shares its line with the log: it has to be
 * wiped before a log line and drawn again after it, unless it was never drawn, was finished or is
 * disabled.
 */
#include "cli/progress_bar.h"

#include <cstdio>

#include <gtest/gtest.h>

namespace mvtool {
namespace {

TEST(ProgressBar, RendersTheShareDoneAndTheCount)
{
    struct Case {
        int done;
        int total;
        const char *text;
    };
    // With 10 cells, 1 of 4 and 3 of 12 both come to 2.5 and show 2. The count is padded to the
    // width of the total, hence the two spaces before 3/12.
    const Case cases[] = {
        {0, 4, "[----------] 0/4 pairs"},
        {1, 4, "[##--------] 1/4 pairs"},
        {4, 4, "[##########] 4/4 pairs"},
        {3, 12, "[##--------]  3/12 pairs"},
        {6, 4, "[##########] 6/4 pairs"},   // an estimated total that was too small
        {7, 0, "7 pairs"},                   // no total known
    };
    for (const Case &c : cases) {
        EXPECT_EQ(RenderProgress(c.done, c.total, 10), c.text) << c.done << "/" << c.total;
    }
}

// What a bar wrote to its stream, read back from a temporary file.
std::string Written(FILE *file)
{
    std::fflush(file);
    std::rewind(file);
    std::string text;
    // The int keeps EOF apart from a byte of value 0xFF.
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) {
        text += static_cast<char>(c);
    }
    return text;
}

TEST(ProgressBar, LogLinesClearTheBarAndRedrawIt)
{
    const std::string bar = RenderProgress(1, 4, 30);
    // Spaces as long as the bar overwrite it, and the second carriage return puts the log line at
    // the start.
    const std::string blank = "\r" + std::string(bar.size(), ' ') + "\r";
    struct Case {
        const char *name;
        bool enabled;
        bool drawBar;
        bool finish;
        std::string expected;
    };
    const Case cases[] = {
        {"over a drawn bar", true, true, false, "\r" + bar + blank + "log line\n" + bar},
        {"before the first bar", true, false, false, "log line\n"},
        {"after the bar ended", true, true, true, "\r" + bar + "\nlog line\n"},
        {"without a bar", false, true, false, "log line\n"},
    };
    for (const Case &c : cases) {
        FILE *file = std::tmpfile();
        ASSERT_NE(file, nullptr);
        ProgressBar progress(file, c.enabled, 4);
        if (c.drawBar) {
            progress.Update(1);
        }
        if (c.finish) {
            progress.Finish();
        }
        progress.PrintLine("log line");
        EXPECT_EQ(Written(file), c.expected) << c.name;
        std::fclose(file);
    }
}

} // namespace
} // namespace mvtool
