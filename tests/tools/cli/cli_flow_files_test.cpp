// Runs the built motionvector_cli with flow files in and out: KITTI's 16-bit
// PNG flow written (--format kitti) and read (--truth, --init-flow), and a
// folder of initial flows for a sequence.
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/video/tracking.hpp>

#include "support/files.h"
#include "support/motion_fixture.h"
#include "support/scratch_dir.h"
#include "support/tool_run.h"
#include "support/truth_figures.h"
#include "support/video_fixture.h"

namespace {

namespace fs = std::filesystem;
using mvtool_test::ConstantFlowMat;
using mvtool_test::FOV_H;
using mvtool_test::FOV_W;
using mvtool_test::NamesIn;
using mvtool_test::ReadText;
using mvtool_test::RunTool;
using mvtool_test::ToolRun;

// A flow as KITTI's devkit writes it, made here in OpenCV's channel order:
// blue valid, green v, red u, each 64 steps a pixel around 2^15.
cv::Mat KittiOf(const cv::Mat &flow, const cv::Mat &valid = cv::Mat())
{
    cv::Mat picture(flow.size(), CV_16UC3);
    for (int y = 0; y < flow.rows; ++y) {
        for (int x = 0; x < flow.cols; ++x) {
            const cv::Vec2f f = flow.at<cv::Vec2f>(y, x);
            const bool ok = valid.empty() || valid.at<uint8_t>(y, x) != 0;
            picture.at<cv::Vec3w>(y, x) =
                ok ? cv::Vec3w(1, static_cast<uint16_t>(std::lround(f[1] * 64.0 + 32768.0)),
                               static_cast<uint16_t>(std::lround(f[0] * 64.0 + 32768.0)))
                   : cv::Vec3w(0, 0, 0);
        }
    }
    return picture;
}

// The flow in a KITTI file, decoded here: invalid pixels as 1e10.
cv::Mat FlowOfKitti(const cv::Mat &picture)
{
    cv::Mat flow(picture.size(), CV_32FC2);
    for (int y = 0; y < picture.rows; ++y) {
        for (int x = 0; x < picture.cols; ++x) {
            const cv::Vec3w p = picture.at<cv::Vec3w>(y, x);
            flow.at<cv::Vec2f>(y, x) = p[0] == 0 ? cv::Vec2f(1e10f, 1e10f)
                                                 : cv::Vec2f((p[2] - 32768.0f) / 64.0f, (p[1] - 32768.0f) / 64.0f);
        }
    }
    return flow;
}

// A flow with a different value at every pixel, in whole 1/64 px so that
// KITTI's format holds it exactly.
cv::Mat SteppedFlow(float offset)
{
    cv::Mat flow(FOV_H, FOV_W, CV_32FC2);
    for (int y = 0; y < FOV_H; ++y) {
        for (int x = 0; x < FOV_W; ++x) {
            flow.at<cv::Vec2f>(y, x) = cv::Vec2f(offset + (x % 128) / 64.0f - 1.0f, (y % 96) / 32.0f - offset);
        }
    }
    return flow;
}

// --format kitti writes KITTI's file in KITTI's layout beside the picture;
// read as a truth it gives the flow back within KITTI's 1/128 px.
TEST(CliFlowFiles, KittiOutputHoldsTheFlowAndServesAsTruth)
{
    const std::string dir = mvtool_test::FreshScratchDir();
    mvtool_test::WriteShiftedPair(dir);
    const ToolRun flo = RunTool(dir, {"first.png", "second.png", "-o", "flo/p"});
    ASSERT_EQ(flo.exitCode, 0) << flo.err;
    const ToolRun kitti = RunTool(dir, {"first.png", "second.png", "--format", "kitti", "-o", "kitti/p"});
    ASSERT_EQ(kitti.exitCode, 0) << kitti.err;
    EXPECT_EQ(NamesIn(dir + "/kitti"), (std::vector<std::string>{"p.png", "p_key.png", "p_kitti.png"}));
    EXPECT_NE(kitti.err.find("wrote kitti/p_kitti.png and kitti/p.png\n"), std::string::npos) << kitti.err;
    EXPECT_EQ(kitti.out, flo.out);
    const cv::Mat written = cv::imread(dir + "/kitti/p_kitti.png", cv::IMREAD_UNCHANGED);
    ASSERT_EQ(written.type(), CV_16UC3);
    const cv::Mat flow = cv::readOpticalFlow(dir + "/flo/p.flo");
    EXPECT_LE(cv::norm(FlowOfKitti(written), flow, cv::NORM_INF), 1.0 / 128.0 + 1e-6);
    EXPECT_GT(cv::norm(FlowOfKitti(written), flow, cv::NORM_INF), 0.0) << "rounded to 1/64 px";

    const ToolRun truth = RunTool(dir, {"first.png", "second.png", "--truth", "kitti/p_kitti.png", "-o", "again/p"});
    ASSERT_EQ(truth.exitCode, 0) << truth.err;
    const mvtool_test::TruthFigures figures = mvtool_test::FiguresOf({flow}, {FlowOfKitti(written)});
    double epe = 0.0;
    ASSERT_EQ(std::sscanf(truth.out.substr(truth.out.find("\nEPE ") + 1).c_str(), "EPE %lf px", &epe), 1) << truth.out;
    EXPECT_NEAR(epe, figures.epe, 0.0006);
    EXPECT_LT(epe, 0.01);
}

// KITTI's truth is sparse: its invalid pixels are left out as unknown.
TEST(CliFlowFiles, KittiTruthLeavesOutItsInvalidPixels)
{
    const std::string dir = mvtool_test::FreshScratchDir();
    mvtool_test::WriteShiftedPair(dir);
    cv::Mat valid(FOV_H, FOV_W, CV_8U, cv::Scalar(1));
    valid.rowRange(0, 100).setTo(0);
    const cv::Mat truth = ConstantFlowMat(FOV_W, FOV_H, 3.0f, 2.0f);
    ASSERT_TRUE(cv::imwrite(dir + "/000000_10.png", KittiOf(truth, valid)));
    const ToolRun run =
        RunTool(dir, {"first.png", "second.png", "--truth", "000000_10.png", "--json", "r.json", "-o", "res/p"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("note: 000000_10.png: left out 76800 of 442368 pixels, whose truth is unknown\n"),
              std::string::npos)
        << run.err;
    const mvtool_test::TruthFigures figures =
        mvtool_test::FiguresOf({cv::readOpticalFlow(dir + "/res/p.flo")}, {FlowOfKitti(KittiOf(truth, valid))});
    const std::string json = ReadText(dir + "/r.json");
    EXPECT_EQ(mvtool_test::JsonNumber(json, "unknown_pixels"), 76800.0);
    EXPECT_NEAR(mvtool_test::JsonNumber(json, "epe_px"), figures.epe, 1e-7);
}

class CliInitFlowFolder : public testing::Test {
protected:
    void SetUp() override
    {
        dir_ = mvtool_test::FreshScratchDir();
        fs::create_directories(dir_ + "/tmp");
        fs::create_directories(dir_ + "/frames");
        fs::create_directories(dir_ + "/init");
        for (int i = 0; i < 3; ++i) {
            fs::copy_file(i % 2 == 0 ? MV_TOOL_BUNDLED_FRAME_0 : MV_TOOL_BUNDLED_FRAME_1,
                          dir_ + "/frames/f" + std::to_string(i) + ".png");
        }
    }
    // The tool's temporary host root goes to dir/tmp.
    ToolRun Run(const std::vector<std::string> &args) const
    {
        return RunTool(dir_, args, {"TMPDIR=" + dir_ + "/tmp"});
    }
    bool TemporaryRootGone() const { return fs::is_empty(dir_ + "/tmp"); }

    std::string dir_;
};

// Each pair starts from its own flow, found in the folder by its first
// frame's name, .flo or KITTI's .png: with --flow-mode 1 the outputs are
// exactly those flows, so no pair got another's.
TEST_F(CliInitFlowFolder, EachPairStartsFromTheFlowNamedAfterItsFirstFrame)
{
    const cv::Mat first = SteppedFlow(0.5f);
    const cv::Mat second = SteppedFlow(-2.0f);
    ASSERT_TRUE(cv::writeOpticalFlow(dir_ + "/init/f0.flo", first));
    ASSERT_TRUE(cv::imwrite(dir_ + "/init/f1.png", KittiOf(second)));
    const ToolRun run = Run({"--sequence", "frames", "--init-flow", "init", "--flow-mode", "1", "-o", "seq"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(cv::norm(cv::readOpticalFlow(dir_ + "/seq/f0.flo"), first, cv::NORM_INF), 0.0);
    EXPECT_EQ(cv::norm(cv::readOpticalFlow(dir_ + "/seq/f1.flo"), second, cv::NORM_INF), 0.0);
    EXPECT_TRUE(TemporaryRootGone());

    // Refined, each pair's flow is that of its pair run alone from the same
    // initial flow.
    const ToolRun refined = Run({"--sequence", "frames", "--init-flow", "init", "-o", "refined"});
    ASSERT_EQ(refined.exitCode, 0) << refined.err;
    const ToolRun alone = Run({"frames/f1.png", "frames/f2.png", "--init-flow", "init", "-o", "alone/f1"});
    ASSERT_EQ(alone.exitCode, 0) << alone.err;
    EXPECT_EQ(ReadText(dir_ + "/refined/f1.flo"), ReadText(dir_ + "/alone/f1.flo"));
    EXPECT_NE(ReadText(dir_ + "/refined/f0.flo"), ReadText(dir_ + "/refined/f1.flo"));
    EXPECT_TRUE(TemporaryRootGone());

    // A single file is the initial flow of every pair.
    const ToolRun single = Run({"--sequence", "frames", "--init-flow", "init/f0.flo", "--flow-mode", "1", "-o", "one"});
    ASSERT_EQ(single.exitCode, 0) << single.err;
    EXPECT_EQ(cv::norm(cv::readOpticalFlow(dir_ + "/one/f1.flo"), first, cv::NORM_INF), 0.0);
}

// A pair without its initial flow stops the run there: the pairs before it
// stay listed, the temporary root goes.
TEST_F(CliInitFlowFolder, MissingOrBadFlowStopsTheRunAtItsPair)
{
    ASSERT_TRUE(cv::writeOpticalFlow(dir_ + "/init/f0.flo", SteppedFlow(0.0f)));
    const ToolRun missing = Run({"--sequence", "frames", "--init-flow", "init", "-o", "seq"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("motionvector_cli: init/f1.flo: no such file\n"), std::string::npos) << missing.err;
    EXPECT_EQ(NamesIn(dir_ + "/seq"), (std::vector<std::string>{"f0.flo", "f0.png", "key.png", "pairs.csv"}));
    EXPECT_TRUE(TemporaryRootGone());

    ASSERT_TRUE(cv::imwrite(dir_ + "/init/f1.png", cv::Mat(FOV_H, FOV_W, CV_8UC3, cv::Scalar::all(1))));
    const ToolRun bad = Run({"--sequence", "frames", "--init-flow", "init", "-o", "bad"});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_NE(bad.err.find("init/f1.png: not a KITTI flow"), std::string::npos) << bad.err;
    EXPECT_TRUE(TemporaryRootGone());

    // KITTI's invalid pixels are no flow to start from.
    cv::Mat valid(FOV_H, FOV_W, CV_8U, cv::Scalar(1));
    valid.at<uint8_t>(4, 6) = 0;
    ASSERT_TRUE(cv::imwrite(dir_ + "/init/f1.png", KittiOf(SteppedFlow(0.0f), valid)));
    const ToolRun holes = Run({"--sequence", "frames", "--init-flow", "init", "-o", "holes"});
    EXPECT_EQ(holes.exitCode, 1);
    EXPECT_NE(holes.err.find("init/f1.png: holds an unknown or non-finite vector at pixel (6, 4)"), std::string::npos)
        << holes.err;
    EXPECT_TRUE(TemporaryRootGone());
}

// A video's frames have no names: its pairs' flows are named as the pairs'
// outputs, frame_000001.flo, so a run's own outputs can be given back.
TEST_F(CliInitFlowFolder, VideoPairsGoByTheirOutputsNames)
{
    ASSERT_TRUE(mvtool_test::WriteVideo(dir_ + "/clip.avi", mvtool_test::NoiseFrames(3, 9)));
    ASSERT_TRUE(cv::writeOpticalFlow(dir_ + "/init/frame_000000.flo", ConstantFlowMat(64, 48, 1.0f, -0.5f)));
    ASSERT_TRUE(cv::writeOpticalFlow(dir_ + "/init/frame_000001.flo", ConstantFlowMat(64, 48, -2.0f, 0.25f)));
    const ToolRun run =
        Run({"--sequence", "clip.avi", "--resize", "--init-flow", "init", "--flow-mode", "1", "-o", "seq"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Scaled to the model's size and back: the same vectors.
    EXPECT_LT(cv::norm(cv::readOpticalFlow(dir_ + "/seq/frame_000000.flo"), ConstantFlowMat(64, 48, 1.0f, -0.5f),
                       cv::NORM_INF),
              1e-5);
    EXPECT_LT(cv::norm(cv::readOpticalFlow(dir_ + "/seq/frame_000001.flo"), ConstantFlowMat(64, 48, -2.0f, 0.25f),
                       cv::NORM_INF),
              1e-5);
    // The note on scaling once for flows of one size.
    const std::string note = "scaled the initial flow from 64x48 to 768x576 (u x 12, v x 12)\n";
    const size_t at = run.err.find(note);
    EXPECT_NE(at, std::string::npos) << run.err;
    EXPECT_EQ(run.err.find(note, at + 1), std::string::npos) << run.err;
    EXPECT_TRUE(TemporaryRootGone());
}

} // namespace
