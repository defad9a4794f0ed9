/*
 * Checks the text of the progress line, drawn with a bar of ten cells, against a table of done and
 * total counts.
 */
#include "progress_bar.h"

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
    // Cells round down: 1 of 4 is 2.5 cells and fills 2. The done count is padded to the total's
    // width, hence the two spaces before 3/12.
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

} // namespace
} // namespace mvtool
