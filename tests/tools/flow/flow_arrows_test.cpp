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

TEST(FlowArrows, WrittenAsAPng)
{
    const std::string dir = mvtool_test::FreshScratchDir();
    const cv::Mat frame(64, 96, CV_8UC3, cv::Scalar(40, 40, 40));
    const Flow flow = ConstantFlow(96, 64, 6.0f, 0.0f);
    std::string error;
    ASSERT_TRUE(WriteFlowArrows(dir + "/a_arrows.png", frame, flow, &error)) << error;
    const cv::Mat written = cv::imread(dir + "/a_arrows.png", cv::IMREAD_UNCHANGED);
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(cv::norm(written, DrawFlowArrows(frame, flow), cv::NORM_INF), 0.0);
    EXPECT_FALSE(WriteFlowArrows(dir + "/absent/a_arrows.png", frame, flow, &error));
    EXPECT_NE(error.find("absent/a_arrows.png"), std::string::npos) << error;
}

} // namespace
} // namespace mvtool
