/*
 * Checks how the distance between a flow and its truth becomes a colour. ErrorBand sorts an error
 * into one of the bands, ErrorBandColour gives the band its colour, and ErrorMap applies both to
 * each pixel, adding a legend strip when the map is wide enough. The band limits are tested first;
 * the map tests then state their expectations as band colours. WriteErrorMap is compared with what
 * ErrorMap returns for the same input.
 */
#include "flow/error_map.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include "support/flow_fixture.h"
#include "support/scratch_dir.h"

namespace mvtool {
namespace {

using mvtool_test::ConstantFlow;

TEST(ErrorMap, BandsStartAtTheirLowerEdges)
{
    struct Case {
        double error;
        int band;
    };
    // A lower edge belongs to its own band: 0.1249 is in band 0 and 0.125 in band 1. The last band
    // has no upper end and also takes infinity and NaN; NaN compares false with every edge, so its
    // band depends on how the comparison is written.
    const Case cases[] = {
        {0.0, 0},  {0.1249, 0}, {0.125, 1}, {0.49, 2},  {0.5, 3},  {0.99, 3}, {1.0, 4},
        {2.99, 5}, {3.0, 6},    {4.9, 6},   {19.9, 8}, {20.0, 9}, {1e12, 9},
        {std::numeric_limits<double>::infinity(), 9}, {std::numeric_limits<double>::quiet_NaN(), 9},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ErrorBand(c.error), c.band) << c.error;
    }
    EXPECT_EQ(ErrorMapScale(), "0 0.125 0.25 0.5 1 2 3 5 10 20 px; black: unknown truth");
    // Every band its own colour, none black (unknown truth).
    for (int a = 0; a < ERROR_BANDS; ++a) {
        EXPECT_NE(ErrorBandColour(a), cv::Vec3b(0, 0, 0));
        for (int b = a + 1; b < ERROR_BANDS; ++b) {
            EXPECT_NE(ErrorBandColour(a), ErrorBandColour(b)) << a << " " << b;
        }
    }
}

// Each pixel is the colour of its own error's band; unknown truth is black;
// a map wide enough gets the strip of labelled bands under it.
TEST(ErrorMap, EachPixelTheColourOfItsError)
{
    for (int width : {8, ERROR_LEGEND_MIN_WIDTH}) {
        SCOPED_TRACE(width);
        Flow flow = ConstantFlow(width, 2, 0.0f, 0.0f);
        Flow truth = ConstantFlow(width, 2, 0.0f, 0.0f);
        // The planes hold all u values row by row, then all v values, so Pixels() + i is the v
        // that belongs to the u at i.
        flow.planes[1] = 0.3f;                  // (1, 0): 0.3 px, band 2
        // sqrt(3 * 3 + 4 * 4) = 5, which is exactly the lower edge of band 7.
        flow.planes[2] = 3.0f;                  // (2, 0): 5 px with v, band 7
        flow.planes[flow.Pixels() + 2] = 4.0f;
        // Far above the 1e9 beyond which .flo data counts as unknown. It must give black, not the
        // colour of a huge error.
        truth.planes[3] = 1e10f;                // (3, 0): unknown
        // Index width is the first pixel of the second row, which catches a mix-up of rows and
        // columns.
        truth.planes[width] = 25.0f;            // (0, 1): 25 px, band 9
        const cv::Mat map = ErrorMap(flow, truth);
        const int legend = width >= ERROR_LEGEND_MIN_WIDTH ? ERROR_LEGEND_HEIGHT : 0;
        ASSERT_EQ(map.size(), cv::Size(width, 2 + legend));
        ASSERT_EQ(map.type(), CV_8UC3);
        EXPECT_EQ(map.at<cv::Vec3b>(0, 0), ErrorBandColour(0));
        EXPECT_EQ(map.at<cv::Vec3b>(0, 1), ErrorBandColour(2));
        EXPECT_EQ(map.at<cv::Vec3b>(0, 2), ErrorBandColour(7));
        EXPECT_EQ(map.at<cv::Vec3b>(0, 3), cv::Vec3b(0, 0, 0));
        EXPECT_EQ(map.at<cv::Vec3b>(1, 0), ErrorBandColour(9));
        if (legend == 0) {
            continue;
        }
        // The strip: the bands from left to right, each labelled.
        const cv::Mat strip = map.rowRange(2, map.rows);
        for (int band = 0; band < ERROR_BANDS; ++band) {
            // The right end below is the same formula for band + 1, so the boxes meet without gap
            // or overlap at any width.
            const int left = band * width / ERROR_BANDS;
            // The pixel sits just inside the box's upper left corner, which the label has to leave
            // free.
            EXPECT_EQ(strip.at<cv::Vec3b>(1, left + 1), ErrorBandColour(band)) << band;
            const cv::Mat box = strip.colRange(left, (band + 1) * width / ERROR_BANDS);
            cv::Mat other;
            // Equal bounds select the pixels that have exactly the band's colour; fewer of them
            // than the box holds means that something is drawn on it.
            cv::inRange(box, cv::Scalar(ErrorBandColour(band)), cv::Scalar(ErrorBandColour(band)), other);
            EXPECT_LT(cv::countNonZero(other), box.rows * box.cols) << "a label on band " << band;
        }
    }
    // Both flows have 8 pixels, so comparing pixel counts would not be enough: width and height
    // must each agree, or the map is empty.
    EXPECT_TRUE(ErrorMap(ConstantFlow(4, 2, 0, 0), ConstantFlow(2, 4, 0, 0)).empty());
}

TEST(ErrorMap, WrittenAsAPng)
{
    const std::string dir = mvtool_test::FreshScratchDir();
    // The error is 1 px everywhere, so the picture is a plain area of band 4.
    const Flow flow = ConstantFlow(6, 4, 1.0f, 0.0f);
    const Flow truth = ConstantFlow(6, 4, 0.0f, 0.0f);
    std::string error;
    ASSERT_TRUE(WriteErrorMap(dir + "/a_error.png", flow, truth, &error)) << error;
    const cv::Mat written = cv::imread(dir + "/a_error.png", cv::IMREAD_UNCHANGED);
    EXPECT_EQ(cv::norm(written, ErrorMap(flow, truth), cv::NORM_INF), 0.0);
    EXPECT_FALSE(WriteErrorMap(dir + "/absent/a_error.png", flow, truth, &error));
    EXPECT_NE(error.find("absent/a_error.png"), std::string::npos) << error;
}

} // namespace
} // namespace mvtool
