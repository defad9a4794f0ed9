/*
 * Pins the colour coding of flow vectors, from the wheel of hues up to a whole picture. ColorWheel
 * supplies the hues, FlowColor picks and shades one for a vector already divided by the maximum,
 * and ColorizeFlow does the dividing for a field and stores the result as an 8-bit picture in
 * blue, green, red order. Direction selects the hue and magnitude the saturation, while unknown
 * vectors come out black.
 */
#include "flow/flow_color.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace mvtool {
namespace {

// Compares channel by channel so that a failure names the channel. A tolerance of 0 asks for the
// exact value; 1 leaves room for rounding or truncation when a channel is computed.
void ExpectColorNear(const Rgb &actual, const Rgb &expected, int tolerance, const std::string &what)
{
    EXPECT_NEAR(actual.r, expected.r, tolerance) << what << ": red";
    EXPECT_NEAR(actual.g, expected.g, tolerance) << what << ": green";
    EXPECT_NEAR(actual.b, expected.b, tolerance) << what << ": blue";
}

TEST(ColorWheel, HasFiftyFiveColoursWithPrimariesAtSegmentStarts)
{
    const std::vector<Rgb> &wheel = ColorWheel();
    ASSERT_EQ(wheel.size(), 55u);
    struct Anchor {
        int index;
        Rgb color;
        const char *name;
    };
    const Anchor anchors[] = {
        {0, {255, 0, 0}, "red"},      {15, {255, 255, 0}, "yellow"}, {21, {0, 255, 0}, "green"},
        {25, {0, 255, 255}, "cyan"},  {36, {0, 0, 255}, "blue"},     {49, {255, 0, 255}, "magenta"},
    };
    for (const Anchor &anchor : anchors) {
        ExpectColorNear(wheel[anchor.index], anchor.color, 0, anchor.name);
    }
    // Within a segment one channel ramps while the other two stay put.
    ExpectColorNear(wheel[14], {255, 238, 0}, 0, "last red-yellow entry");
    // The last segment runs from magenta at 49 back towards red at 0, so its final entry still
    // holds some blue: 255 - 5 * 255 / 6 = 42.5, stored as 43.
    ExpectColorNear(wheel[54], {255, 0, 43}, 0, "last magenta-red entry");
}

TEST(FlowColor, UnitVectorsMapToTheirHues)
{
    struct Case {
        float u;
        float v;
        Rgb color;
        const char *direction;
    };
    // Image rows grow downwards: v > 0 points down.
    const Case cases[] = {
        {1.0f, 0.0f, {255, 0, 0}, "right: red"},
        {0.0f, 1.0f, {255, 229, 0}, "down: yellow"},
        {-1.0f, 0.0f, {0, 209, 255}, "left: cyan-blue"},
        {0.0f, -1.0f, {88, 0, 255}, "up: violet"},
        {std::sqrt(0.5f), std::sqrt(0.5f), {255, 114, 0}, "down-right: orange"},
    };
    // The expected hues lie on a turn of 54 wheel steps starting at red. Down is a quarter turn,
    // 13.5 steps, halfway between entry 13 (green 221) and entry 14 (green 238), hence about 229.
    // Down-right is 6.75 steps, and 6.75 * 17 = 114.75.
    for (const Case &c : cases) {
        ExpectColorNear(FlowColor(c.u, c.v), c.color, 1, c.direction);
    }
}

TEST(FlowColor, MagnitudeSetsSaturation)
{
    struct Case {
        float u;
        float v;
        Rgb color;
        const char *what;
    };
    const Case cases[] = {
        {0.0f, 0.0f, {255, 255, 255}, "zero flow is white"},
        {0.5f, 0.0f, {255, 127, 127}, "half the maximum is half saturated"},
        {0.25f, 0.0f, {255, 191, 191}, "a quarter of the maximum is pale"},
        {2.0f, 0.0f, {191, 0, 0}, "beyond the maximum the hue is darkened"},
    };
    // Up to the maximum a channel fades towards white: at 0.5 the empty channels of red reach 255
    // * 0.5 = 127.5, at 0.25 they reach 191.25. For the vector of length 2 the hue is multiplied
    // by 0.75 instead, which gives red 191.
    for (const Case &c : cases) {
        ExpectColorNear(FlowColor(c.u, c.v), c.color, 1, c.what);
    }
}

TEST(FlowColor, UnknownFlowIsBlack)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // One bad component is enough to make a vector unknown, and the limit is inclusive: 1e9 itself
    // already counts as unknown.
    const float unknown[][2] = {{nan, 0.0f}, {0.0f, nan}, {inf, 0.0f}, {0.0f, -inf}, {2e9f, 0.0f}, {0.0f, -2e9f},
                                {1e9f, 0.0f}};
    for (const auto &flow : unknown) {
        ExpectColorNear(FlowColor(flow[0], flow[1]), {0, 0, 0}, 0, "unknown flow");
        EXPECT_FALSE(IsKnownFlow(flow[0], flow[1]));
    }
}

TEST(ColorizeFlow, NormalisesByTheFieldMaximumAndStoresBlueGreenRed)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // One row: (4, 0), (2, 0), (0, 0), unknown. The unknown vector must not
    // take part in the maximum.
    const float u[] = {4.0f, 2.0f, 0.0f, nan};
    const float v[] = {0.0f, 0.0f, 0.0f, 0.0f};
    EXPECT_FLOAT_EQ(MaxFlowMagnitude(u, v, 4), 4.0f);

    // A maximum of 0 asks for the field's own, here 4, so the second vector has magnitude 2 / 4 =
    // 0.5.
    const cv::Mat picture = ColorizeFlow(u, v, 4, 1, 0.0f);
    ASSERT_EQ(picture.type(), CV_8UC3);
    ASSERT_EQ(picture.cols, 4);
    ASSERT_EQ(picture.rows, 1);
    EXPECT_EQ(picture.at<cv::Vec3b>(0, 0), cv::Vec3b(0, 0, 255));        // full red
    EXPECT_EQ(picture.at<cv::Vec3b>(0, 1), cv::Vec3b(127, 127, 255));    // half saturated red
    EXPECT_EQ(picture.at<cv::Vec3b>(0, 2), cv::Vec3b(255, 255, 255));    // white
    EXPECT_EQ(picture.at<cv::Vec3b>(0, 3), cv::Vec3b(0, 0, 0));          // black
}

TEST(ColorizeFlow, FixedMaximumReplacesTheFieldMaximum)
{
    const float u[] = {4.0f, 16.0f};
    const float v[] = {0.0f, 0.0f};
    // With 8 given, the magnitudes are 4 / 8 = 0.5 and 16 / 8 = 2. The field's own maximum of 16
    // would have made them 0.25 and 1.
    const cv::Mat picture = ColorizeFlow(u, v, 2, 1, 8.0f);
    EXPECT_EQ(picture.at<cv::Vec3b>(0, 0), cv::Vec3b(127, 127, 255));   // half of 8
    EXPECT_EQ(picture.at<cv::Vec3b>(0, 1), cv::Vec3b(0, 0, 191));       // beyond 8: darkened
}

TEST(ColorizeFlow, FieldWithoutMotionIsWhite)
{
    const std::vector<float> zeros(6 * 5, 0.0f);
    // The field's maximum is 0 here, so there is no length to divide by; the result must still be
    // white and not the black of unknown flow.
    const cv::Mat picture = ColorizeFlow(zeros.data(), zeros.data(), 6, 5, 0.0f);
    ASSERT_EQ(picture.size(), cv::Size(6, 5));
    // countNonZero takes a single channel, so the three channels are laid side by side as 18
    // columns first.
    EXPECT_EQ(cv::countNonZero(picture.reshape(1) != 255), 0);
}

TEST(ColorizeFlow, RowsAreLaidOutRowMajor)
{
    // 2 x 2: only the bottom-left vector moves (down), so only that pixel has colour.
    const float u[] = {0.0f, 0.0f, 0.0f, 0.0f};
    // Index 2 is row 1 * width 2 + column 0. Its length is the field's maximum, so the hue appears
    // at full saturation.
    const float v[] = {0.0f, 0.0f, 3.0f, 0.0f};
    const cv::Mat picture = ColorizeFlow(u, v, 2, 2, 0.0f);
    EXPECT_EQ(picture.at<cv::Vec3b>(0, 0), cv::Vec3b(255, 255, 255));
    EXPECT_EQ(picture.at<cv::Vec3b>(0, 1), cv::Vec3b(255, 255, 255));
    EXPECT_EQ(picture.at<cv::Vec3b>(1, 1), cv::Vec3b(255, 255, 255));
    const cv::Vec3b moved = picture.at<cv::Vec3b>(1, 0);
    EXPECT_EQ(moved[2], 255);          // red
    EXPECT_NEAR(moved[1], 229, 1);     // green: yellow for downwards
    EXPECT_EQ(moved[0], 0);            // blue
}

} // namespace
} // namespace mvtool
