// Runs the built motionvector_cli for pictures that can be compared: one
// colour scale for a sequence, --show for any flow file, arrows scaled to
// show small motion.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include "support/files.h"
#include "support/motion_fixture.h"
#include "support/scratch_dir.h"
#include "support/tool_run.h"
#include "support/truth_figures.h"

namespace {

namespace fs = std::filesystem;
using mvtool_test::ConstantFlowMat;
using mvtool_test::FOV_H;
using mvtool_test::FOV_W;
using mvtool_test::NamesIn;
using mvtool_test::ReadText;
using mvtool_test::RunTool;
using mvtool_test::ToolRun;

cv::Mat Picture(const std::string &path)
{
    return cv::imread(path, cv::IMREAD_UNCHANGED);
}

double Largest(const cv::Mat &flow)
{
    double largest = 0.0;
    for (int y = 0; y < flow.rows; ++y) {
        for (int x = 0; x < flow.cols; ++x) {
            const cv::Vec2f f = flow.at<cv::Vec2f>(y, x);
            largest = std::max(largest, std::hypot(static_cast<double>(f[0]), static_cast<double>(f[1])));
        }
    }
    return largest;
}

// The value of column `column` in each row of a pairs.csv after its header.
std::vector<std::string> Column(const std::string &csv, int column)
{
    std::vector<std::string> values;
    std::stringstream lines(csv);
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        std::stringstream fields(line);
        std::string field;
        for (int i = 0; i <= column; ++i) {
            std::getline(fields, field, ',');
        }
        values.push_back(field);
    }
    return values;
}

// Frames a, b, c: the first pair moves by (3, 2), the second by (6, 4).
std::string SpeedingUpFrames(const std::string &dir)
{
    fs::create_directories(dir + "/frames");
    const cv::Mat texture = mvtool_test::Texture();
    EXPECT_TRUE(cv::imwrite(dir + "/frames/a.png", mvtool_test::ShiftedFrame(texture, 0, 0)));
    EXPECT_TRUE(cv::imwrite(dir + "/frames/b.png", mvtool_test::ShiftedFrame(texture, 3, 2)));
    EXPECT_TRUE(cv::imwrite(dir + "/frames/c.png", mvtool_test::ShiftedFrame(texture, 9, 6)));
    return "frames";
}

// The second pair is coloured on the first pair's scale, which pairs.csv
// records for both, so that equal colours are equal motion; the pair that
// moves further is noted with the --max-flow that holds it.
TEST(CliPictures, SequenceKeepsTheFirstPairsColourScale)
{
    const std::string dir = mvtool_test::FreshScratchDir();
    const std::string frames = SpeedingUpFrames(dir);
    const ToolRun run = RunTool(dir, {"--sequence", frames, "-o", "seq"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const double first = Largest(cv::readOpticalFlow(dir + "/seq/a.flo"));
    const double second = Largest(cv::readOpticalFlow(dir + "/seq/b.flo"));
    ASSERT_GT(first, 3.0);
    ASSERT_GT(second, first + 2.0);
    const std::vector<std::string> scales = Column(ReadText(dir + "/seq/pairs.csv"), 3);
    ASSERT_EQ(scales.size(), 2u);
    EXPECT_EQ(scales[0], scales[1]);
    EXPECT_NEAR(std::stod(scales[0]), first, 1e-5 * first);
    char expected[160];
    std::snprintf(expected, sizeof(expected), "colour scale: %.3g px at the key's rim (the first pair's", first);
    EXPECT_NE(run.err.find(expected), std::string::npos) << run.err;
    std::snprintf(expected, sizeof(expected),
                  "note: 1 pair moves further than the colour scale (up to %g px), drawn darker there; "
                  "--max-flow %g gives every pair room\n",
                  std::ceil(second * 10) / 10, std::ceil(second * 10) / 10);
    EXPECT_NE(run.err.find(expected), std::string::npos) << run.err;

    // --show colours the second pair's flow on the scale given as the
    // sequence's: the same picture (to a level of rounding, the scale being
    // recorded to six digits) and the same key, unlike its own maximum's.
    const ToolRun shown = RunTool(dir, {"--show", "seq/b.flo", "--max-flow", scales[0], "-o", "shown/b"});
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    EXPECT_LE(cv::norm(Picture(dir + "/shown/b.png"), Picture(dir + "/seq/b.png"), cv::NORM_INF), 1.0);
    EXPECT_EQ(cv::norm(Picture(dir + "/shown/b_key.png"), Picture(dir + "/seq/key.png"), cv::NORM_INF), 0.0);
    const ToolRun own = RunTool(dir, {"--show", "seq/b.flo", "-o", "own/b"});
    ASSERT_EQ(own.exitCode, 0) << own.err;
    EXPECT_GT(cv::norm(Picture(dir + "/own/b.png"), Picture(dir + "/seq/b.png"), cv::NORM_INF), 30.0);

    // --max-flow: that scale for every pair, nothing beyond it to note.
    const ToolRun given = RunTool(dir, {"--sequence", frames, "--max-flow", "12", "--no-flo", "-o", "given"});
    ASSERT_EQ(given.exitCode, 0) << given.err;
    EXPECT_EQ(Column(ReadText(dir + "/given/pairs.csv"), 3), (std::vector<std::string>{"12", "12"}));
    EXPECT_NE(given.err.find("colour scale: 12 px at the key's rim (--max-flow)\n"), std::string::npos) << given.err;
    EXPECT_EQ(given.err.find("moves further"), std::string::npos) << given.err;
}

// --show colours a flow file as the tool colours its own flows: the same
// picture and key from the .flo a run wrote, without calling the library.
TEST(CliPictures, ShowColoursAnExistingFlowFile)
{
    const std::string dir = mvtool_test::FreshScratchDir();
    mvtool_test::WriteShiftedPair(dir);
    ASSERT_TRUE(cv::writeOpticalFlow(dir + "/right.flo", ConstantFlowMat(FOV_W, FOV_H, 3.0f, 2.0f)));
    const ToolRun run = RunTool(dir, {"first.png", "second.png", "--truth", "right.flo", "-o", "res/p"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const ToolRun shown =
        RunTool(dir, {"--show", "res/p.flo", "--truth", "right.flo", "--json", "shown/r.json", "-o", "shown/p"});
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    EXPECT_EQ(NamesIn(dir + "/shown"), (std::vector<std::string>{"p.png", "p_key.png", "r.json"}));
    EXPECT_EQ(cv::norm(Picture(dir + "/shown/p.png"), Picture(dir + "/res/p.png"), cv::NORM_INF), 0.0);
    EXPECT_EQ(cv::norm(Picture(dir + "/shown/p_key.png"), Picture(dir + "/res/p_key.png"), cv::NORM_INF), 0.0);
    // The same summary and errors; no library call, so no time and no model.
    EXPECT_EQ(shown.out, run.out);
    const std::string json = ReadText(dir + "/shown/r.json");
    EXPECT_EQ(json.find("time_ms"), std::string::npos) << json;
    EXPECT_EQ(json.find("\"model\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"truth\": \"right.flo\""), std::string::npos) << json;
    EXPECT_NE(shown.err.find("wrote shown/p.png\n"), std::string::npos) << shown.err;

    // With --key the wheel goes into the corner; --arrows draw on the frame
    // given, or on gray.
    const ToolRun keyed = RunTool(dir, {"--show", "res/p.flo", "--key", "--arrows", "first.png", "-o", "keyed/p"});
    ASSERT_EQ(keyed.exitCode, 0) << keyed.err;
    EXPECT_EQ(NamesIn(dir + "/keyed"), (std::vector<std::string>{"p.png", "p_arrows.png"}));
    const cv::Mat frame = Picture(dir + "/first.png");
    const cv::Mat arrows = Picture(dir + "/keyed/p_arrows.png");
    ASSERT_EQ(arrows.size(), frame.size());
    EXPECT_EQ(arrows.at<cv::Vec3b>(3, 3), frame.at<cv::Vec3b>(3, 3)) << "the frame, off the grid";
    const ToolRun gray = RunTool(dir, {"--show", "res/p.flo", "--arrows", "-o", "gray/p"});
    ASSERT_EQ(gray.exitCode, 0) << gray.err;
    EXPECT_EQ(Picture(dir + "/gray/p_arrows.png").at<cv::Vec3b>(3, 3), cv::Vec3b(128, 128, 128));
}

TEST(CliPictures, ShowFailuresWriteNothing)
{
    const std::string dir = mvtool_test::FreshScratchDir();
    ASSERT_TRUE(cv::writeOpticalFlow(dir + "/good.flo", ConstantFlowMat(64, 48, 1.0f, 0.0f)));
    ASSERT_TRUE(cv::imwrite(dir + "/eight.png", cv::Mat(48, 64, CV_8UC3, cv::Scalar::all(7))));
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char *message;
    };
    const Case cases[] = {
        {{"--show", "absent.flo"}, 1, "motionvector_cli: absent.flo: no such file\n"},
        {{"--show", "eight.png"}, 1, "eight.png: not a KITTI flow (three 16-bit channels)"},
        {{"--show", "good.flo", "--arrows", "absent.png"}, 1, "absent.png"},
        {{"--show", "good.flo", "--truth", "eight.png"}, 1, "eight.png: not a KITTI flow"},
        {{"--show", "good.flo", "--sequence", "frames"}, 2, "--show colours a flow file; it takes no --sequence"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-o", "bad/p"});
        const ToolRun run = RunTool(dir, args);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_TRUE(run.out.empty()) << run.out;
        EXPECT_FALSE(fs::exists(dir + "/bad"));
    }
}

// The default arrow scale draws the 95th percentile of the motion across
// three quarters of a grid step, stated in the output and on the picture;
// a sequence keeps the first pair's.
TEST(CliPictures, ArrowsAreScaledToShowTheMotion)
{
    const std::string dir = mvtool_test::FreshScratchDir();
    mvtool_test::WriteShiftedPair(dir);
    const ToolRun run = RunTool(dir, {"first.png", "second.png", "--arrows", "-o", "res/p"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const cv::Mat flow = cv::readOpticalFlow(dir + "/res/p.flo");
    std::vector<double> lengths;
    for (int y = 0; y < flow.rows; ++y) {
        for (int x = 0; x < flow.cols; ++x) {
            const cv::Vec2f f = flow.at<cv::Vec2f>(y, x);
            lengths.push_back(std::hypot(static_cast<double>(f[0]), static_cast<double>(f[1])));
        }
    }
    std::sort(lengths.begin(), lengths.end());
    const double scale = 0.75 * 16 / lengths[static_cast<size_t>(0.95 * (lengths.size() - 1))];
    ASSERT_GT(scale, 2.5);
    ASSERT_LT(scale, 4.0);
    const size_t at = run.err.find("arrow scale: arrows x");
    ASSERT_NE(at, std::string::npos) << run.err;
    EXPECT_NEAR(std::stod(run.err.substr(at + 21)), scale, 0.01) << run.err;
    EXPECT_NE(run.err.find(", grid 16 px (the 95th percentile of the motion spans 3/4 of a step)\n"),
              std::string::npos)
        << run.err;
    // Each arrow runs from its grid point along (3, 2) times the scale.
    cv::Mat green;
    cv::inRange(Picture(dir + "/res/p_arrows.png"), cv::Scalar(0, 200, 0), cv::Scalar(80, 255, 80), green);
    int reaching = 0;
    int points = 0;
    for (int y = 8 + 32; y < FOV_H - 64; y += 16) {
        for (int x = 8 + 32; x < FOV_W - 64; x += 16) {
            const int endX = static_cast<int>(std::lround(x + 3.0 * scale * 0.9));
            const int endY = static_cast<int>(std::lround(y + 2.0 * scale * 0.9));
            reaching += green.at<uint8_t>(endY, endX) > 0 ? 1 : 0;
            ++points;
        }
    }
    EXPECT_GT(reaching, points * 9 / 10) << "arrows reach 90 % of their scaled length";
    // The legend, white on black, in the bottom left corner.
    cv::Mat white;
    cv::inRange(Picture(dir + "/res/p_arrows.png")(cv::Rect(0, FOV_H - 20, 200, 20)), cv::Scalar::all(200),
                cv::Scalar::all(255), white);
    EXPECT_GT(cv::countNonZero(white), 50);

    const std::string frames = SpeedingUpFrames(dir);
    const ToolRun sequence =
        RunTool(dir, {"--sequence", frames, "--arrows", "--arrow-step", "24", "--no-png", "-o", "seq"});
    ASSERT_EQ(sequence.exitCode, 0) << sequence.err;
    const std::vector<std::string> arrowScales = Column(ReadText(dir + "/seq/pairs.csv"), 3);
    ASSERT_EQ(arrowScales.size(), 2u);
    EXPECT_EQ(arrowScales[0], arrowScales[1]);
    EXPECT_NE(sequence.err.find(", grid 24 px (from the first pair, kept for every pair)\n"), std::string::npos)
        << sequence.err;
}

} // namespace
