#include "cli/pair_flow_file.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "support/scratch_dir.h"

namespace mvtool {
namespace {

TEST(PairFlowFile, AFolderHoldsOneFileNamedAfterEachFirstFrame)
{
    const std::string dir = mvtool_test::FreshScratchDir();
    std::filesystem::create_directories(dir + "/truth");
    // KITTI's flows are PNG pictures named as the frames are; a .flo file
    // of the same name comes first.
    std::ofstream(dir + "/truth/000000_10.png") << "kitti";
    std::ofstream(dir + "/truth/both.png") << "kitti";
    std::ofstream(dir + "/truth/both.flo") << "flo";
    std::ofstream(dir + "/truth/ours_kitti.png") << "kitti";
    std::ofstream(dir + "/truth/mine.png") << "kitti";
    std::ofstream(dir + "/truth/mine_kitti.png") << "kitti";
    struct Case {
        std::string given;
        std::string firstFrame;
        std::string expected;
    };
    const Case cases[] = {
        {dir + "/truth", "frames/frame_0007.png", dir + "/truth/frame_0007.flo"},
        {dir + "/truth/", "/abs/a.b.jpg", dir + "/truth/a.b.flo"},
        {dir + "/truth", "raw_frame", dir + "/truth/raw_frame.flo"},
        {dir + "/truth", "image_2/000000_10.png", dir + "/truth/000000_10.png"},
        {dir + "/truth", "frames/both.jpg", dir + "/truth/both.flo"},
        {dir + "/truth", "frames/ours.png", dir + "/truth/ours_kitti.png"},
        {dir + "/truth", "frames/mine.jpg", dir + "/truth/mine.png"},
        // A video's pairs go by their outputs' names.
        {dir + "/truth", "frame_000007", dir + "/truth/frame_000007.flo"},
        // A file, present or not, stands for every pair.
        {dir + "/gt.flo", "frames/frame_0007.png", dir + "/gt.flo"},
        {dir + "/truth/000000_10.png", "frames/other.png", dir + "/truth/000000_10.png"},
        {"absent/", "a.png", "absent/"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(PairFlowFile(c.given, c.firstFrame), c.expected) << c.given << " " << c.firstFrame;
    }
}

} // namespace
} // namespace mvtool
