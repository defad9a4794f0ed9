/*
 * Checks how the results of frame pairs are named and listed in a CSV index. A PairNaming, made
 * for files or for a video, turns a frame's index into an output name and a label. EncodePairIndex
 * turns such names into CSV text, and WritePairIndex puts that text in a folder as pairs.csv.
 * Output names have to be unique within a run, or one pair's result would overwrite another's.
 */
#include "flow/pair_index.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/files.h"
#include "support/scratch_dir.h"

namespace mvtool {
namespace {

TEST(PairIndex, FolderOutputsAreNamedAfterTheirFirstFrame)
{
    // Output names lose the folder and the last extension, so x.y.jpg gives x.y; labels lose just
    // the folder.
    const PairNaming naming = PairNaming::ForFiles({"frames/frame_7.png", "frames/frame_8.png", "frames/x.y.jpg",
                                                    "frames/raw0"});
    EXPECT_EQ(naming.OutputName(0), "frame_7");
    EXPECT_EQ(naming.OutputName(1), "frame_8");
    EXPECT_EQ(naming.OutputName(2), "x.y");
    EXPECT_EQ(naming.OutputName(3), "raw0");
    EXPECT_EQ(naming.FrameLabel(0), "frame_7.png");
    EXPECT_EQ(naming.FrameLabel(2), "x.y.jpg");
    EXPECT_EQ(naming.FrameLabel(3), "raw0");
}

TEST(PairIndex, FramesSharingANameKeepTheirExtensions)
{
    // The first two share the name frame_7, so each takes its extension on: frame_7_png and
    // frame_7_jpg. The third file is called frame_7_png by itself, which is now taken, so it gets
    // _2. frame_9 has no extension to add and stays as it is.
    const PairNaming naming = PairNaming::ForFiles(
        {"d/frame_7.png", "d/frame_7.jpg", "d/frame_7_png.bmp", "d/frame_8.png", "d/frame_9", "d/frame_9.png"});
    const std::vector<std::string> expected = {"frame_7_png", "frame_7_jpg", "frame_7_png_2",
                                               "frame_8",     "frame_9",     "frame_9_png"};
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(naming.OutputName(static_cast<int>(i)), expected[i]) << i;
    }
}

TEST(PairIndex, VideoOutputsAreNumberedByTheirFirstFrame)
{
    const PairNaming naming = PairNaming::ForVideo();
    EXPECT_EQ(naming.OutputName(0), "frame_000000");
    EXPECT_EQ(naming.OutputName(7), "frame_000007");
    // Six digits are a minimum width: a longer number is written in full, not cut.
    EXPECT_EQ(naming.OutputName(1234567), "frame_1234567");
    EXPECT_EQ(naming.FrameLabel(7), "7");
    EXPECT_EQ(naming.FrameLabel(8), "8");
}

TEST(PairIndex, CsvOfThePairs)
{
    // With no pairs the header line is still written.
    EXPECT_EQ(EncodePairIndex({}), "output,first frame,second frame\n");
    EXPECT_EQ(EncodePairIndex({{"frame_7", "frame_7.png", "frame_8.png"}, {"frame_000003", "3", "4"}}),
              "output,first frame,second frame\n"
              "frame_7,frame_7.png,frame_8.png\n"
              "frame_000003,3,4\n");
    // RFC 4180: fields with a comma, a quote or a line break are quoted.
    EXPECT_EQ(EncodePairIndex({{"a,b", "say \"hi\".png", "line\nbreak.png"}}),
              "output,first frame,second frame\n"
              "\"a,b\",\"say \"\"hi\"\".png\",\"line\nbreak.png\"\n");
}

// Figure columns follow the frames, quoted as the names are.
TEST(PairIndex, FigureColumnsAfterTheFrames)
{
    // An empty figure still gets its comma, so the first row ends in "5.5," and the columns stay
    // aligned. A decimal comma, as in 1,5, forces quotes.
    EXPECT_EQ(EncodePairIndex({{"f1", "f1.png", "f2.png", {"5.5", ""}}, {"f2", "f2.png", "f3.png", {"1,5", "2"}}},
                              {"colour scale px", "say \"x\""}),
              "output,first frame,second frame,colour scale px,\"say \"\"x\"\"\"\n"
              "f1,f1.png,f2.png,5.5,\n"
              "f2,f2.png,f3.png,\"1,5\",2\n");
    const std::string dir = mvtool_test::FreshScratchDir();
    std::string error;
    ASSERT_TRUE(WritePairIndex(dir, {{"f1", "f1.png", "f2.png", {"3"}}}, &error, {"time ms"})) << error;
    EXPECT_EQ(mvtool_test::ReadText(dir + "/pairs.csv"),
              "output,first frame,second frame,time ms\nf1,f1.png,f2.png,3\n");
}

TEST(PairIndex, WritesTheIndexWholeInItsFolder)
{
    const std::string dir = mvtool_test::FreshScratchDir();
    std::string error;
    ASSERT_TRUE(WritePairIndex(dir, {{"f1", "f1.png", "f2.png"}}, &error)) << error;
    // The second write replaces the first file instead of appending: the header appears once and
    // f1 is not repeated.
    ASSERT_TRUE(WritePairIndex(dir, {{"f1", "f1.png", "f2.png"}, {"f2", "f2.png", "f3.png"}}, &error)) << error;
    EXPECT_EQ(PairIndexPath(dir), dir + "/pairs.csv");
    EXPECT_EQ(mvtool_test::ReadText(dir + "/pairs.csv"),
              "output,first frame,second frame\nf1,f1.png,f2.png\nf2,f2.png,f3.png\n");
    // Nothing else is left, no temporary file either.
    EXPECT_EQ(mvtool_test::NamesIn(dir), std::vector<std::string>{"pairs.csv"});

    // A missing folder is not created; the call fails and its error names the file it could not
    // write.
    EXPECT_FALSE(WritePairIndex(dir + "/absent", {}, &error));
    EXPECT_NE(error.find(dir + "/absent/pairs.csv"), std::string::npos) << error;
}

} // namespace
} // namespace mvtool
