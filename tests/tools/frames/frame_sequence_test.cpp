/*
 * Exercises opening a source of frames, either a folder of pictures, a folder of raw files or a
 * video, and stepping through it to its end. The sources are built in a scratch folder, opened
 * with FrameSequence::Open, and then read with Next or passed over with Skip. Next returns false
 * both at the end and on a frame it cannot read, so the error string tells the two apart: empty
 * means the end, text means a failure.
 */
#include "frames/frame_sequence.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include "support/scratch_dir.h"
#include "support/video_fixture.h"

namespace mvtool {
namespace {

// All pixels hold one value in all three channels, so a single pixel tells which frame was loaded.
// PNG is lossless and gives the value back exactly.
cv::Mat Flat(int value)
{
    return cv::Mat(8, 16, CV_8UC3, cv::Scalar(value, value, value));
}

// One byte is enough for a listing to see the file and too little to decode as a picture or a
// video. The temporary stream closes at the end of the statement, so the file is complete on
// return.
void Touch(const std::string &path)
{
    std::ofstream(path) << "x";
}

TEST(FrameSequence, FolderListsPicturesInNaturalOrder)
{
    const std::string dir = mvtool_test::FreshScratchDir();
    ASSERT_TRUE(cv::imwrite(dir + "/b_002.png", Flat(2)));
    // The upper-case extension must still count as a picture, and the leading 'a' sorts it first
    // although its number is the largest.
    ASSERT_TRUE(cv::imwrite(dir + "/a_010.PNG", Flat(10)));
    ASSERT_TRUE(cv::imwrite(dir + "/b_001.jpg", Flat(1)));
    // This and the next two entries must stay out of the list: a dot file with a picture's
    // extension, a file with another extension, and a folder whose name ends in .png.
    ASSERT_TRUE(cv::imwrite(dir + "/.hidden.png", Flat(3)));
    Touch(dir + "/notes.txt");
    std::filesystem::create_directories(dir + "/sub.png");
    const std::vector<std::string> expected = {dir + "/a_010.PNG", dir + "/b_001.jpg", dir + "/b_002.png"};
    EXPECT_EQ(ListPictureFiles(dir), expected);
}

// Digit runs are numbers: frame_2 before frame_10, as a camera numbers them.
TEST(FrameSequence, FolderNumbersCompareAsNumbers)
{
    const std::string dir = mvtool_test::FreshScratchDir();
    // Sorted as text, 10, 100 and 11 would come before 2, so this set fails under a plain string
    // sort.
    for (int i : {10, 0, 11, 2, 1, 100, 9}) {
        ASSERT_TRUE(cv::imwrite(dir + "/frame_" + std::to_string(i) + ".png", Flat(i)));
    }
    std::vector<std::string> expected;
    for (int i : {0, 1, 2, 9, 10, 11, 100}) {
        expected.push_back(dir + "/frame_" + std::to_string(i) + ".png");
    }
    EXPECT_EQ(ListPictureFiles(dir), expected);
    std::string error;
    std::unique_ptr<FrameSequence> sequence = FrameSequence::Open(dir, nullptr, &error);
    ASSERT_TRUE(sequence) << error;
    // The sequence must walk the folder in the same order that ListPictureFiles reports.
    EXPECT_EQ(sequence->Files(), expected);
    EXPECT_FALSE(sequence->IsVideo());
}

TEST(FrameSequence, SkipPassesOverFramesWithoutLoadingThem)
{
    const std::string dir = mvtool_test::FreshScratchDir();
    ASSERT_TRUE(cv::imwrite(dir + "/f1.png", Flat(10)));
    Touch(dir + "/f2.png");   // not a picture: loading it would fail
    ASSERT_TRUE(cv::imwrite(dir + "/f3.png", Flat(30)));
    std::string error;
    std::unique_ptr<FrameSequence> sequence = FrameSequence::Open(dir, nullptr, &error);
    ASSERT_TRUE(sequence) << error;
    cv::Mat frame;
    std::string name;
    ASSERT_TRUE(sequence->Next(&frame, &name, &error)) << error;
    // Next would fail on f2.png here; Skip moves past it and returns true because the file is
    // there to pass over.
    EXPECT_TRUE(sequence->Skip());
    ASSERT_TRUE(sequence->Next(&frame, &name, &error)) << error;
    EXPECT_EQ(name, dir + "/f3.png");
    EXPECT_EQ(frame.at<cv::Vec3b>(0, 0)[0], 30);
    // Next, Skip and Next have used up the three files. Running out is no error, so the string
    // stays empty.
    EXPECT_FALSE(sequence->Skip());
    EXPECT_FALSE(sequence->Next(&frame, &name, &error));
    EXPECT_TRUE(error.empty()) << error;
}

TEST(FrameSequence, FolderYieldsFramesInOrderThenEnds)
{
    const std::string dir = mvtool_test::FreshScratchDir();
    // Created out of order, so that creation order cannot pass for name order. File i holds the
    // value 10 * i, which lets the pixel confirm the name.
    for (int i : {3, 1, 2}) {
        ASSERT_TRUE(cv::imwrite(dir + "/f" + std::to_string(i) + ".png", Flat(10 * i)));
    }
    std::string error;
    std::unique_ptr<FrameSequence> sequence = FrameSequence::Open(dir, nullptr, &error);
    ASSERT_TRUE(sequence) << error;
    EXPECT_EQ(sequence->Count(), 3);
    cv::Mat frame;
    std::string name;
    for (int i : {1, 2, 3}) {
        ASSERT_TRUE(sequence->Next(&frame, &name, &error)) << error;
        EXPECT_EQ(name, dir + "/f" + std::to_string(i) + ".png");
        EXPECT_EQ(frame.at<cv::Vec3b>(0, 0)[0], 10 * i);
    }
    EXPECT_FALSE(sequence->Next(&frame, &name, &error));
    EXPECT_TRUE(error.empty()) << error;
}

TEST(FrameSequence, RawFolderReadsEveryFileAsARawFrame)
{
    const std::string dir = mvtool_test::FreshScratchDir();
    // A 4 x 2 gray frame at one byte a pixel takes 8 bytes. The first file fits exactly; the
    // second has 9, the number the error must report.
    std::ofstream(dir + "/0.bin", std::ios::binary) << std::string(4 * 2, '\x05');
    std::ofstream(dir + "/1.bin", std::ios::binary) << std::string(4 * 2 + 1, '\x05');
    const RawLayout layout{4, 2, RawFormat::Gray};
    std::string error;
    std::unique_ptr<FrameSequence> sequence = FrameSequence::Open(dir, &layout, &error);
    ASSERT_TRUE(sequence) << error;
    EXPECT_EQ(sequence->Count(), 2);
    cv::Mat frame;
    std::string name;
    ASSERT_TRUE(sequence->Next(&frame, &name, &error)) << error;
    EXPECT_EQ(frame.type(), CV_8UC1);
    // The second file is one byte too long: an error, not the end.
    EXPECT_FALSE(sequence->Next(&frame, &name, &error));
    EXPECT_NE(error.find("has 9 bytes"), std::string::npos) << error;
}

TEST(FrameSequence, VideoYieldsItsFrames)
{
    const std::string dir = mvtool_test::FreshScratchDir();
    const std::string path = dir + "/clip.avi";
    ASSERT_TRUE(mvtool_test::WriteVideo(path, mvtool_test::GrayRampFrames(3)));
    std::string error;
    std::unique_ptr<FrameSequence> sequence = FrameSequence::Open(path, nullptr, &error);
    ASSERT_TRUE(sequence) << error;
    EXPECT_EQ(sequence->Count(), 3);
    cv::Mat frame;
    std::string name;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(sequence->Next(&frame, &name, &error)) << error;
        EXPECT_EQ(frame.size(), cv::Size(64, 48));
        // The middle pixel of frame i lies near 40 * i, so 0, 40 and 80. The tolerance of 6 allows
        // for changes made by encoding and is far below the step of 40, so a neighbouring frame
        // cannot pass.
        EXPECT_NEAR(frame.at<cv::Vec3b>(24, 32)[1], 40 * i, 6);
        // Frames of a video have no files, so they are named by their number, counted from 0.
        EXPECT_EQ(name, "video frame " + std::to_string(i));
    }
    EXPECT_FALSE(sequence->Next(&frame, &name, &error));
    EXPECT_TRUE(error.empty()) << error;
    EXPECT_EQ(sequence->ShortVideoNote(), "");
    EXPECT_TRUE(sequence->IsVideo());
    EXPECT_TRUE(sequence->Files().empty());
}

TEST(FrameSequence, VideoEndingBeforeItsDeclaredCountIsNoted)
{
    const std::string dir = mvtool_test::FreshScratchDir();
    const std::string path = dir + "/cut.avi";
    ASSERT_TRUE(mvtool_test::WriteCutVideo(path));
    std::string error;
    std::unique_ptr<FrameSequence> sequence = FrameSequence::Open(path, nullptr, &error);
    ASSERT_TRUE(sequence) << error;
    ASSERT_EQ(sequence->Count(), 8);
    cv::Mat frame;
    std::string name;
    int frames = 0;
    while (sequence->Next(&frame, &name, &error)) {
        ++frames;
    }
    // Ending early is not a failure: Next returns false with the error empty, and the shortfall
    // shows only in ShortVideoNote.
    EXPECT_TRUE(error.empty()) << error;
    // How many frames survive the cut is left open, only that it is at least one and fewer than
    // the 8 declared. The note must then carry the number counted here.
    ASSERT_GT(frames, 0);
    ASSERT_LT(frames, 8);
    EXPECT_EQ(sequence->ShortVideoNote(),
              "the video ended after " + std::to_string(frames) + " frames; its container declares 8");
}

TEST(FrameSequence, UnusableSourcesAreErrors)
{
    const std::string dir = mvtool_test::FreshScratchDir();
    std::string error;
    EXPECT_FALSE(FrameSequence::Open(dir + "/absent", nullptr, &error));
    EXPECT_NE(error.find("no such folder or file"), std::string::npos) << error;

    Touch(dir + "/not_a_video.avi");
    // Cleared before the next Open, so that text from the previous failure cannot satisfy the next
    // find.
    error.clear();
    EXPECT_FALSE(FrameSequence::Open(dir + "/not_a_video.avi", nullptr, &error));
    EXPECT_NE(error.find("cannot open"), std::string::npos) << error;

    const RawLayout layout{4, 2, RawFormat::Gray};
    error.clear();
    // The same file is refused for a different reason once a layout is given. The file name has
    // underscores, so it cannot match the words with spaces.
    EXPECT_FALSE(FrameSequence::Open(dir + "/not_a_video.avi", &layout, &error));
    EXPECT_NE(error.find("not a video"), std::string::npos) << error;
}

} // namespace
} // namespace mvtool
