/*
 * Runs a PairReader over picture folders and a video and checks which pairs come out, that each
 * holds the right two frames, and how far the reading went. The reader works on a FrameSequence
 * passed as a plain pointer, so the sequence must outlive it. Pixel values encode the frame
 * number, which ties a pair's contents to its index. ReadAll performs a complete run over a folder
 * and hands back its outcome, while the video test steps by hand.
 */
#include "frames/pair_reader.h"

#include <fstream>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include "support/scratch_dir.h"
#include "support/video_fixture.h"

namespace mvtool {
namespace {

// Frames f0.png ... whose pixels hold ten times their number.
std::string FolderOfFrames(int frames)
{
    const std::string dir = mvtool_test::FreshScratchDir();
    for (int i = 0; i < frames; ++i) {
        // A pixel byte ends at 255, so ten times the number works for frames 0 to 25.
        const cv::Mat frame(4, 6, CV_8UC3, cv::Scalar::all(10 * i));
        EXPECT_TRUE(cv::imwrite(dir + "/f" + std::to_string(i) + ".png", frame));
    }
    return dir;
}

// Undoes the factor of ten: a pixel of 30 is frame 3. This needs exact pixels, which PNG keeps and
// a lossy video would not.
int FrameNumber(const cv::Mat &frame)
{
    return frame.at<cv::Vec3b>(0, 0)[0] / 10;
}

// The outcome of one run. framesPassed also counts frames that were skipped, and an empty error
// means that the run ended without a failure.
struct ReadPairs {
    std::vector<int> pairs;
    bool reachedEnd = false;
    int framesPassed = 0;
    std::string error;
};

ReadPairs ReadAll(const std::string &dir, const PairRange &range)
{
    std::string error;
    std::unique_ptr<FrameSequence> sequence = FrameSequence::Open(dir, nullptr, &error);
    // ASSERT needs a function returning void, so EXPECT records the failure and the check below
    // leaves before the null sequence is used.
    EXPECT_TRUE(sequence) << error;
    ReadPairs read;
    if (!sequence) {
        return read;
    }
    PairReader reader(sequence.get(), range);
    FramePair pair;
    // Next returns false when the range is done and also when a frame fails to load; read.error
    // tells which it was.
    while (reader.Next(&pair, &read.error)) {
        // Each pair holds its two frames, named after their files.
        EXPECT_EQ(FrameNumber(pair.first), pair.index);
        EXPECT_EQ(FrameNumber(pair.second), pair.index + 1);
        EXPECT_EQ(pair.firstName, dir + "/f" + std::to_string(pair.index) + ".png");
        EXPECT_EQ(pair.secondName, dir + "/f" + std::to_string(pair.index + 1) + ".png");
        read.pairs.push_back(pair.index);
    }
    read.reachedEnd = reader.ReachedEnd();
    read.framesPassed = reader.FramesPassed();
    return read;
}

TEST(PairReader, ReadsTheChosenPairs)
{
    struct Case {
        PairRange range;
        std::vector<int> pairs;
        // True when the reader ran out of frames, false when the count stopped it. {4, 1, 1} uses
        // the last two frames and still gives false, as nothing after them was asked for.
        bool reachedEnd;
    };
    // Six frames: pairs 0 to 4.
    const Case cases[] = {
        {{0, 0, 1}, {0, 1, 2, 3, 4}, true},
        {{2, 0, 1}, {2, 3, 4}, true},
        {{1, 0, 2}, {1, 3}, true},
        {{0, 0, 3}, {0, 3}, true},
        {{0, 2, 1}, {0, 1}, false},   // the count ends it: the rest is never read
        {{4, 1, 1}, {4}, false},
        {{5, 0, 1}, {}, true},
        {{40, 0, 1}, {}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("start " + std::to_string(c.range.start) + " count " + std::to_string(c.range.count) +
                     " step " + std::to_string(c.range.step));
        // The scratch folder is named after the running test, so each case empties and refills the
        // same one.
        const ReadPairs read = ReadAll(FolderOfFrames(6), c.range);
        EXPECT_TRUE(read.error.empty()) << read.error;
        EXPECT_EQ(read.pairs, c.pairs);
        EXPECT_EQ(read.reachedEnd, c.reachedEnd);
        // At the end all six frames have been passed, even for start 40, which yields no pair.
        if (c.reachedEnd) {
            EXPECT_EQ(read.framesPassed, 6);
        }
    }
}

// A frame no chosen pair needs is never loaded: a broken file there is no
// error. One that a pair needs is.
TEST(PairReader, FramesOutsideTheChosenPairsAreNotLoaded)
{
    const std::string dir = FolderOfFrames(6);
    // Overwriting f2.png keeps its place in the listing, so the frames after it keep their
    // numbers.
    std::ofstream(dir + "/f2.png") << "not a picture";
    ReadPairs read = ReadAll(dir, PairRange{0, 0, 3});   // pairs 0 (f0, f1) and 3 (f3, f4)
    EXPECT_TRUE(read.error.empty()) << read.error;
    EXPECT_EQ(read.pairs, (std::vector<int>{0, 3}));

    read = ReadAll(dir, PairRange{0, 0, 2});   // pair 2 needs f2
    // Pair 0 needs only f0 and f1, so it is delivered before the run fails on f2. A failure does
    // not count as reaching the end.
    EXPECT_EQ(read.pairs, (std::vector<int>{0}));
    EXPECT_NE(read.error.find("f2.png"), std::string::npos) << read.error;
    EXPECT_FALSE(read.reachedEnd);
}

TEST(PairReader, VideoFramesAreSkippedToTheStart)
{
    const std::string dir = mvtool_test::FreshScratchDir();
    const std::string path = dir + "/clip.avi";
    ASSERT_TRUE(mvtool_test::WriteVideo(path, mvtool_test::GrayRampFrames(5)));
    std::string error;
    std::unique_ptr<FrameSequence> sequence = FrameSequence::Open(path, nullptr, &error);
    ASSERT_TRUE(sequence) << error;
    PairReader reader(sequence.get(), PairRange{2, 0, 1});
    FramePair pair;
    for (int index : {2, 3}) {
        ASSERT_TRUE(reader.Next(&pair, &error)) << error;
        EXPECT_EQ(pair.index, index);
        EXPECT_EQ(pair.firstName, "video frame " + std::to_string(index));
        EXPECT_NEAR(pair.first.at<cv::Vec3b>(24, 32)[1], 40 * index, 6);
        EXPECT_NEAR(pair.second.at<cv::Vec3b>(24, 32)[1], 40 * (index + 1), 6);
    }
    EXPECT_FALSE(reader.Next(&pair, &error));
    EXPECT_TRUE(error.empty()) << error;
    EXPECT_TRUE(reader.ReachedEnd());
    // The two frames ahead of the start count as well: 2 skipped, then frames 2, 3 and 4.
    EXPECT_EQ(reader.FramesPassed(), 5);
    // Skipped frames must not make the video look shorter than its container declares.
    EXPECT_EQ(sequence->ShortVideoNote(), "");
}

} // namespace
} // namespace mvtool
