// Runs the built motionvector_cli with the options that evaluate and show a
// flow: --truth, --init-flow, the colour key and --arrows.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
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

namespace {

namespace fs = std::filesystem;
using mvtool_test::NamesIn;
using mvtool_test::RunTool;
using mvtool_test::ToolRun;

// The expected messages below spell out 768x576 and 442368 pixels as text, so a change of these
// two sizes has to be carried into those strings by hand.
constexpr int W = mvtool_test::FOV_W;
constexpr int H = mvtool_test::FOV_H;
using mvtool_test::ShiftedFrame;
using mvtool_test::Texture;
using mvtool_test::WriteShiftedPair;

cv::Mat ConstantFlow(int width, int height, float u, float v)
{
    return mvtool_test::ConstantFlowMat(width, height, u, v);
}

// Serves both for errors worked out here and for errors read back from the tool's output.
// PrintedErrors fills the two means and leaves skipped at 0, so that field has meaning only in a
// result of ErrorsOf.
struct Errors {
    double endPoint = 0.0;
    double angular = 0.0;
    size_t skipped = 0;
};

// Mean end-point and angular error (degrees, between (u, v, 1) and
// (U, V, 1)) over the pixels of known truth, worked out here from the fields.
Errors ErrorsOf(const cv::Mat &flow, const cv::Mat &truth)
{
    // Holds running totals during the loops and turns into means at the end. Both fields must have
    // the same size, as the truth is read at the flow's coordinates, and at least one truth pixel
    // must be known, as the totals are divided by their count.
    Errors sums;
    size_t counted = 0;
    for (int y = 0; y < flow.rows; ++y) {
        for (int x = 0; x < flow.cols; ++x) {
            // Widened to double before any arithmetic, so that squares and sums over some hundred
            // thousand pixels do not lose the decimals that are compared later.
            const cv::Vec2d f = flow.at<cv::Vec2f>(y, x);
            const cv::Vec2d t = truth.at<cv::Vec2f>(y, x);
            // Written as a negated "less than" because a comparison with NaN is false, which the
            // negation turns into a skip. The limit itself counts as unknown: a component of
            // exactly -1e9 is skipped. One bad component is enough to drop the pixel from both
            // means.
            if (!(std::fabs(t[0]) < 1e9 && std::fabs(t[1]) < 1e9)) {   // NaN fails too
                ++sums.skipped;
                continue;
            }
            sums.endPoint += std::sqrt((f[0] - t[0]) * (f[0] - t[0]) + (f[1] - t[1]) * (f[1] - t[1]));
            // The dot product of (u, v, 1) and (U, V, 1) over the product of their lengths; the
            // added 1.0 terms are the third components. For a flow of (3, 2) against a truth of
            // (0, 0) this is 1 / sqrt(14) = 0.267, an angle of about 74.5 degrees.
            const double cosine = (f[0] * t[0] + f[1] * t[1] + 1.0) /
                                  std::sqrt((f.dot(f) + 1.0) * (t.dot(t) + 1.0));
            // Rounding can lift the cosine of two equal vectors slightly above 1, where acos gives
            // NaN and would spoil the whole sum; hence the cap.
            sums.angular += std::acos(std::min(1.0, cosine)) * 180.0 / M_PI;
            ++counted;
        }
    }
    sums.endPoint /= static_cast<double>(counted);
    sums.angular /= static_cast<double>(counted);
    return sums;
}

// The numbers of the line "EPE <px> px, AE <deg> deg" that follows `after`
// in `text`; false when there is no such line.
bool PrintedErrors(const std::string &text, const std::string &after, Errors *errors)
{
    // Looks at the first match alone. With an empty `after` that match has to open the text or a
    // line, so "frames/a.png: EPE ..." does not pass for the bare line of a single pair.
    const size_t start = text.find(after + "EPE ");
    if (start == std::string::npos || (start > 0 && after.empty() && text[start - 1] != '\n')) {
        return false;
    }
    // Room for the seven newlines the %7[ conversion may store and the closing zero. That
    // conversion fails unless a newline comes directly after "deg", so a count of 3 also proves
    // that nothing else follows on the line. When the count is lower, *errors may already be
    // partly filled.
    char tail[8] = {};
    return std::sscanf(text.c_str() + start + after.size(), "EPE %lf px, AE %lf deg%7[\n]", &errors->endPoint,
                       &errors->angular, tail) == 3;
}

// Rounding to three decimals moves a value by up to 0.0005, and the tolerance of 0.0006 leaves a
// little for arithmetic. The ASSERT inside returns from this helper alone: the calling test goes
// on, marked as failed.
void ExpectPrinted(const std::string &text, const std::string &after, const Errors &expected)
{
    Errors printed;
    ASSERT_TRUE(PrintedErrors(text, after, &printed)) << text;
    // Printed with three decimals.
    EXPECT_NEAR(printed.endPoint, expected.endPoint, 0.0006) << text;
    EXPECT_NEAR(printed.angular, expected.angular, 0.0006) << text;
}

TEST(CliTruth, KnownMotionGivesASmallErrorAndWrongTruthTheErrorOfTheFields)
{
    const std::string dir = mvtool_test::FreshScratchDir();
    WriteShiftedPair(dir);
    // The motion between the two frames of the pair, so this truth should nearly match the
    // computed flow.
    const cv::Mat right = ConstantFlow(W, H, 3.0f, 2.0f);
    ASSERT_TRUE(cv::writeOpticalFlow(dir + "/right.flo", right));
    const ToolRun run = RunTool(dir, {"first.png", "second.png", "--truth", "right.flo", "-o", "res/flow"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    Errors printed;
    ASSERT_TRUE(PrintedErrors(run.out, "", &printed)) << run.out;
    // These loose limits check that the flow itself is good. The closer comparison below checks
    // the arithmetic instead: it recomputes the errors from the .flo file that the same run wrote.
    EXPECT_LT(printed.endPoint, 0.5) << run.out;
    EXPECT_LT(printed.angular, 5.0) << run.out;
    const cv::Mat flow = cv::readOpticalFlow(dir + "/res/flow.flo");
    ASSERT_EQ(flow.size(), cv::Size(W, H));
    ExpectPrinted(run.out, "", ErrorsOf(flow, right));
    EXPECT_EQ(run.err.find("left out"), std::string::npos) << run.err;

    // The same flow against wrong truths, with pixels of unknown truth: the
    // printed means are those of the known pixels.
    cv::Mat partly = ConstantFlow(W, H, -1.0f, 4.0f);
    // The three kinds of unknown overlap and are counted once per pixel: 100 rows of 768 give
    // 76800, column 500 adds the 476 rows below them, and the single pixel at row 300, column 10
    // adds one, 77277 in all. The NaN is in u alone and the -1e9 in v alone, so each component's
    // test is exercised.
    partly.rowRange(0, 100).setTo(cv::Scalar(1e10, 1e10));
    partly.col(500).setTo(cv::Scalar(std::numeric_limits<float>::quiet_NaN(), 0.0));
    partly.at<cv::Vec2f>(300, 10) = cv::Vec2f(0.0f, -1e9f);
    struct Case {
        const char *name;
        cv::Mat truth;
        size_t skipped;
    };
    const Case cases[] = {
        {"still.flo", ConstantFlow(W, H, 0.0f, 0.0f), 0},
        {"partly.flo", partly, 100 * W + (H - 100) + 1},
    };
    // Each run writes res/flow.flo again, and the expected errors are taken from that fresh file,
    // so they belong to the same run as the printed ones.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(cv::writeOpticalFlow(dir + "/" + c.name, c.truth));
        const ToolRun wrong = RunTool(dir, {"first.png", "second.png", "--truth", c.name, "-o", "res/flow"});
        ASSERT_EQ(wrong.exitCode, 0) << wrong.err;
        const Errors expected = ErrorsOf(cv::readOpticalFlow(dir + "/res/flow.flo"), c.truth);
        // Checks the helper's own count first; the tool's note below is then compared with the
        // same number.
        EXPECT_EQ(expected.skipped, c.skipped);
        // Guards against a comparison that passes because both sides are near zero. A flow of
        // about (3, 2) is 3.6 px from the still truth and sqrt(16 + 4) = 4.5 px from (-1, 4).
        EXPECT_GT(expected.endPoint, 3.0);
        ExpectPrinted(wrong.out, "", expected);
        if (c.skipped > 0) {
            EXPECT_NE(wrong.err.find("note: " + std::string(c.name) + ": left out " + std::to_string(c.skipped) +
                                     " of 442368 pixels, whose truth is unknown\n"),
                      std::string::npos)
                << wrong.err;
        }
    }
}

TEST(CliTruth, BadTruthFailsAndWritesNothing)
{
    const std::string dir = mvtool_test::FreshScratchDir();
    WriteShiftedPair(dir);
    // Each bad file fails for a different reason: a wrong size, a right size without a known
    // pixel, contents that are not a flow, and, for absent.flo, no file at all.
    ASSERT_TRUE(cv::writeOpticalFlow(dir + "/small.flo", ConstantFlow(640, 480, 3.0f, 2.0f)));
    ASSERT_TRUE(cv::writeOpticalFlow(dir + "/unknown.flo", ConstantFlow(W, H, 1e10f, 1e10f)));
    std::ofstream(dir + "/text.flo") << "no flow here\n";
    struct Case {
        const char *truth;
        const char *message;
    };
    const Case cases[] = {
        {"small.flo", "small.flo: the truth is 640x480, the flow 768x576"},
        {"unknown.flo", "unknown.flo: the truth is unknown at every pixel"},
        {"text.flo", "text.flo: not a .flo file (it does not start with the tag PIEH)"},
        {"absent.flo", "absent.flo: no such file"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.truth);
        const ToolRun run = RunTool(dir, {"first.png", "second.png", "--truth", c.truth, "-o", "bad/flow"});
        EXPECT_EQ(run.exitCode, 1);
        // Compares the whole of stderr, so an additional warning or progress line before the
        // failure would also break the test.
        EXPECT_EQ(run.err, std::string("motionvector_cli: ") + c.message + "\n");
        EXPECT_TRUE(run.out.empty()) << run.out;
        // Even the output folder must be missing, not just the files in it.
        EXPECT_FALSE(fs::exists(dir + "/bad")) << "output written";
    }
}

TEST(CliTruth, FolderOfTruthsForASequence)
{
    const std::string dir = mvtool_test::FreshScratchDir();
    fs::create_directories(dir + "/frames");
    fs::create_directories(dir + "/truth");
    const cv::Mat texture = Texture();
    // Every frame is shifted by a further (3, 2), so both consecutive pairs have the same motion.
    // Truth files take the name of a pair's first frame, which is why c.png has none.
    ASSERT_TRUE(cv::imwrite(dir + "/frames/a.png", ShiftedFrame(texture, 0, 0)));
    ASSERT_TRUE(cv::imwrite(dir + "/frames/b.png", ShiftedFrame(texture, 3, 2)));
    ASSERT_TRUE(cv::imwrite(dir + "/frames/c.png", ShiftedFrame(texture, 6, 4)));
    // Right for a -> b, wrong for b -> c.
    ASSERT_TRUE(cv::writeOpticalFlow(dir + "/truth/a.flo", ConstantFlow(W, H, 3.0f, 2.0f)));
    // The exact opposite of the motion, so the second pair's error is about twice the length of
    // (3, 2), or 7.2 px. Two clearly different errors make a mean that is really just one pair's
    // value stand out.
    ASSERT_TRUE(cv::writeOpticalFlow(dir + "/truth/b.flo", ConstantFlow(W, H, -3.0f, -2.0f)));
    const ToolRun run = RunTool(dir, {"--sequence", "frames", "--truth", "truth", "--arrows", "-o", "seq"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    Errors first;
    Errors second;
    Errors mean;
    // The prefix selects the line, since every line of a sequence carries the frame or the mean
    // before its EPE.
    ASSERT_TRUE(PrintedErrors(run.out, "frames/a.png: ", &first)) << run.out;
    ASSERT_TRUE(PrintedErrors(run.out, "frames/b.png: ", &second)) << run.out;
    ASSERT_TRUE(PrintedErrors(run.out, "mean of 2 pairs: ", &mean)) << run.out;
    EXPECT_LT(first.endPoint, 0.5);
    ExpectPrinted(run.out, "frames/b.png: ",
                  ErrorsOf(cv::readOpticalFlow(dir + "/seq/b.flo"), ConstantFlow(W, H, -3.0f, -2.0f)));
    // Both pairs have all their pixels: the mean is the pairs' average.
    EXPECT_NEAR(mean.endPoint, (first.endPoint + second.endPoint) / 2, 0.0011);
    // The mean and the average of two printed values can each be off by 0.0005 from rounding,
    // together 0.001, which the tolerance just covers.
    EXPECT_NEAR(mean.angular, (first.angular + second.angular) / 2, 0.0011);
    EXPECT_GT(run.out.rfind("mean of 2 pairs: "), run.out.find("frames/b.png: ")) << "the mean comes last";
    // One arrow picture per pair, named after its first frame as the pair's
    // other outputs are, and one colour key for the run.
    EXPECT_EQ(NamesIn(dir + "/seq"), (std::vector<std::string>{"a.flo", "a.png", "a_arrows.png", "b.flo", "b.png",
                                                               "b_arrows.png", "key.png", "pairs.csv"}));
    // Notes about written files go to stderr, while the error lines are read from stdout.
    EXPECT_NE(run.err.find("wrote seq/a_arrows.png through seq/b_arrows.png\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("wrote the colour key seq/key.png\n"), std::string::npos) << run.err;

    // The first pair still has its truth, yet nothing may be printed for it: one missing file
    // fails the sequence before any result appears.
    fs::remove(dir + "/truth/b.flo");
    const ToolRun missing = RunTool(dir, {"--sequence", "frames", "--truth", "truth", "-o", "seq2"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("truth/b.flo: no such file"), std::string::npos) << missing.err;
    EXPECT_TRUE(missing.out.empty()) << missing.out;
}

// With --resize the flow is written at the frames' size unless --flow-size
// model keeps the model's: the truth is compared with the flow as written,
// for a pair as for each pair of a sequence.
TEST(CliTruth, ResizedRunsAreComparedAtTheWrittenSize)
{
    constexpr int SMALL_W = 640;
    constexpr int SMALL_H = 480;
    const std::string dir = mvtool_test::FreshScratchDir();
    fs::create_directories(dir + "/frames");
    fs::create_directories(dir + "/truth");
    const cv::Mat texture = Texture();
    // The same pictures serve as a single pair and as a sequence, so the cases differ in their
    // options and not in their content.
    const cv::Mat first = ShiftedFrame(texture, 0, 0, SMALL_W, SMALL_H);
    const cv::Mat second = ShiftedFrame(texture, 3, 2, SMALL_W, SMALL_H);
    ASSERT_TRUE(cv::imwrite(dir + "/first.png", first) && cv::imwrite(dir + "/second.png", second));
    ASSERT_TRUE(cv::imwrite(dir + "/frames/a.png", first) && cv::imwrite(dir + "/frames/b.png", second));
    const cv::Mat truth = ConstantFlow(SMALL_W, SMALL_H, 3.0f, 2.0f);
    ASSERT_TRUE(cv::writeOpticalFlow(dir + "/small.flo", truth) && cv::writeOpticalFlow(dir + "/truth/a.flo", truth));
    // An empty `printed` and a null one mean different things: "" expects an error line without a
    // prefix, as a single pair prints, while nullptr expects the run to fail with `message`.
    struct Case {
        std::vector<std::string> args;
        const char *flow;      // the written flow
        const char *printed;   // what the error line follows; nullptr: the run fails
        const char *message;
    };
    const Case cases[] = {
        {{"first.png", "second.png", "--truth", "small.flo", "-o", "pair/flow"}, "pair/flow.flo", "", ""},
        {{"--sequence", "frames", "--truth", "truth", "-o", "seq"}, "seq/a.flo", "frames/a.png: ", ""},
        {{"first.png", "second.png", "--flow-size", "model", "--truth", "small.flo", "-o", "model/flow"},
         "model/flow.flo", nullptr, "small.flo: the truth is 640x480, the flow 768x576\n"},
        {{"--sequence", "frames", "--flow-size", "model", "--truth", "truth", "-o", "seqm"}, "seqm/a.flo", nullptr,
         "truth/a.flo: the truth is 640x480, the flow 768x576\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.flow);
        std::vector<std::string> args = c.args;
        // Added here for every case, so the entries of the table list just what sets them apart.
        args.push_back("--resize");
        const ToolRun run = RunTool(dir, args);
        if (c.printed == nullptr) {
            EXPECT_EQ(run.exitCode, 1);
            // Searches for the message instead of comparing all of stderr, so other lines may come
            // before it.
            EXPECT_NE(run.err.find("motionvector_cli: " + std::string(c.message)), std::string::npos) << run.err;
            EXPECT_TRUE(run.out.empty()) << run.out;
            EXPECT_FALSE(fs::exists(dir + "/" + c.flow));
            continue;
        }
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const cv::Mat flow = cv::readOpticalFlow(dir + "/" + c.flow);
        // Has to hold before ErrorsOf, which reads the truth at the flow's coordinates without
        // checking the sizes.
        ASSERT_EQ(flow.size(), cv::Size(SMALL_W, SMALL_H));
        const Errors expected = ErrorsOf(flow, truth);
        EXPECT_LT(expected.endPoint, 1.0);
        ExpectPrinted(run.out, c.printed, expected);
    }
}

// A flow with a different value at every pixel, so that any misplaced,
// swapped or rescaled vector shows.
cv::Mat PatternFlow(int width, int height)
{
    // cv::Mat takes rows before columns, the reverse of this function's parameters. Along a row u
    // climbs from -2 to 5.67 at x = 767, so it takes both signs; the small 1e-4f * x term makes v
    // change along the row too, not just from row to row.
    cv::Mat flow(height, width, CV_32FC2);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            flow.at<cv::Vec2f>(y, x) = cv::Vec2f(0.01f * x - 2.0f, 3.0f * std::sin(0.05f * y) + 1e-4f * x);
        }
    }
    return flow;
}

// Gives each test a fresh folder with an empty tmp inside, so whatever is found in tmp after a run
// was left there by the tool.
class CliInitFlow : public testing::Test {
protected:
    void SetUp() override
    {
        dir_ = mvtool_test::FreshScratchDir();
        fs::create_directories(dir_ + "/tmp");
    }
    // The tool's temporary files go to dir/tmp.
    ToolRun Run(std::vector<std::string> args) const
    {
        // The same frame is given twice, so the pictures hold no motion and a moving result has to
        // come from the initial flow. The frames go after the options the test passes.
        args.insert(args.end(), {MV_TOOL_BUNDLED_FRAME_0, MV_TOOL_BUNDLED_FRAME_0});
        return RunTool(dir_, args, {"TMPDIR=" + dir_ + "/tmp"});
    }
    // Relies on the tmp folder made in SetUp: is_empty throws when the folder itself does not
    // exist.
    bool TemporaryRootGone() const { return fs::is_empty(dir_ + "/tmp"); }

    std::string dir_;
};

TEST_F(CliInitFlow, NetworkFlowModeReturnsTheGivenFlowExactly)
{
    const cv::Mat given = PatternFlow(W, H);
    ASSERT_TRUE(cv::writeOpticalFlow(dir_ + "/given.flo", given));
    const ToolRun run = Run({"--init-flow", "given.flo", "--flow-mode", "1", "-o", "m1/flow"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The largest difference over both components of all pixels has to be exactly zero, so even a
    // rounding step on the way from the given file to the written one would fail.
    EXPECT_EQ(cv::norm(cv::readOpticalFlow(dir_ + "/m1/flow.flo"), given, cv::NORM_INF), 0.0);
    EXPECT_TRUE(TemporaryRootGone());

    // The refinement starts from it: the refined flow is not the one it gets
    // from the network's own flow of the same frames.
    const ToolRun refined = Run({"--init-flow", "given.flo", "-o", "m0/flow"});
    ASSERT_EQ(refined.exitCode, 0) << refined.err;
    const ToolRun plain = Run({"-o", "plain/flow"});
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    // The norm is a maximum: one component that differs by more than 0.5 px is enough, and the
    // rest of the two fields may agree.
    EXPECT_GT(cv::norm(cv::readOpticalFlow(dir_ + "/m0/flow.flo"), cv::readOpticalFlow(dir_ + "/plain/flow.flo"),
                       cv::NORM_INF),
              0.5);
    EXPECT_TRUE(TemporaryRootGone());
}

TEST_F(CliInitFlow, FlowOfAnotherSizeIsScaledToTheModel)
{
    // The two axes have different factors, 768 / 384 = 2 and 576 / 144 = 4, so swapped factors
    // would show. u becomes 1.5 x 2 = 3 and v becomes -0.5 x 4 = -2; a constant field of such
    // exactly representable values allows the comparison with zero below.
    ASSERT_TRUE(cv::writeOpticalFlow(dir_ + "/half.flo", ConstantFlow(W / 2, H / 4, 1.5f, -0.5f)));
    const ToolRun run = Run({"--init-flow", "half.flo", "--flow-mode", "1", "-o", "m1/flow"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("scaled the initial flow from 384x144 to 768x576 (u x 2, v x 4)\n"), std::string::npos)
        << run.err;
    EXPECT_EQ(cv::norm(cv::readOpticalFlow(dir_ + "/m1/flow.flo"), ConstantFlow(W, H, 3.0f, -2.0f), cv::NORM_INF),
              0.0);
    EXPECT_TRUE(TemporaryRootGone());
}

TEST_F(CliInitFlow, BadFlowOrFailedRunLeavesNoRootAndNoOutput)
{
    ASSERT_TRUE(cv::writeOpticalFlow(dir_ + "/good.flo", PatternFlow(W, H)));
    const std::string good = mvtool_test::ReadText(dir_ + "/good.flo");
    // A whole file is 12 bytes of header plus 768 x 576 x 8 bytes of vectors, 3538956 in all.
    // Cutting five leaves the 3538951 named in the message and ends inside a vector.
    std::ofstream(dir_ + "/cut.flo", std::ios::binary) << good.substr(0, good.size() - 5);
    // Differs from the tag PIEH in its fourth character alone, so a check of just the first
    // letters would let it through.
    std::ofstream(dir_ + "/text.flo") << "PIE? not really\n";
    cv::Mat holes = PatternFlow(W, H);
    // Indexed as row 7, column 9, while the message gives x before y: pixel (9, 7).
    holes.at<cv::Vec2f>(7, 9) = cv::Vec2f(1e10f, 1e10f);
    ASSERT_TRUE(cv::writeOpticalFlow(dir_ + "/holes.flo", holes));
    // A folder where the picture goes: the run fails after the root is made.
    fs::create_directories(dir_ + "/blocked/flow.png");
    // The last case has a good flow and a blocked output, so `message` there names the picture
    // that cannot be written.
    struct Case {
        const char *flow;
        const char *output;
        const char *message;
    };
    const Case cases[] = {
        {"cut.flo", "bad/flow", "cut.flo: holds 3538951 bytes, a 768x576 flow takes 3538956 (the file is cut short)"},
        {"text.flo", "bad/flow", "text.flo: not a .flo file"},
        {"holes.flo", "bad/flow", "holes.flo: holds an unknown or non-finite vector at pixel (9, 7)"},
        {"absent.flo", "bad/flow", "absent.flo: no such file"},
        {"good.flo", "blocked/flow", "blocked/flow.png"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.flow);
        const ToolRun run = Run({"--init-flow", c.flow, "-o", c.output});
        EXPECT_EQ(run.exitCode, 1);
        // rfind with position 0 tests for a prefix. Together with the single newline counted
        // below, this makes stderr one line that starts with the program's name.
        EXPECT_EQ(run.err.rfind("motionvector_cli: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_TRUE(run.out.empty()) << run.out;
        EXPECT_FALSE(fs::exists(dir_ + "/bad"));
        // In the blocked case the flow file could be written although the picture cannot; it must
        // not stay behind alone.
        EXPECT_FALSE(fs::exists(dir_ + "/blocked/flow.flo"));
        EXPECT_TRUE(TemporaryRootGone());
    }
}

// Pixels where two pictures of the same size differ.
int DifferingPixels(const cv::Mat &a, const cv::Mat &b)
{
    // Reads both pictures as 8-bit BGR over the size of `a`, so callers have to pass that type and
    // equal sizes. A pixel counts once, however many of its channels differ.
    int differing = 0;
    for (int y = 0; y < a.rows; ++y) {
        for (int x = 0; x < a.cols; ++x) {
            differing += a.at<cv::Vec3b>(y, x) != b.at<cv::Vec3b>(y, x) ? 1 : 0;
        }
    }
    return differing;
}

TEST(CliDisplay, ColourKeyFileOrCornerAndArrowPicture)
{
    const std::string dir = mvtool_test::FreshScratchDir();
    WriteShiftedPair(dir);
    // Arrows as long as the motion, as draw_flow draws them.
    const ToolRun run = RunTool(dir, {"first.png", "second.png", "--arrows", "--arrow-scale", "1", "-o", "res/flow"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("wrote res/flow_arrows.png\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("wrote the colour key res/flow_key.png\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("arrow scale: arrows x1, grid 16 px (--arrow-scale)\n"), std::string::npos) << run.err;

    // The key: a colour wheel, white in the middle, on gray, its label under it.
    const cv::Mat key = cv::imread(dir + "/res/flow_key.png", cv::IMREAD_UNCHANGED);
    // A square of 151 px for the wheel and 16 px below it for the label. The odd side gives the
    // wheel one middle pixel, at (75, 75), with 75 on each side.
    ASSERT_EQ(key.size(), cv::Size(151, 151 + 16));
    ASSERT_EQ(key.type(), CV_8UC3);
    EXPECT_EQ(key.at<cv::Vec3b>(75, 75), cv::Vec3b(255, 255, 255));
    EXPECT_EQ(key.at<cv::Vec3b>(0, 0), cv::Vec3b(128, 128, 128));
    cv::Mat hsv;
    cv::cvtColor(key, hsv, cv::COLOR_BGR2HSV);
    // One counter per hue, as OpenCV stores the hue of 8-bit pictures halved, from 0 to 179.
    std::vector<int> hues(180, 0);
    // Stops at row 151 to leave out the label. White and gray have no saturation, so the middle
    // and the background do not count as hues either.
    for (int y = 0; y < 151; ++y) {
        for (int x = 0; x < 151; ++x) {
            const cv::Vec3b p = hsv.at<cv::Vec3b>(y, x);
            hues[p[0]] += p[1] > 128 ? 1 : 0;   // saturated pixels only
        }
    }
    EXPECT_GT(std::count_if(hues.begin(), hues.end(), [](int n) { return n > 0; }), 90) << "hues all round";

    // The arrows: the first frame with green marks along the (3, 2) motion.
    const cv::Mat frame = cv::imread(dir + "/first.png", cv::IMREAD_COLOR);
    const cv::Mat arrows = cv::imread(dir + "/res/flow_arrows.png", cv::IMREAD_UNCHANGED);
    ASSERT_EQ(arrows.size(), frame.size());
    ASSERT_EQ(arrows.type(), CV_8UC3);
    // On a 16 px grid there are 48 x 36 = 1728 points, so the limits are 5184 pixels, three per
    // point, and 44236, a tenth of the picture.
    const int marked = DifferingPixels(arrows, frame);
    EXPECT_GT(marked, (W / 16) * (H / 16) * 3) << "a few pixels per grid point";
    EXPECT_LT(marked, W * H / 10) << "sparse";
    // The first grid point lies half a step in from the corner, at 16 / 2 = 8.
    EXPECT_EQ(arrows.at<cv::Vec3b>(8, 8), cv::Vec3b(0, 255, 0)) << "a dot at a grid point";
    // Grid rows lie at y = 8, 24 and so on. At scale 1 an arrow from y = 8 ends near y = 10, so
    // rows 16 to 19 must still be those of the frame.
    EXPECT_EQ(cv::norm(arrows.rowRange(16, 20), frame.rowRange(16, 20), cv::NORM_INF), 0.0) << "between rows";

    // --key: no key file, the wheel in the picture's corner, the rest as before.
    const ToolRun corner = RunTool(dir, {"first.png", "second.png", "--key", "-o", "corner/flow"});
    ASSERT_EQ(corner.exitCode, 0) << corner.err;
    EXPECT_FALSE(fs::exists(dir + "/corner/flow_key.png"));
    // The picture of the first run, made without --key, is the reference. The comparison relies on
    // both runs giving the same picture for the same frames.
    const cv::Mat plain = cv::imread(dir + "/res/flow.png", cv::IMREAD_COLOR);
    const cv::Mat keyed = cv::imread(dir + "/corner/flow.png", cv::IMREAD_COLOR);
    ASSERT_EQ(keyed.size(), plain.size());
    const int side = 115 + 4;          // a fifth of 576, odd, with its border
    const int height = side + 16;      // and the label's band
    // With side = 119 and height = 135 the box starts at (649, 441) and reaches the lower right
    // corner.
    const cv::Rect cornerBox(W - side, H - height, side, height);
    EXPECT_GT(DifferingPixels(keyed(cornerBox), plain(cornerBox)), side * side / 2);
    // Puts the plain corner over the one with the key in a copy, so that comparing whole pictures
    // tests just the area outside the box.
    cv::Mat outside = keyed.clone();
    plain(cornerBox).copyTo(outside(cornerBox));
    EXPECT_EQ(cv::norm(outside, plain, cv::NORM_INF), 0.0);
}

TEST(CliDisplay, UnwritableKeyOrArrowsLeaveNothingOfThePair)
{
    const std::string dir = mvtool_test::FreshScratchDir();
    // A folder in the file's place: no file can replace it, even for root.
    for (const char *blocked : {"flow_key.png", "flow_arrows.png"}) {
        SCOPED_TRACE(blocked);
        // Clears what the previous round left; otherwise its blocking folder would still be there
        // and the second round could fail for the first one's reason.
        fs::remove_all(dir + "/res");
        fs::create_directories(dir + "/res/" + std::string(blocked));
        const ToolRun run = RunTool(dir, {"--arrows", "-o", "res/flow"});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find(std::string("res/") + blocked), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_TRUE(run.out.empty()) << run.out;
        // The blocking folder is the sole entry left, so the pair's picture and flow file must be
        // absent too, even though nothing blocks those.
        EXPECT_EQ(NamesIn(dir + "/res"), std::vector<std::string>{blocked});
    }
}

// --no-png --no-flo --arrows writes the arrows alone: no key, which belongs
// to the pictures; a sequence still lists its pairs in pairs.csv.
TEST(CliDisplay, ArrowsAlone)
{
    const std::string dir = mvtool_test::FreshScratchDir();
    WriteShiftedPair(dir);
    fs::create_directories(dir + "/frames");
    fs::copy_file(dir + "/first.png", dir + "/frames/frame_7.png");
    fs::copy_file(dir + "/second.png", dir + "/frames/frame_8.png");
    // `files` is the complete listing of the folder, and its first entry has to be the arrow
    // picture, which the loop opens by that position.
    struct Case {
        std::vector<std::string> args;
        const char *folder;
        std::vector<std::string> files;
    };
    const Case cases[] = {
        {{"first.png", "second.png", "-o", "pair/flow"}, "pair", {"flow_arrows.png"}},
        {{"--sequence", "frames", "-o", "seq/clip"}, "seq/clip", {"frame_7_arrows.png", "pairs.csv"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.folder);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--no-png", "--no-flo", "--arrows"});
        const ToolRun run = RunTool(dir, args);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(NamesIn(dir + "/" + c.folder), c.files);
        EXPECT_EQ(run.err.find("colour key"), std::string::npos) << run.err;
        // Reading the picture back shows that it is a whole image of the frame's size and not just
        // a file of the right name.
        const cv::Mat arrows = cv::imread(dir + "/" + c.folder + "/" + c.files.front(), cv::IMREAD_UNCHANGED);
        EXPECT_EQ(arrows.size(), cv::Size(W, H));
    }
}

// Frames whose outputs would take the name of the colour key or of another
// frame's arrows are refused before any pair runs; the option that removes
// the clash lets the same folder through.
TEST(CliDisplay, FrameNamesThatClashWithTheKeyOrArrowsAreRefused)
{
    const std::string dir = mvtool_test::FreshScratchDir();
    WriteShiftedPair(dir);
    // In each case the clashing name belongs to the middle frame. Outputs are named after a pair's
    // first frame, so the middle frame has outputs of its own, while the last frame has none.
    struct Case {
        const char *name;
        std::vector<std::string> frames;
        std::vector<std::string> options;
        const char *error;  // nullptr: the run succeeds
    };
    // The error map case names a truth that does not exist, and still the clash has to be
    // reported. With --no-png the frame f_arrows no longer writes f_arrows.png as its own picture,
    // so the arrows of f can have that name.
    const Case cases[] = {
        {"key", {"a.png", "key.png", "z.png"}, {}, "would be the colour key"},
        {"key_with_corner", {"a.png", "key.png", "z.png"}, {"--key"}, nullptr},
        {"arrows", {"f.png", "f_arrows.png", "g.png"}, {"--arrows"}, "would overwrite the picture of frame f_arrows"},
        {"arrows_without_pictures", {"f.png", "f_arrows.png", "g.png"}, {"--arrows", "--no-png"}, nullptr},
        {"error_map", {"f.png", "f_error.png", "g.png"}, {"--error-map", "--truth", "absent.flo"},
         "the error map of the pair from frame f would overwrite the picture of frame f_error"},
        {"kitti", {"f.png", "f_kitti.png", "g.png"}, {"--format", "kitti"},
         "the KITTI flow of the pair from frame f would overwrite the picture of frame f_kitti"},
        {"kitti_without_pictures", {"f.png", "f_kitti.png", "g.png"}, {"--format", "kitti", "--no-png"}, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string frames = dir + "/" + c.name;
        fs::create_directories(frames);
        for (size_t i = 0; i < c.frames.size(); ++i) {
            // Alternates the two pictures, so every consecutive pair shows motion: first, second,
            // first.
            fs::copy_file(dir + (i % 2 == 0 ? "/first.png" : "/second.png"), frames + "/" + c.frames[i]);
        }
        const std::string out = std::string(c.name) + "_out";
        std::vector<std::string> args = {"--sequence", c.name, "-o", out};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ToolRun run = RunTool(dir, args);
        if (c.error == nullptr) {
            EXPECT_EQ(run.exitCode, 0) << run.err;
            EXPECT_FALSE(NamesIn(dir + "/" + out).empty());
            continue;
        }
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
        // Accepts a missing folder as well as an empty one; the existence test comes first so that
        // a folder that is not there is not listed.
        EXPECT_TRUE(!fs::exists(dir + "/" + out) || NamesIn(dir + "/" + out).empty()) << out;
    }
}

} // namespace
