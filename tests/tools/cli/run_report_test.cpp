/*
 * Checks what a run report makes of its per-pair records, both as lists of column names with
 * matching figures and as a JSON text. The report columns decide which figures appear, and names
 * and figures have to keep the same order, since they are matched by position. The JSON tests
 * compare whole texts for ordinary records, then look for fragments where names or numbers cannot
 * be written as they stand.
 */
#include "cli/run_report.h"

#include <limits>

#include <gtest/gtest.h>

namespace mvtool {
namespace {

// Builds a record whose derived figures are easy to work out: with 5 pixels, 4 have a known truth
// and 1 is skipped. `pixels` must be at least 1, because the subtraction below is unsigned and
// would wrap at 0.
PairRecord Record(const std::string &output, double epe, size_t pixels)
{
    PairRecord record;
    record.output = output;
    record.first = output + ".png";
    record.second = "next.png";
    record.callMilliseconds = 12.3456;
    record.colourScale = 5.5f;
    record.arrowScale = 4.0;
    record.stats.pixels = pixels;
    record.stats.meanMagnitude = 1.0;
    record.stats.maxMagnitude = 5.5;
    record.stats.meanU = 0.5;
    record.stats.meanV = -0.25;
    record.truth = "truth/" + output + ".flo";
    record.error.pixels = pixels - 1;
    record.error.skipped = 1;
    record.error.meanEndPoint = epe;
    record.error.meanAngular = 2.0 * epe;
    // A sum of squared deviations, not a deviation: for 4 known pixels it is 0.25 * 4 = 1, and
    // sqrt(1 / 4) = 0.5.
    record.error.endPointSquares = 0.25 * static_cast<double>(pixels - 1);   // sd 0.5
    // Counts of pixels, which the report turns into shares of the known ones: 3 / 4 = 0.75, 2 / 4
    // = 0.5 and 1 / 4 = 0.25 for R0.5, R1 and R3.
    record.error.outliers[0] = 3;
    record.error.outliers[1] = 2;
    record.error.outliers[2] = 1;
    return record;
}

TEST(RunReport, ColumnsFollowTheOptions)
{
    ReportColumns none;
    EXPECT_TRUE(FigureNames(none).empty());
    EXPECT_TRUE(Figures(none, Record("a", 1.0, 5)).empty());

    ReportColumns all;
    all.colourScale = true;
    all.arrowScale = true;
    all.truth = true;
    EXPECT_EQ(FigureNames(all),
              (std::vector<std::string>{"colour scale px", "arrow scale", "time ms", "known pixels", "unknown pixels",
                                        "EPE px", "EPE sd px", "R0.5", "R1", "R3", "AE deg"}));
    // The time 12.3456 is rounded to three decimals. An end-point error of 0.125 gives an angular
    // error of 0.25, as Record() doubles it.
    EXPECT_EQ(Figures(all, Record("a", 0.125, 5)),
              (std::vector<std::string>{"5.5", "4", "12.346", "4", "1", "0.125", "0.5", "0.75", "0.5", "0.25",
                                        "0.25"}));

    ReportColumns pictures;
    pictures.colourScale = true;
    EXPECT_EQ(FigureNames(pictures), std::vector<std::string>{"colour scale px"});
    EXPECT_EQ(Figures(pictures, Record("a", 1.0, 5)), std::vector<std::string>{"5.5"});
}

TEST(RunReport, JsonHoldsEachPairAndThePooledFigures)
{
    ReportColumns columns;
    // The arrow scale stays off, so the 4.0 set in each record must not show up in the JSON.
    columns.colourScale = true;
    columns.truth = true;
    RunDescription run;
    run.tool = "motionvector_cli 1.0.0";
    run.model = "fov";
    run.flowMode = 0;
    // The other pooled figures follow the same weighting by known pixels: the angular error is (4
    // * 2 + 4 * 6) / 8 = 4, and R0.5 is (3 + 3) / 8 = 0.75. The standard deviation takes in the
    // spread between the two pairs' means, so it is 1.118 although each pair alone has 0.5.
    const std::vector<PairRecord> records = {Record("a", 1.0, 5), Record("b", 3.0, 5)};
    // Pooled: 8 known pixels, EPE (4 * 1 + 4 * 3) / 8 = 2; the squares
    // 4 * 0.25 twice plus 2^2 * 4 * 4 / 8 = 8 give sd sqrt(10 / 8).
    EXPECT_EQ(EncodeJsonReport(run, columns, records),
              "{\n"
              "  \"tool\": \"motionvector_cli 1.0.0\",\n"
              "  \"model\": \"fov\",\n"
              "  \"flow_mode\": 0,\n"
              "  \"pairs\": [\n"
              "    {\"output\": \"a\", \"first_frame\": \"a.png\", \"second_frame\": \"next.png\", "
              "\"time_ms\": 12.346, \"colour_scale_px\": 5.5, \"flow\": {\"pixels\": 5, \"mean_magnitude_px\": 1, "
              "\"max_magnitude_px\": 5.5, "
              "\"mean_u_px\": 0.5, \"mean_v_px\": -0.25}, \"truth\": \"truth/a.flo\", \"known_pixels\": 4, "
              "\"unknown_pixels\": 1, \"epe_px\": 1, \"epe_sd_px\": 0.5, \"R0.5\": 0.75, \"R1\": 0.5, \"R3\": 0.25, "
              "\"ae_deg\": 2},\n"
              "    {\"output\": \"b\", \"first_frame\": \"b.png\", \"second_frame\": \"next.png\", "
              "\"time_ms\": 12.346, \"colour_scale_px\": 5.5, \"flow\": {\"pixels\": 5, \"mean_magnitude_px\": 1, "
              "\"max_magnitude_px\": 5.5, "
              "\"mean_u_px\": 0.5, \"mean_v_px\": -0.25}, \"truth\": \"truth/b.flo\", \"known_pixels\": 4, "
              "\"unknown_pixels\": 1, \"epe_px\": 3, \"epe_sd_px\": 0.5, \"R0.5\": 0.75, \"R1\": 0.5, \"R3\": 0.25, "
              "\"ae_deg\": 6}\n"
              "  ],\n"
              "  \"pooled\": {\"pairs\": 2, \"mean_time_ms\": 12.346, \"flow\": {\"pixels\": 10, "
              "\"mean_magnitude_px\": 1, \"max_magnitude_px\": 5.5, \"mean_u_px\": 0.5, \"mean_v_px\": -0.25}, "
              "\"known_pixels\": 8, \"unknown_pixels\": 2, \"epe_px\": 2, \"epe_sd_px\": 1.11803399, \"R0.5\": 0.75, "
              "\"R1\": 0.5, \"R3\": 0.25, \"ae_deg\": 4}\n"
              "}\n");
}

// Without a library call (--show) there is no time and no model; without
// pairs the lists are empty.
TEST(RunReport, JsonWithoutCallsOrPairs)
{
    // The call time, model and flow mode keep their defaults, and their keys are then left out of
    // the JSON rather than written as zero or empty. The frame names are written even when empty.
    PairRecord shown;
    shown.output = "out/flow";
    shown.stats.pixels = 1;
    RunDescription run;
    run.tool = "t";
    EXPECT_EQ(EncodeJsonReport(run, ReportColumns(), {shown}),
              "{\n  \"tool\": \"t\",\n  \"pairs\": [\n    {\"output\": \"out/flow\", \"first_frame\": \"\", "
              "\"second_frame\": \"\", \"flow\": {\"pixels\": 1, \"mean_magnitude_px\": 0, \"max_magnitude_px\": 0, "
              "\"mean_u_px\": 0, \"mean_v_px\": 0}}\n  ],\n  \"pooled\": {\"pairs\": 1, \"flow\": {\"pixels\": 1, "
              "\"mean_magnitude_px\": 0, \"max_magnitude_px\": 0, \"mean_u_px\": 0, \"mean_v_px\": 0}}\n}\n");
    EXPECT_NE(EncodeJsonReport(run, ReportColumns(), {}).find("\"pairs\": [],\n"), std::string::npos);
}

// File names may hold anything: quotes, control characters, bytes that are
// not UTF-8. The JSON stays valid; numbers that are not finite are null.
TEST(RunReport, JsonEscapesNamesAndNullsWhatIsNotANumber)
{
    PairRecord record;
    record.output = "say \"hi\"\\";
    // The explicit length of 15 takes in the literal's own terminating NUL after the 14 visible
    // bytes, so the name ends in a real zero byte that has to be escaped too.
    record.first = std::string("tab\there\nline\x01", 15);
    record.second = "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 bad\xff\xc3 \xed\xa0\x80 \xc0\xaf end";
    // JSON has no form for NaN or infinity, so either one written as a number would make the whole
    // report unreadable to a parser.
    record.stats.meanMagnitude = std::numeric_limits<double>::quiet_NaN();
    record.stats.maxMagnitude = std::numeric_limits<double>::infinity();
    RunDescription run;
    run.tool = "t";
    const std::string json = EncodeJsonReport(run, ReportColumns(), {record});
    EXPECT_NE(json.find("\"output\": \"say \\\"hi\\\"\\\\\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"first_frame\": \"tab\\u0009here\\u000aline\\u0001\\u0000\""), std::string::npos) << json;
    // Valid sequences stay as they are; a stray byte, a cut sequence, a
    // surrogate and an overlong form each become U+FFFD per byte.
    EXPECT_NE(json.find("\"second_frame\": \"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 bad\\ufffd\\ufffd "
                        "\\ufffd\\ufffd\\ufffd \\ufffd\\ufffd end\""),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("\"mean_magnitude_px\": null, \"max_magnitude_px\": null"), std::string::npos) << json;
}

} // namespace
} // namespace mvtool
