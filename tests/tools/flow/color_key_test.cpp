/*
 * Compares the drawn flow colour key with the colour function it explains, pixel by pixel. The
 * tests build on each other: ColorKey is checked against FlowColor, LabelledColorKey against
 * ColorKey, and both the key drawn into a picture and the one written as a PNG against
 * LabelledColorKey. A wrong wheel therefore shows up in the first test, and the later ones look at
 * label, placement and file.
 */
#include "flow/color_key.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "flow/flow_color.h"
#include "support/scratch_dir.h"

namespace mvtool {
namespace {

// OpenCV keeps pixels as blue, green, red; this lets expectations be written in the usual order.
cv::Vec3b Bgr(uint8_t r, uint8_t g, uint8_t b)
{
    return cv::Vec3b(b, g, r);
}

TEST(ColorKey, WheelAroundZeroFlowWithTheRimAtMagnitudeOne)
{
    // An odd side has a middle pixel: for 151 it is 75, with 75 pixels to each edge as the radius.
    const cv::Mat key = ColorKey(151);
    ASSERT_EQ(key.size(), cv::Size(151, 151));
    ASSERT_EQ(key.type(), CV_8UC3);
    const cv::Vec3b gray(128, 128, 128);
    // The rim belongs to the disc: (150, 75) is exactly 75 from the centre and coloured, while
    // (150, 76) is sqrt(5626), about 75.007, away and gray.
    struct Probe {
        int x, y;
        cv::Vec3b color;
        const char *what;
    };
    // Rows grow downwards: below the centre is flow pointing down.
    const Probe probes[] = {
        {75, 75, Bgr(255, 255, 255), "centre: zero flow is white"},
        {150, 75, Bgr(255, 0, 0), "right rim: red"},
        {0, 0, gray, "corner outside the disc"},
        {150, 150, gray, "corner outside the disc"},
        {150, 76, gray, "just outside the rim"},
    };
    for (const Probe &p : probes) {
        // at takes the row first, hence y before x.
        EXPECT_EQ(key.at<cv::Vec3b>(p.y, p.x), p.color) << p.what;
    }
    // Every point inside is the colour of the vector from the centre to it,
    // in units of the radius (75 pixels).
    for (int y = 0; y < 151; y += 5) {
        for (int x = 0; x < 151; x += 5) {
            const float u = (x - 75) / 75.0f;
            const float v = (y - 75) / 75.0f;
            // Points close to the rim are left out, since rounding could put them on either side
            // of it.
            if (u * u + v * v <= 0.98f) {
                const Rgb c = FlowColor(u, v);
                EXPECT_EQ(key.at<cv::Vec3b>(y, x), Bgr(c.r, c.g, c.b)) << x << "," << y;
            }
        }
    }
}

TEST(ColorKey, LabelGivesTheRimInPixels)
{
    struct Case {
        float rim;
        const char *label;
    };
    // Three significant digits without trailing zeros: 5.59897 becomes 5.6 and 999.4 becomes 999.
    // 4096 must stay in full, where a plain %.3g would print 4.1e+03.
    const Case cases[] = {
        {5.59897f, "rim 5.6 px"}, {1.0f, "rim 1 px"},         {12.5f, "rim 12.5 px"},
        {0.0123f, "rim 0.0123 px"}, {999.4f, "rim 999 px"}, {4096.0f, "rim 4096 px"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(KeyLabel(c.rim), c.label) << c.rim;
    }
    EXPECT_EQ(PixelsText(2.25f), "2.25 px");
}

// The band under the wheel holds the label: dark text on the gray, which
// differs with the rim; the wheel above it is ColorKey's.
TEST(ColorKey, LabelledKeyIsTheWheelOverItsLabel)
{
    const cv::Mat small = LabelledColorKey(151, 5.6f);
    const cv::Mat large = LabelledColorKey(151, 48.0f);
    ASSERT_EQ(small.size(), cv::Size(151, 151 + KEY_LABEL_BAND));
    // NORM_INF is the largest difference in any channel, so 0 means that the images are identical.
    EXPECT_EQ(cv::norm(small.rowRange(0, 151), ColorKey(151), cv::NORM_INF), 0.0);
    cv::Mat band;
    cv::cvtColor(small.rowRange(151, small.rows), band, cv::COLOR_BGR2GRAY);
    // The comparison yields a mask of dark pixels. The background of 128 stays 128 in the
    // conversion to gray, so the next check can look for it exactly.
    EXPECT_GT(cv::countNonZero(band < 64), 20) << "text";
    EXPECT_GT(cv::countNonZero(band == 128), 151 * KEY_LABEL_BAND / 2) << "on gray";
    EXPECT_GT(cv::norm(small, large, cv::NORM_INF), 0.0) << "another rim, another label";
    // Too small to read: the plain wheel.
    EXPECT_EQ(cv::norm(LabelledColorKey(SMALLEST_LABELLED_KEY - 2, 5.6f), ColorKey(SMALLEST_LABELLED_KEY - 2),
                       cv::NORM_INF),
              0.0);
}

TEST(ColorKey, DrawnIntoTheBottomRightCornerOnly)
{
    // 576 / 5 gives 115, already odd; 1120 / 5 = 224 is capped at 151; 60 / 5 = 12 goes up to 13;
    // 39 / 5 = 7 gets no key.
    struct Case {
        int width, height;
        int keySide;   // 0: too small for a key
    };
    // A fifth of the shorter side, odd, at most 151; labelled from 61 on.
    const Case cases[] = {{768, 576, 115}, {1472, 1120, 151}, {100, 60, 13}, {39, 200, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        cv::Mat picture(c.height, c.width, CV_8UC3, cv::Scalar(0, 0, 0));
        DrawColorKey(&picture, 7.5f);
        cv::Mat gray;
        cv::cvtColor(picture, gray, cv::COLOR_BGR2GRAY);
        // The picture starts out black, so the bounding box of non-zero pixels is the area that
        // was drawn on.
        const cv::Rect changed = cv::boundingRect(gray);
        if (c.keySide == 0) {
            EXPECT_TRUE(changed.empty());
            continue;
        }
        const int band = c.keySide >= SMALLEST_LABELLED_KEY ? KEY_LABEL_BAND : 0;
        // The 4 is a frame of two pixels on either side. The 115 key is thus 119 wide and starts
        // at x = 649 in the 768 picture.
        const int framedWidth = c.keySide + 4;
        const int framedHeight = c.keySide + band + 4;
        EXPECT_EQ(changed, cv::Rect(c.width - framedWidth, c.height - framedHeight, framedWidth, framedHeight));
        const cv::Mat inner =
            picture(cv::Rect(c.width - framedWidth + 2, c.height - framedHeight + 2, c.keySide, c.keySide + band));
        EXPECT_EQ(cv::norm(inner, LabelledColorKey(c.keySide, 7.5f), cv::NORM_INF), 0.0);
        EXPECT_EQ(cv::norm(inner.rowRange(0, c.keySide), ColorKey(c.keySide), cv::NORM_INF), 0.0);
    }
}

TEST(ColorKey, WrittenAsAPng)
{
    const std::string path = mvtool_test::FreshScratchDir() + "/flow_key.png";
    std::string error;
    ASSERT_TRUE(WriteColorKey(path, 3.25f, &error)) << error;
    // IMREAD_UNCHANGED keeps the stored channels and depth, so a file of another format is not
    // converted into a match.
    const cv::Mat written = cv::imread(path, cv::IMREAD_UNCHANGED);
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(cv::norm(written, LabelledColorKey(COLOR_KEY_SIZE, 3.25f), cv::NORM_INF), 0.0);
    // Here a regular file stands where a folder is needed, so creation fails whatever the user's
    // rights.
    EXPECT_FALSE(WriteColorKey(path + "/absent/key.png", 3.25f, &error));
    EXPECT_NE(error.find("cannot create"), std::string::npos) << error;
}

} // namespace
} // namespace mvtool
