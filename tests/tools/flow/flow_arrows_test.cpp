#include "flow/flow_arrows.h"

#include <limits>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "support/flow_fixture.h"
#include "support/scratch_dir.h"

namespace mvtool {
namespace {

using mvtool_test::ConstantFlow;

// Pixels where the picture is mostly green, as the arrows are drawn.
cv::Mat GreenMask(const cv::Mat &picture)
{
    cv::Mat mask;
    cv::inRange(picture, cv::Scalar(0, 100, 0), cv::Scalar(90, 255, 90), mask);
    return mask;
}

TEST(FlowArrows, ArrowsFollowTheFlowFromAGridOfPoints)
{
    const cv::Mat frame(64, 96, CV_8UC3, cv::Scalar(40, 40, 40));
    const cv::Mat picture = DrawFlowArrows(frame, ConstantFlow(96, 64, 6.0f, 0.0f));
    ASSERT_EQ(picture.size(), frame.size());
    ASSERT_EQ(picture.type(), CV_8UC3);
    const cv::Mat green = GreenMask(picture);
    // Grid points at 8, 24, 40, ... each with an arrow six pixels to the right.
    for (int y = 8; y < 64; y += 16) {
        for (int x = 8; x < 96; x += 16) {
            EXPECT_GT(green.at<uint8_t>(y, x), 0) << x << "," << y;
            EXPECT_GT(green.at<uint8_t>(y, x + 3), 0) << x << "," << y;
            EXPECT_GT(green.at<uint8_t>(y, x + 6), 0) << x << "," << y;
            EXPECT_EQ(green.at<uint8_t>(y, x - 4), 0) << "nothing behind the start " << x << "," << y;
            EXPECT_EQ(green.at<uint8_t>(y + 5, x + 3), 0) << "nothing across the arrow " << x << "," << y;
        }
    }
    // Away from the grid rows the frame is untouched.
    EXPECT_EQ(cv::norm(picture.rowRange(14, 18), frame.rowRange(14, 18), cv::NORM_INF), 0.0);
}

TEST(FlowArrows, FlowOfAnotherSizeIsScaledToTheFrame)
{
    const cv::Mat frame(64, 96, CV_8UC1, cv::Scalar(40));
    cv::Mat colourFrame;
    cv::cvtColor(frame, colourFrame, cv::COLOR_GRAY2BGR);
    // Half-size flow of 3 px is 6 frame pixels, as is the full-size 6 px.
    const cv::Mat full = DrawFlowArrows(colourFrame, ConstantFlow(96, 64, 6.0f, -4.0f));
    const cv::Mat half = DrawFlowArrows(frame, ConstantFlow(48, 32, 3.0f, -2.0f));
    EXPECT_EQ(cv::norm(full, half, cv::NORM_INF), 0.0);
    EXPECT_GT(cv::countNonZero(GreenMask(half)), 0);
}

TEST(FlowArrows, UnknownVectorsGetNoMark)
{
    const cv::Mat frame(32, 32, CV_8UC3, cv::Scalar(40, 40, 40));
    for (float bad : {1e9f, std::numeric_limits<float>::quiet_NaN()}) {
        EXPECT_EQ(cv::norm(DrawFlowArrows(frame, ConstantFlow(32, 32, bad, 1.0f)), frame, cv::NORM_INF), 0.0);
    }
    // Zero flow leaves a dot at each grid point only.
    const cv::Mat dots = GreenMask(DrawFlowArrows(frame, ConstantFlow(32, 32, 0.0f, 0.0f)));
    EXPECT_GT(dots.at<uint8_t>(8, 8), 0);
    EXPECT_EQ(dots.at<uint8_t>(8, 12), 0);
}

// A finer grid and longer arrows: one px of motion three times as long,
// every eighth pixel.
TEST(FlowArrows, StepAndScaleShapeTheGrid)
{
    const cv::Mat frame(64, 96, CV_8UC3, cv::Scalar(40, 40, 40));
    ArrowStyle style;
    style.step = 8;
    style.scale = 3.0;
    const cv::Mat green = GreenMask(DrawFlowArrows(frame, ConstantFlow(96, 64, 0.0f, 1.0f), style));
    for (int y = 4; y < 60; y += 8) {
        for (int x = 4; x < 96; x += 8) {
            EXPECT_GT(green.at<uint8_t>(y, x), 0) << x << "," << y;
            EXPECT_GT(green.at<uint8_t>(y + 3, x), 0) << "three pixels down " << x << "," << y;
            EXPECT_EQ(green.at<uint8_t>(y, x + 4), 0) << "between the columns " << x << "," << y;
        }
    }
    // Unscaled, the same flow ends a pixel below the start.
    const cv::Mat plain = GreenMask(DrawFlowArrows(frame, ConstantFlow(96, 64, 0.0f, 1.0f)));
    EXPECT_EQ(plain.at<uint8_t>(8 + 3, 8), 0);
}

TEST(FlowArrows, AutomaticScaleDrawsThe95thPercentileAcrossMostOfACell)
{
    // 90 of 100 vectors still, 10 of 4 px: the 95th percentile is 4 px.
    Flow mixed = ConstantFlow(10, 10, 0.0f, 0.0f);
    for (int i = 0; i < 10; ++i) {
        mixed.planes[mixed.Pixels() + i] = 4.0f;
    }
    Flow unknown = ConstantFlow(10, 10, 1e10f, 0.0f);
    struct Case {
        const char *what;
        int frameWidth, frameHeight;
        Flow flow;
        int step;
        double scale;
    };
    const Case cases[] = {
        {"2 px", 10, 10, ConstantFlow(10, 10, 2.0f, 0.0f), 16, 0.75 * 16 / 2.0},
        {"in frame pixels", 20, 40, ConstantFlow(10, 10, 0.0f, 0.5f), 16, 0.75 * 16 / 2.0},
        {"another step", 10, 10, ConstantFlow(10, 10, 2.0f, 0.0f), 8, 0.75 * 8 / 2.0},
        {"percentile", 10, 10, mixed, 16, 0.75 * 16 / 4.0},
        {"still: floored", 10, 10, ConstantFlow(10, 10, 0.01f, 0.0f), 16, 0.75 * 16 / ARROW_SMALLEST_MOTION},
        {"nothing known", 10, 10, unknown, 16, 1.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(AutoArrowScale(c.frameWidth, c.frameHeight, c.flow, c.step), c.scale, 1e-6);
    }
}

// The legend states the scale and step in the bottom left corner, where
// it fits; the rest of the picture is as without it.
TEST(FlowArrows, LegendStatesScaleAndStep)
{
    ArrowStyle style;
    style.scale = 4.1666;
    style.legend = true;
    EXPECT_EQ(ArrowLegend(style), "arrows x4.17, grid 16 px");
    const cv::Mat frame(240, 320, CV_8UC3, cv::Scalar(40, 40, 40));
    const Flow flow = ConstantFlow(320, 240, 1.0f, 0.0f);
    const cv::Mat with = DrawFlowArrows(frame, flow, style);
    style.legend = false;
    const cv::Mat without = DrawFlowArrows(frame, flow, style);
    cv::Mat differs;
    cv::cvtColor(cv::abs(with - without), differs, cv::COLOR_BGR2GRAY);
    const cv::Rect legend = cv::boundingRect(differs);
    EXPECT_EQ(legend.x, 0);
    EXPECT_EQ(legend.y + legend.height, 240);
    EXPECT_GT(legend.width, 100);
    EXPECT_LT(legend.height, 30);
    cv::Mat white;
    cv::inRange(with(legend), cv::Scalar(200, 200, 200), cv::Scalar(255, 255, 255), white);
    EXPECT_GT(cv::countNonZero(white), 50) << "text";
    // Too narrow for it: no legend.
    style.legend = true;
    const cv::Mat narrow(32, 32, CV_8UC3, cv::Scalar(40, 40, 40));
    EXPECT_EQ(cv::norm(DrawFlowArrows(narrow, ConstantFlow(32, 32, 0.0f, 0.0f), style),
                       DrawFlowArrows(narrow, ConstantFlow(32, 32, 0.0f, 0.0f)), cv::NORM_INF),
              0.0);
}

// An arrow magnified far beyond the picture keeps its direction.
TEST(FlowArrows, HugeArrowsKeepTheirDirection)
{
    const cv::Mat frame(32, 32, CV_8UC3, cv::Scalar(40, 40, 40));
    ArrowStyle style;
    style.scale = 10000.0;
    const cv::Mat green = GreenMask(DrawFlowArrows(frame, ConstantFlow(32, 32, 1e8f, 0.0f), style));
    EXPECT_GT(green.at<uint8_t>(8, 31), 0) << "right along the row";
    EXPECT_EQ(green.at<uint8_t>(12, 31), 0);
    EXPECT_EQ(green.at<uint8_t>(8, 4), 0) << "not to the left";
}

TEST(FlowArrows, WrittenAsAPng)
{
    const std::string dir = mvtool_test::FreshScratchDir();
    const cv::Mat frame(64, 96, CV_8UC3, cv::Scalar(40, 40, 40));
    const Flow flow = ConstantFlow(96, 64, 6.0f, 0.0f);
    ArrowStyle style;
    style.step = 12;
    style.scale = 2.0;
    std::string error;
    ASSERT_TRUE(WriteFlowArrows(dir + "/a_arrows.png", frame, flow, style, &error)) << error;
    const cv::Mat written = cv::imread(dir + "/a_arrows.png", cv::IMREAD_UNCHANGED);
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(cv::norm(written, DrawFlowArrows(frame, flow, style), cv::NORM_INF), 0.0);
    EXPECT_GT(cv::norm(written, DrawFlowArrows(frame, flow), cv::NORM_INF), 0.0);
    EXPECT_FALSE(WriteFlowArrows(dir + "/absent/a_arrows.png", frame, flow, style, &error));
    EXPECT_NE(error.find("absent/a_arrows.png"), std::string::npos) << error;
}

} // namespace
} // namespace mvtool
