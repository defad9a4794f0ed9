// Runs the built motionvector_cli with --truth and checks the figures a
// script reads: the spread and outlier lines, pairs.csv's columns, the JSON
// report and the error maps.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/video/tracking.hpp>

#include "flow/error_map.h"
#include "support/files.h"
#include "support/motion_fixture.h"
#include "support/scratch_dir.h"
#include "support/tool_run.h"
#include "support/truth_figures.h"

namespace {

namespace fs = std::filesystem;
using mvtool_test::ConstantFlowMat;
using mvtool_test::FiguresOf;
using mvtool_test::FOV_H;
using mvtool_test::FOV_W;
using mvtool_test::JsonNumber;
using mvtool_test::NamesIn;
using mvtool_test::ReadText;
using mvtool_test::RunTool;
using mvtool_test::ToolRun;
using mvtool_test::TruthFigures;

// A wrong truth with unknown pixels: rows 0 to 99 Middlebury's unknown, one
// column not a number.
cv::Mat PartlyKnownTruth(float u, float v)
{
    // Every pixel starts with the same vector, then two overlapping regions are made unknown in
    // two different ways, so a reader that recognises only one of them miscounts.
    cv::Mat truth = ConstantFlowMat(FOV_W, FOV_H, u, v);
    // Middlebury's .flo convention takes components above 1e9 as unknown, and 1e10 lies past that
    // bound.
    truth.rowRange(0, 100).setTo(cv::Scalar(1e10, 1e10));
    // Only the horizontal component is NaN while the vertical one stays a plain 0, so a pixel must
    // count as unknown when just one of its components is unusable.
    truth.col(500).setTo(cv::Scalar(std::numeric_limits<float>::quiet_NaN(), 0.0));
    return truth;
}

// Printed: "EPE sd <px> px, R0.5 <%> %, R1 <%> %, R3 <%> %" after `after`.
void ExpectSpreadLine(const std::string &out, const std::string &after, const TruthFigures &expected)
{
    // With an empty `after` this finds the first spread line. With a prefix such as "pooled over 2
    // pairs: " the prefix has to stand directly before the figures, and the scan below then starts
    // past it.
    const size_t at = out.find(after + "EPE sd ");
    ASSERT_NE(at, std::string::npos) << out;
    double sd = 0.0;
    double rates[3] = {};
    ASSERT_EQ(std::sscanf(out.c_str() + at + after.size(), "EPE sd %lf px, R0.5 %lf %%, R1 %lf %%, R3 %lf %%\n", &sd,
                          &rates[0], &rates[1], &rates[2]),
              4)
        << out;
    // The tolerance leaves room for a figure rounded to three decimals, which can be off by
    // 0.0005.
    EXPECT_NEAR(sd, expected.sd, 0.0006);
    for (int level = 0; level < 3; ++level) {
        // TruthFigures holds the rates as fractions while the line prints percentages, hence the
        // factor of 100: a rate of 0.25 has to be printed as 25. The tolerance leaves room for
        // rounding to two decimals.
        EXPECT_NEAR(rates[level], 100.0 * expected.rates[level], 0.006) << level;
    }
}

// The figures of one JSON object from `from` on agree with `expected`
// (printed with nine digits).
void ExpectJsonFigures(const std::string &json, size_t from, const TruthFigures &expected)
{
    // Pixel counts are whole numbers and must agree exactly. The caller picks the object through
    // `from`: the same keys occur in each pair's object and again in the pooled one.
    EXPECT_EQ(JsonNumber(json, "known_pixels", from), static_cast<double>(expected.known)) << json;
    EXPECT_EQ(JsonNumber(json, "unknown_pixels", from), static_cast<double>(expected.unknown)) << json;
    // The allowance grows with the value, since a fixed number of digits gives a relative error,
    // and the added 1 keeps it above zero when the expected value is 0. For an EPE of 2 px it is
    // 3e-7.
    EXPECT_NEAR(JsonNumber(json, "epe_px", from), expected.epe, 1e-7 * (1.0 + expected.epe));
    EXPECT_NEAR(JsonNumber(json, "epe_sd_px", from), expected.sd, 1e-7 * (1.0 + expected.sd));
    // In the report the rates are fractions from 0 to 1, not the percentages of standard output,
    // so they are compared without scaling.
    EXPECT_NEAR(JsonNumber(json, "R0.5", from), expected.rates[0], 1e-8);
    EXPECT_NEAR(JsonNumber(json, "R1", from), expected.rates[1], 1e-8);
    EXPECT_NEAR(JsonNumber(json, "R3", from), expected.rates[2], 1e-8);
    EXPECT_NEAR(JsonNumber(json, "ae_deg", from), expected.ae, 1e-7 * (1.0 + expected.ae));
}

// Splits at every comma without regard to quotes, so it suits only rows whose names hold no comma.
// An empty field between two commas is kept, but one after a trailing comma is not: "a,,b" gives
// three fields, "a," gives one.
std::vector<std::string> Split(const std::string &line)
{
    std::vector<std::string> fields;
    std::stringstream stream(line);
    for (std::string field; std::getline(stream, field, ',');) {
        fields.push_back(field);
    }
    return fields;
}

TEST(CliFigures, SinglePairSpreadOnStandardOutputAndAllFiguresInJson)
{
    const std::string dir = mvtool_test::FreshScratchDir();
    mvtool_test::WriteShiftedPair(dir);
    // Against a motion of (3, 2) this truth is off by hypot(1, 0.5) = 1.118 px, which is above the
    // 0.5 and 1 px limits and below the 3 px one, so the outlier rates differ and a mix-up between
    // them shows.
    const cv::Mat truth = PartlyKnownTruth(2.0f, 2.5f);
    ASSERT_TRUE(cv::writeOpticalFlow(dir + "/truth.flo", truth));
    const ToolRun run =
        RunTool(dir, {"first.png", "second.png", "--truth", "truth.flo", "--json", "res/figures.json", "-o", "res/p"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The expected figures come from the flow file the tool wrote, not from the motion put into
    // the frames, so this checks the statistics and not how accurate the flow is.
    const TruthFigures expected = FiguresOf({cv::readOpticalFlow(dir + "/res/p.flo")}, {truth});
    // The 100 full rows, plus what column 500 adds below them; the pixels where the two overlap
    // count once.
    EXPECT_EQ(expected.unknown, 100u * FOV_W + (FOV_H - 100));
    EXPECT_GT(expected.rates[0], expected.rates[2]);
    // The spread line follows the error line.
    const size_t epeLine = run.out.find("\nEPE ");
    ASSERT_NE(epeLine, std::string::npos) << run.out;
    // The next line break after the error line must be the one that opens the spread line, so
    // nothing may stand between the two.
    EXPECT_EQ(run.out.find("\nEPE sd ", epeLine + 1), run.out.find('\n', epeLine + 1)) << run.out;
    ExpectSpreadLine(run.out, "", expected);
    EXPECT_NE(run.err.find("wrote the figures to res/figures.json\n"), std::string::npos) << run.err;

    const std::string json = ReadText(dir + "/res/figures.json");
    // A search backwards from position 0 can match only at 0, which makes this a test of how the
    // text begins.
    EXPECT_EQ(json.rfind("{\n  \"tool\": \"motionvector_cli ", 0), 0u) << json;
    EXPECT_NE(json.find("\"model\": \"fov\",\n  \"flow_mode\": 0,"), std::string::npos) << json;
    EXPECT_NE(json.find("{\"output\": \"res/p\", \"first_frame\": \"first.png\", \"second_frame\": \"second.png\", "
                        "\"time_ms\": "),
              std::string::npos)
        << json;
    EXPECT_GT(JsonNumber(json, "time_ms"), 0.0);
    EXPECT_NE(json.find("\"truth\": \"truth.flo\""), std::string::npos) << json;
    const size_t pooled = json.find("\"pooled\": ");
    ASSERT_NE(pooled, std::string::npos);
    // With a single pair the pooled figures must equal the pair's own, so the same expected values
    // are checked in both places. A search from 0 meets the first occurrence of each key.
    ExpectJsonFigures(json, 0, expected);
    ExpectJsonFigures(json, pooled, expected);
    EXPECT_EQ(JsonNumber(json, "pairs", pooled), 1.0);
    EXPECT_EQ(JsonNumber(json, "mean_time_ms", pooled), JsonNumber(json, "time_ms"));
    // No colour scale is given on the command line, so the scale is expected to be the largest
    // magnitude in the flow.
    EXPECT_NEAR(JsonNumber(json, "colour_scale_px"), JsonNumber(json, "max_magnitude_px"), 1e-5);
}

// Each pair's figures in its row of pairs.csv, the pooled ones (over all
// pixels of both pairs, not the mean of the pairs' spreads) in the JSON
// report and on standard output.
TEST(CliFigures, SequenceFiguresInPairsCsvAndPooledInJson)
{
    const std::string dir = mvtool_test::FreshScratchDir();
    fs::create_directories(dir + "/frames");
    fs::create_directories(dir + "/truth");
    const cv::Mat texture = mvtool_test::Texture();
    ASSERT_TRUE(cv::imwrite(dir + "/frames/a.png", mvtool_test::ShiftedFrame(texture, 0, 0)));
    ASSERT_TRUE(cv::imwrite(dir + "/frames/b.png", mvtool_test::ShiftedFrame(texture, 3, 2)));
    ASSERT_TRUE(cv::imwrite(dir + "/frames/c.png", mvtool_test::ShiftedFrame(texture, 6, 4)));
    // The frames move by (3, 2) at each step. The first truth agrees with that, the second is off
    // by hypot(4, 1.5) = 4.27 px, which puts the mean errors of the two pairs far apart.
    const cv::Mat truths[2] = {ConstantFlowMat(FOV_W, FOV_H, 3.0f, 2.0f), PartlyKnownTruth(-1.0f, 0.5f)};
    // Each truth file has the name of its pair's first frame, as the output does. Three frames
    // make two pairs, so c needs none.
    ASSERT_TRUE(cv::writeOpticalFlow(dir + "/truth/a.flo", truths[0]));
    ASSERT_TRUE(cv::writeOpticalFlow(dir + "/truth/b.flo", truths[1]));
    // The report's folder is made, as the outputs' is.
    const ToolRun run =
        RunTool(dir, {"--sequence", "frames", "--truth", "truth", "--json", "reports/seq.json", "-o", "seq"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const cv::Mat flows[2] = {cv::readOpticalFlow(dir + "/seq/a.flo"), cv::readOpticalFlow(dir + "/seq/b.flo")};
    const TruthFigures each[2] = {FiguresOf({flows[0]}, {truths[0]}), FiguresOf({flows[1]}, {truths[1]})};
    // Pooling takes all known pixels as one set, so the distance between the pairs' means adds to
    // the spread. An average of the two spreads could not exceed the larger one, as the next check
    // demands.
    const TruthFigures pooled = FiguresOf({flows[0], flows[1]}, {truths[0], truths[1]});
    EXPECT_GT(pooled.sd, std::max(each[0].sd, each[1].sd)) << "the pairs' means lie apart";

    std::stringstream csv(ReadText(dir + "/seq/pairs.csv"));
    std::string line;
    std::getline(csv, line);
    EXPECT_EQ(line, "output,first frame,second frame,colour scale px,time ms,known pixels,unknown pixels,EPE px,"
                    "EPE sd px,R0.5,R1,R3,AE deg");
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        ASSERT_TRUE(std::getline(csv, line));
        const std::vector<std::string> fields = Split(line);
        ASSERT_EQ(fields.size(), 13u) << line;
        EXPECT_EQ(fields[0], k == 0 ? "a" : "b");
        EXPECT_GT(std::stod(fields[4]), 0.0) << "time ms";
        EXPECT_EQ(std::stoul(fields[5]), each[k].known);
        EXPECT_EQ(std::stoul(fields[6]), each[k].unknown);
        // Six significant digits.
        const double expected[] = {each[k].epe, each[k].sd, each[k].rates[0], each[k].rates[1], each[k].rates[2],
                                   each[k].ae};
        for (int i = 0; i < 6; ++i) {
            // Rounding to six significant digits changes a value by at most 5e-6 of itself, so
            // 1e-5 is enough. The 1e-9 is for an expected value of 0, such as an outlier rate with
            // no outliers, where the relative part vanishes.
            EXPECT_NEAR(std::stod(fields[7 + i]), expected[i], 1e-5 * std::fabs(expected[i]) + 1e-9) << i;
        }
    }
    // Two pairs give two rows, and nothing may follow them.
    EXPECT_FALSE(std::getline(csv, line)) << line;

    const std::string json = ReadText(dir + "/reports/seq.json");
    // The start of the second pair's object, so that the searches from here pass over the first
    // pair's equal keys.
    const size_t second = json.find("{\"output\": \"b\"");
    const size_t pooledAt = json.find("\"pooled\": ");
    ASSERT_NE(second, std::string::npos) << json;
    ASSERT_NE(pooledAt, std::string::npos) << json;
    ExpectJsonFigures(json, 0, each[0]);
    ExpectJsonFigures(json, second, each[1]);
    ExpectJsonFigures(json, pooledAt, pooled);
    EXPECT_EQ(JsonNumber(json, "pairs", pooledAt), 2.0);
    // If the times are rounded to three decimals, the mean of the two printed times can be off by
    // 0.0005 and the printed mean by another 0.0005, which 0.0011 covers.
    EXPECT_NEAR(JsonNumber(json, "mean_time_ms", pooledAt),
                (JsonNumber(json, "time_ms") + JsonNumber(json, "time_ms", second)) / 2, 0.0011);
    ExpectSpreadLine(run.out, "pooled over 2 pairs: ", pooled);
    EXPECT_NE(run.err.find("wrote the figures to reports/seq.json\n"), std::string::npos) << run.err;
}

// The error map: each pixel's band, black where the truth is unknown, the
// strip of labelled bands under it; one per pair of a sequence.
TEST(CliFigures, ErrorMapOfEachPair)
{
    const std::string dir = mvtool_test::FreshScratchDir();
    mvtool_test::WriteShiftedPair(dir);
    const cv::Mat truth = PartlyKnownTruth(3.0f, 2.0f);
    ASSERT_TRUE(cv::writeOpticalFlow(dir + "/truth.flo", truth));
    const ToolRun run = RunTool(dir, {"first.png", "second.png", "--truth", "truth.flo", "--error-map", "-o", "res/p"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("wrote res/p_error.png (end-point error bands from 0 0.125 0.25 0.5 1 2 3 5 10 20 px; "
                           "black: unknown truth)\n"),
              std::string::npos)
        << run.err;
    const cv::Mat map = cv::imread(dir + "/res/p_error.png", cv::IMREAD_UNCHANGED);
    ASSERT_EQ(map.size(), cv::Size(FOV_W, FOV_H + mvtool::ERROR_LEGEND_HEIGHT));
    const cv::Mat flow = cv::readOpticalFlow(dir + "/res/p.flo");
    int checked = 0;
    // A sparse grid keeps the loop short. The column step of 5 still lands on column 500, so the
    // NaN pixels are sampled as well as the unknown rows.
    for (int y = 0; y < FOV_H; y += 7) {
        for (int x = 0; x < FOV_W; x += 5) {
            const cv::Vec2f f = flow.at<cv::Vec2f>(y, x);
            const cv::Vec2f t = truth.at<cv::Vec2f>(y, x);
            // The same regions that PartlyKnownTruth makes unknown; the two must be changed
            // together.
            if (y < 100 || x == 500) {
                ASSERT_EQ(map.at<cv::Vec3b>(y, x), cv::Vec3b(0, 0, 0)) << x << "," << y;
                continue;
            }
            const double error = std::hypot(f[0] - t[0], f[1] - t[1]);
            // PNG is lossless, so the colour must match exactly. The tool's own band functions
            // give the expected colour, which leaves the choice of palette free.
            ASSERT_EQ(map.at<cv::Vec3b>(y, x), mvtool::ErrorBandColour(mvtool::ErrorBand(error)))
                << x << "," << y << ": " << error << " px";
            ++checked;
        }
    }
    // Guards against a loop that passes because it compared almost nothing but unknown pixels.
    EXPECT_GT(checked, 5000);

    fs::create_directories(dir + "/frames");
    fs::copy_file(dir + "/first.png", dir + "/frames/f0.png");
    fs::copy_file(dir + "/second.png", dir + "/frames/f1.png");
    // The third frame repeats the first, so the second pair is the first one reversed. Only f0 can
    // be compared with the map of the single run.
    fs::copy_file(dir + "/first.png", dir + "/frames/f2.png");
    // One truth file instead of a folder serves both pairs.
    const ToolRun sequence =
        RunTool(dir, {"--sequence", "frames", "--truth", "truth.flo", "--error-map", "--no-png", "-o", "seq"});
    ASSERT_EQ(sequence.exitCode, 0) << sequence.err;
    // --no-png drops the flow pictures and the colour key but not the error maps.
    EXPECT_EQ(NamesIn(dir + "/seq"),
              (std::vector<std::string>{"f0.flo", "f0_error.png", "f1.flo", "f1_error.png", "pairs.csv"}));
    EXPECT_NE(sequence.err.find("wrote seq/f0_error.png through seq/f1_error.png ("), std::string::npos)
        << sequence.err;
    // The largest difference over all pixels is 0, so the two maps are identical, the legend strip
    // included.
    EXPECT_EQ(cv::norm(cv::imread(dir + "/seq/f0_error.png", cv::IMREAD_UNCHANGED), map, cv::NORM_INF), 0.0)
        << "the same pair, the same map";
}

// A report or an error map that cannot be written fails the run and takes
// the pair's other outputs with it.
TEST(CliFigures, UnwritableReportOrErrorMapLeavesNothingOfThePair)
{
    const std::string dir = mvtool_test::FreshScratchDir();
    mvtool_test::WriteShiftedPair(dir);
    ASSERT_TRUE(cv::writeOpticalFlow(dir + "/truth.flo", ConstantFlowMat(FOV_W, FOV_H, 3.0f, 2.0f)));
    fs::create_directories(dir + "/frames");
    fs::copy_file(dir + "/first.png", dir + "/frames/f0.png");
    fs::copy_file(dir + "/second.png", dir + "/frames/f1.png");
    struct Case {
        const char *name;
        std::vector<std::string> args;
        const char *blocked;   // made a folder, so no file can take its place
        const char *output;
    };
    const Case cases[] = {
        {"pair json", {"first.png", "second.png", "--json", "res/r.json", "-o", "res/p"}, "res/r.json", "res"},
        {"pair error map", {"first.png", "second.png", "--error-map", "-o", "res/p"}, "res/p_error.png", "res"},
        {"sequence json", {"--sequence", "frames", "--json", "seq/r.json", "-o", "seq"}, "seq/r.json", "seq"},
        {"sequence error map", {"--sequence", "frames", "--error-map", "-o", "seq"}, "seq/f0_error.png", "seq"},
        // The report is complete first: it goes again with the index.
        {"sequence index", {"--sequence", "frames", "--json", "seq/r.json", "-o", "seq"}, "seq/pairs.csv", "seq"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The folder is emptied before the obstacle is put in, since several cases share it and
        // the reverse order would remove the obstacle too.
        fs::remove_all(dir + "/" + c.output);
        fs::create_directories(dir + "/" + c.blocked);
        std::vector<std::string> args = c.args;
        // Each case gets a truth, which --error-map needs, and arrows, which add to the work a
        // failed run has to undo.
        args.insert(args.end(), {"--truth", "truth.flo", "--arrows"});
        const ToolRun run = RunTool(dir, args);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err.rfind("motionvector_cli: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(c.blocked), std::string::npos) << run.err;
        EXPECT_TRUE(run.out.empty()) << run.out;
        // Two frames make a single pair, so after the failure the folder may hold only the
        // obstacle itself: no flow, picture, key or index.
        EXPECT_EQ(NamesIn(dir + "/" + c.output), std::vector<std::string>{fs::path(c.blocked).filename().string()});
    }
    // A report whose folder cannot be made.
    fs::remove_all(dir + "/res");
    { std::ofstream(dir + "/plain") << "a file"; }
    // The parent of the report is an ordinary file here, so creating the folder fails. No truth is
    // given, so --json must be accepted without one.
    const ToolRun noFolder = RunTool(dir, {"first.png", "second.png", "--json", "plain/r.json", "-o", "res/p"});
    EXPECT_EQ(noFolder.exitCode, 1);
    EXPECT_NE(noFolder.err.find("motionvector_cli: cannot create the folder plain"), std::string::npos)
        << noFolder.err;
    EXPECT_TRUE(NamesIn(dir + "/res").empty());

    const ToolRun noTruth = RunTool(dir, {"first.png", "second.png", "--error-map", "-o", "res/p"});
    // Wrong usage ends with status 2, unlike the failures while running above, which end with 1.
    EXPECT_EQ(noTruth.exitCode, 2);
    EXPECT_NE(noTruth.err.find("--error-map needs --truth"), std::string::npos) << noTruth.err;
}

} // namespace
