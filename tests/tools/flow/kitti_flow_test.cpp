/*
 * Checks reading and writing of flow as 16-bit PNG, and the choice between that format and .flo by
 * file name. The reader is first tested against a picture encoded here independently, so an error
 * shared by the writer and the reader cannot hide. The writer's output is then checked as raw
 * samples through OpenCV before it is read back. The other tests give the reader files it must
 * refuse, and names that select one reader or the other.
 */
#include "flow/kitti_flow.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include "flow/flo_writer.h"
#include "flow/flow_color.h"
#include "flow/flow_file.h"
#include "support/files.h"
#include "support/flow_fixture.h"
#include "support/png_fixture.h"
#include "support/scratch_dir.h"

namespace mvtool {
namespace {

namespace fs = std::filesystem;

using mvtool_test::ConstantFlow;
using mvtool_test::WriteBytes;

// A KITTI file made here in OpenCV's channel order (blue, green, red) as
// KITTI's own tools write it: red u, green v, blue valid.
cv::Mat KittiPicture()
{
    // cv::Mat takes rows first: this is 3 wide and 2 high, so the flow index of (row, column) is
    // row * 3 + column.
    cv::Mat picture(2, 3, CV_16UC3);
    // 64 steps a pixel around 32768: 10.25 becomes 656 + 32768 = 33424, and -2.5 becomes 32608.
    // The cast cuts fractions off, which loses nothing here because the components passed in are
    // multiples of 1/64.
    const auto value = [](double component) { return static_cast<uint16_t>(component * 64.0 + 32768.0); };
    picture.at<cv::Vec3w>(0, 0) = cv::Vec3w(1, value(0.0), value(0.0));
    picture.at<cv::Vec3w>(0, 1) = cv::Vec3w(1, value(-2.5), value(10.25));
    picture.at<cv::Vec3w>(0, 2) = cv::Vec3w(1, value(0.015625), value(-511.0));
    picture.at<cv::Vec3w>(1, 0) = cv::Vec3w(0, value(3.0), value(4.0));   // not valid
    picture.at<cv::Vec3w>(1, 1) = cv::Vec3w(7, value(1.0), value(2.0));   // any non-zero blue is valid
    // The two ends of the sample range: 65535 reads as 32767/64 px, and 0 as -32768/64 = -512 px.
    picture.at<cv::Vec3w>(1, 2) = cv::Vec3w(1, 65535, 0);
    return picture;
}

TEST(KittiFlow, ReadsRedAsUGreenAsVBlueAsValid)
{
    const std::string path = mvtool_test::FreshScratchDir() + "/000000_10.png";
    ASSERT_TRUE(cv::imwrite(path, KittiPicture()));
    Flow flow;
    std::string error;
    ASSERT_TRUE(ReadKittiFlow(path, &flow, &error)) << error;
    ASSERT_EQ(flow.width, 3);
    ASSERT_EQ(flow.height, 2);
    const float expectedU[] = {0.0f, 10.25f, -511.0f, UNKNOWN_FLOW_VALUE, 2.0f, -512.0f};
    const float expectedV[] = {0.0f, -2.5f, 0.015625f, UNKNOWN_FLOW_VALUE, 1.0f, 32767.0f / 64.0f};
    // Exact comparison is right here: multiples of 1/64 of this size fit a float without rounding.
    for (size_t i = 0; i < flow.Pixels(); ++i) {
        EXPECT_EQ(flow.U()[i], expectedU[i]) << i;
        EXPECT_EQ(flow.V()[i], expectedV[i]) << i;
    }
    // Index 3 is row 1, column 0, whose blue is 0: the 3 and 4 px stored beside it must not come
    // through as a vector.
    EXPECT_FALSE(IsKnownFlow(flow.U()[3], flow.V()[3]));
}

// What the tool writes, KITTI reads: the same layout, every component
// within 1/128 px, unknown vectors not valid, the range's ends clamped.
TEST(KittiFlow, WrittenFlowReadsBackWithin1Over128Px)
{
    const std::string dir = mvtool_test::FreshScratchDir();
    Flow flow = ConstantFlow(4, 3, 0.0f, 0.0f);
    float *u = flow.planes.data();
    // The planes lie one after the other, u first, so v starts Pixels() floats in.
    float *v = u + flow.Pixels();
    const float values[] = {0.0f, 1.0f / 128.0f + 1e-4f, -3.3f, 100.01f, 511.99f, -512.0f, 0.5f, 7.0f};
    for (size_t i = 0; i < 8; ++i) {
        u[i] = values[i];
        // v takes the values in reverse, so each is tried in both channels: pixel 2 gets u = -3.3
        // and v = -512.
        v[i] = values[7 - i];
    }
    u[8] = std::numeric_limits<float>::quiet_NaN();   // unknown: not valid
    // Too large to count as a known vector, so it is written as not valid rather than clamped; the
    // count below and the read-back of pixel 9 both depend on this.
    u[9] = 1e10f;
    u[10] = 600.0f;    // beyond the range: clamped
    v[11] = -1e6f;
    std::vector<uint8_t> png;
    size_t clamped = 0;
    std::string error;
    ASSERT_TRUE(EncodeKittiFlow(flow, &png, &clamped, &error)) << error;
    // Pixels 10 and 11. The 511.99 does not count: times 64 it is 32767.36, which rounds to the
    // top step.
    EXPECT_EQ(clamped, 2u);
    WriteBytes(dir + "/flow.png", png);

    const cv::Mat raw = cv::imread(dir + "/flow.png", cv::IMREAD_UNCHANGED);
    ASSERT_EQ(raw.type(), CV_16UC3);
    EXPECT_EQ(raw.at<cv::Vec3w>(0, 2), cv::Vec3w(1, 0, 32768 - 211))
        << "blue valid, green v = -512 px, red u = -3.3 px";
    EXPECT_EQ(raw.at<cv::Vec3w>(1, 2), cv::Vec3w(1, 32769, 32800))
        << "u = 0.5 px; v just above 1/128 px rounds to the nearest 1/64 px, not down";
    EXPECT_EQ(raw.at<cv::Vec3w>(2, 0), cv::Vec3w(0, 0, 0)) << "NaN: not valid";
    EXPECT_EQ(raw.at<cv::Vec3w>(2, 2), cv::Vec3w(1, 32768, 65535)) << "600 px clamped to the top";
    EXPECT_EQ(raw.at<cv::Vec3w>(2, 3), cv::Vec3w(1, 0, 32768)) << "-1e6 px clamped to the bottom";

    Flow back;
    ASSERT_TRUE(ReadKittiFlow(dir + "/flow.png", &back, &error)) << error;
    for (size_t i = 0; i < 8; ++i) {
        // Rounding to the nearest 1/64 is off by at most half a step, 1/128; the extra 1e-6 leaves
        // room for float arithmetic.
        EXPECT_NEAR(back.U()[i], u[i], 1.0 / 128.0 + 1e-6) << i;
        EXPECT_NEAR(back.V()[i], v[i], 1.0 / 128.0 + 1e-6) << i;
    }
    EXPECT_FALSE(IsKnownFlow(back.U()[8], back.V()[8]));
    EXPECT_FALSE(IsKnownFlow(back.U()[9], back.V()[9]));
}

TEST(KittiFlow, AnythingElseIsRefusedWithItsName)
{
    const std::string dir = mvtool_test::FreshScratchDir();
    fs::create_directories(dir + "/folder.png");
    // The temporary stream is destroyed at the end of the statement, so the text is on disk before
    // the file is read.
    std::ofstream(dir + "/text.png") << "no picture here";
    ASSERT_TRUE(cv::imwrite(dir + "/eight.png", cv::Mat(4, 4, CV_8UC3, cv::Scalar::all(9))));
    ASSERT_TRUE(cv::imwrite(dir + "/gray16.png", cv::Mat(4, 4, CV_16UC1, cv::Scalar::all(9))));
    ASSERT_TRUE(cv::imwrite(dir + "/rgba16.png", cv::Mat(4, 4, CV_16UC4, cv::Scalar::all(9))));
    ASSERT_TRUE(cv::imwrite(dir + "/frame.jpg", cv::Mat(4, 4, CV_8UC3, cv::Scalar::all(9))));
    // imwrite picks the encoder from the extension, so JPEG data under a .png name has to be made
    // by copying.
    fs::copy_file(dir + "/frame.jpg", dir + "/jpeg.png");
    // 10000x10000 is 100 million pixels, over the limit. The 16x16 file below passes that check
    // and has to fail later, in decoding.
    WriteBytes(dir + "/huge.png", mvtool_test::PngDeclaringSize(10000, 10000));
    WriteBytes(dir + "/empty.png", mvtool_test::PngDeclaringSize(16, 16));
    struct Case {
        const char *name;
        const char *message;
    };
    const Case cases[] = {
        {"absent.png", "absent.png: no such file"},
        {"folder.png", "folder.png: a directory, not a KITTI flow PNG"},
        {"text.png", "text.png: not a PNG file (a KITTI flow is a 16-bit PNG)"},
        {"jpeg.png", "jpeg.png: not a PNG file"},
        {"eight.png", "eight.png: not a KITTI flow (three 16-bit channels): it has 3 channels of 8-bit samples"},
        {"gray16.png", "gray16.png: not a KITTI flow (three 16-bit channels): it has 1 channel of 16-bit samples"},
        {"rgba16.png", "rgba16.png: not a KITTI flow (three 16-bit channels): it has 4 channels"},
        {"huge.png", "huge.png: declares 10000x10000 pixels, above the limit of 64 million"},
        {"empty.png", "empty.png: cannot decode the PNG"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Flow flow;
        std::string error;
        EXPECT_FALSE(ReadKittiFlow(dir + "/" + c.name, &flow, &error));
        // The folder is put in front of each message, so the error has to give the full path and
        // not just the file name.
        EXPECT_NE(error.find(dir + "/" + c.message), std::string::npos) << error;
    }
}

// The reader is chosen by the name: .png in any case is KITTI's, anything
// else Middlebury's.
TEST(FlowFile, ExtensionChoosesTheReader)
{
    const std::string dir = mvtool_test::FreshScratchDir();
    // Both components are multiples of 1/64, so the PNG holds them exactly and the planes can be
    // compared with == for either format.
    const Flow flow = ConstantFlow(3, 2, 1.5f, -0.25f);
    std::vector<uint8_t> png;
    size_t clamped = 0;
    std::string error;
    ASSERT_TRUE(EncodeKittiFlow(flow, &png, &clamped, &error)) << error;
    for (const char *name : {"a.png", "b.PNG", "c.Png"}) {
        WriteBytes(dir + "/" + name, png);
    }
    WriteBytes(dir + "/d.flo", EncodeFlo(flow.U(), flow.V(), 3, 2));
    WriteBytes(dir + "/e", EncodeFlo(flow.U(), flow.V(), 3, 2));
    // PNG data under a .flo name: the name decides and the content is not consulted, so the last
    // read must fail.
    WriteBytes(dir + "/f.flo", png);
    for (const char *name : {"a.png", "b.PNG", "c.Png", "d.flo", "e"}) {
        SCOPED_TRACE(name);
        Flow read;
        ASSERT_TRUE(ReadFlowFile(dir + "/" + name, &read, &error)) << error;
        EXPECT_EQ(read.planes, flow.planes);
    }
    EXPECT_TRUE(IsKittiFlowPath("x/y.PNG"));
    // Without a dot, png is a name and not an extension; in x.png.flo the last extension is the
    // one that counts.
    EXPECT_FALSE(IsKittiFlowPath("png"));
    EXPECT_FALSE(IsKittiFlowPath("x.png.flo"));
    Flow read;
    EXPECT_FALSE(ReadFlowFile(dir + "/f.flo", &read, &error));
    EXPECT_NE(error.find("not a .flo file"), std::string::npos) << error;
}

} // namespace
} // namespace mvtool
