/*
 * Checks how a truth path and a first frame's name give the flow file to compare with, which
 * depends on whether the path is an existing folder.
 */
#include "cli/truth_file.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "support/scratch_dir.h"

namespace mvtool {
namespace {

TEST(TruthFile, AFolderHoldsOneFileNamedAfterEachFirstFrame)
{
    const std::string dir = mvtool_test::FreshScratchDir();
    std::filesystem::create_directories(dir + "/truth");
    struct Case {
        std::string truth;
        std::string firstFrame;
        std::string expected;
    };
    // Just the last extension is dropped, so a.b.jpg gives a.b.flo. The folder holds no files, so
    // the names come from the rule alone; absent/ is no folder on disk and comes back unchanged
    // despite its slash.
    const Case cases[] = {
        {dir + "/truth", "frames/frame_0007.png", dir + "/truth/frame_0007.flo"},
        {dir + "/truth/", "/abs/a.b.jpg", dir + "/truth/a.b.flo"},
        {dir + "/truth", "raw_frame", dir + "/truth/raw_frame.flo"},
        // A file, present or not, stands for every pair.
        {dir + "/gt.flo", "frames/frame_0007.png", dir + "/gt.flo"},
        {"absent/", "a.png", "absent/"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(TruthFileFor(c.truth, c.firstFrame), c.expected) << c.truth << " " << c.firstFrame;
    }
}

} // namespace
} // namespace mvtool
