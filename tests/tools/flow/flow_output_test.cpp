/*
 * Checks the set of files written for one flow field: a flow file, as .flo or KITTI PNG, and a
 * colour picture. An OutputSelection decides which of them WriteFlowOutputs makes, and the same
 * selection must go to RemoveFlowOutputs, FlowFilePath and OutputFilesText so that they speak of
 * the same files. The tests list the scratch folder after each step, because the outputs are meant
 * to appear together or not at all.
 */
#include "flow/flow_output.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include "support/files.h"
#include "support/scratch_dir.h"

namespace mvtool {
namespace {

namespace fs = std::filesystem;

using mvtool_test::FilesBelow;

// A still 8 x 4 field in which only pixel 0 moves, 3 px to the right.
Flow SmallFlow()
{
    Flow flow;
    flow.width = 8;
    flow.height = 4;
    // Width and height must be set before this, since the size comes from Pixels(): 32 values of
    // u, then 32 of v.
    flow.planes.assign(flow.Pixels() * 2, 0.0f);
    flow.planes[0] = 3.0f;
    return flow;
}

TEST(FlowOutput, WritesBothFilesAndNothingElse)
{
    const std::string dir = mvtool_test::FreshScratchDir();
    std::string error;
    // The folder res does not exist yet; the call has to create it.
    ASSERT_TRUE(WriteFlowOutputs(dir + "/res/pair", SmallFlow(), 0.0f, OutputSelection(), false, &error)) << error;
    EXPECT_EQ(FilesBelow(dir), (std::vector<std::string>{"res/pair.flo", "res/pair.png"}));
    EXPECT_EQ(fs::file_size(dir + "/res/pair.flo"), 12u + 8u * 4u * 8u);
    const cv::Mat picture = cv::imread(dir + "/res/pair.png", cv::IMREAD_UNCHANGED);
    EXPECT_EQ(picture.cols, 8);
    EXPECT_EQ(picture.rows, 4);
}

// Either output failing takes the other with it: no lone file that looks
// like a result, and no temporary file either.
TEST(FlowOutput, AFailedOutputLeavesNoneOfThePair)
{
    for (const char *blocked : {".png", ".flo"}) {
        SCOPED_TRACE(blocked);
        const std::string dir = mvtool_test::FreshScratchDir();
        // A folder where the file should go: it cannot be replaced by a file,
        // whoever runs the test.
        fs::create_directories(dir + "/pair" + blocked);
        std::string error;
        EXPECT_FALSE(WriteFlowOutputs(dir + "/pair", SmallFlow(), 0.0f, OutputSelection(), false, &error));
        // The message must name the output that failed, not merely the pair, so the blocked ending
        // is part of the search.
        EXPECT_NE(error.find(dir + "/pair" + blocked), std::string::npos) << error;
        EXPECT_EQ(FilesBelow(dir), std::vector<std::string>{});
    }
}

TEST(FlowOutput, EitherFileAlone)
{
    struct Case {
        OutputSelection outputs;
        std::vector<std::string> files;
        const char *text;
    };
    // Each case gives the selection as flow file, then picture. Selecting neither is valid: the
    // call succeeds, writes nothing and the text is empty.
    const Case cases[] = {
        {{true, false}, {"res/pair.flo"}, "res/pair.flo"},
        {{false, true}, {"res/pair.png"}, "res/pair.png"},
        {{true, true}, {"res/pair.flo", "res/pair.png"}, "res/pair.flo and res/pair.png"},
        {{false, false}, {}, ""},   // --arrows alone
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const std::string dir = mvtool_test::FreshScratchDir();
        std::string error;
        ASSERT_TRUE(WriteFlowOutputs(dir + "/res/pair", SmallFlow(), 0.0f, c.outputs, false, &error)) << error;
        EXPECT_EQ(FilesBelow(dir), c.files);
        EXPECT_EQ(OutputFilesText("res/pair", c.outputs), c.text);
        // Removal takes the same prefix and selection as the writing, so it finds exactly the
        // files made above.
        RemoveFlowOutputs(dir + "/res/pair", c.outputs);
        EXPECT_EQ(FilesBelow(dir), std::vector<std::string>{});
    }
    EXPECT_EQ(OutputFilesText("", OutputSelection{true, false}), ".flo");
}

// --format kitti: the flow file is KITTI's PNG beside the picture, and the
// vectors it cannot hold are counted.
TEST(FlowOutput, KittiFormatWritesThePngFlowBesideThePicture)
{
    const std::string dir = mvtool_test::FreshScratchDir();
    OutputSelection outputs;
    outputs.format = FlowFormat::Kitti;
    Flow flow = SmallFlow();
    // Entry 5 is u of pixel 5. KITTI stores 64 * value + 32768 in 16 bits, and 64 * 700 + 32768 =
    // 77568 is above 65535, so this one vector must be clamped.
    flow.planes[5] = 700.0f;
    // Starts at a value the call should not return, so a count that is never written shows.
    size_t clamped = 99;
    std::string error;
    ASSERT_TRUE(WriteFlowOutputs(dir + "/res/pair", flow, 0.0f, outputs, false, &error, &clamped)) << error;
    EXPECT_EQ(clamped, 1u);
    EXPECT_EQ(FilesBelow(dir), (std::vector<std::string>{"res/pair.png", "res/pair_kitti.png"}));
    EXPECT_EQ(FlowFilePath("res/pair", outputs), "res/pair_kitti.png");
    EXPECT_EQ(OutputFilesText("res/pair", outputs), "res/pair_kitti.png and res/pair.png");
    EXPECT_EQ(OutputFilesText("", outputs), "_kitti.png and .png");
    const cv::Mat kitti = cv::imread(dir + "/res/pair_kitti.png", cv::IMREAD_UNCHANGED);
    ASSERT_EQ(kitti.type(), CV_16UC3);
    // OpenCV hands the channels back as blue, green, red, which here means valid flag, v, u. Pixel
    // 0 has v = 0, stored as 32768, and u = 3, stored as 32768 + 192 = 32960.
    EXPECT_EQ(kitti.at<cv::Vec3w>(0, 0), cv::Vec3w(1, 32768, 32768 + 3 * 64));
    RemoveFlowOutputs(dir + "/res/pair", outputs);
    EXPECT_EQ(FilesBelow(dir), std::vector<std::string>{});

    fs::create_directories(dir + "/blocked_kitti.png");
    // The count of clamped vectors is optional and left out here. The picture's own path is free,
    // yet it must not remain once the flow file has failed.
    EXPECT_FALSE(WriteFlowOutputs(dir + "/blocked", flow, 0.0f, outputs, false, &error));
    EXPECT_NE(error.find(dir + "/blocked_kitti.png"), std::string::npos) << error;
    EXPECT_EQ(FilesBelow(dir), std::vector<std::string>{});
}

// Without the picture, a failed .flo leaves nothing either.
TEST(FlowOutput, AFailedFloAloneLeavesNothing)
{
    const std::string dir = mvtool_test::FreshScratchDir();
    fs::create_directories(dir + "/pair.flo");
    std::string error;
    EXPECT_FALSE(WriteFlowOutputs(dir + "/pair", SmallFlow(), 0.0f, OutputSelection{true, false}, false, &error));
    EXPECT_NE(error.find(dir + "/pair.flo"), std::string::npos) << error;
    EXPECT_EQ(FilesBelow(dir), std::vector<std::string>{});
}

TEST(FlowOutput, FolderThatCannotBeCreatedIsAnError)
{
    const std::string dir = mvtool_test::FreshScratchDir();
    { std::ofstream(dir + "/plain") << "x"; }
    std::string error;
    // plain is a regular file, so no folder can be made below it. The error then speaks of the
    // folder, and the file in the way must survive.
    EXPECT_FALSE(WriteFlowOutputs(dir + "/plain/sub/pair", SmallFlow(), 0.0f, OutputSelection(), false, &error));
    EXPECT_NE(error.find("cannot create the folder"), std::string::npos) << error;
    EXPECT_EQ(FilesBelow(dir), std::vector<std::string>{"plain"});
}

} // namespace
} // namespace mvtool
