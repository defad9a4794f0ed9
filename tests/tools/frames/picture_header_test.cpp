/*
 * Tests reading the width and height that a picture file declares in its header. Files written by
 * OpenCV in several formats must give their true size, and a PNG made to declare an enormous width
 * must give that number unchanged. Where no size can be read, ReadDeclaredSize returns false.
 */
#include "frames/picture_header.h"

#include <fstream>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include "support/png_fixture.h"
#include "support/scratch_dir.h"

namespace mvtool {
namespace {

// Binary mode keeps line ends as given, and a std::string carries zero bytes through to the file.
void WriteText(const std::string &path, const std::string &text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Files as OpenCV writes them, with their metadata and tables ahead of the size.
TEST(PictureHeader, SizesOfWrittenPictures)
{
    const std::string dir = mvtool_test::FreshScratchDir();
    // Mat takes rows first, so this is 301 wide and 37 high. Unequal sides expose a swap, and 301
    // needs two bytes, which exposes a wrong byte order.
    const cv::Mat colour(37, 301, CV_8UC3, cv::Scalar(1, 2, 3));
    const cv::Mat gray(37, 301, CV_8UC1, cv::Scalar(200));
    const struct {
        const char *name;
        const cv::Mat &picture;
    } cases[] = {{"a.png", colour}, {"a.jpg", colour}, {"a.bmp", colour}, {"a.ppm", colour}, {"a.pgm", gray}, {"a.pbm", gray}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir + "/" + c.name;
        ASSERT_TRUE(cv::imwrite(path, c.picture));
        DeclaredSize size;
        ASSERT_TRUE(ReadDeclaredSize(path, &size));
        EXPECT_EQ(size.width, 301);
        EXPECT_EQ(size.height, 37);
    }
    // The largest number PNG's four-byte width field can hold. In a signed 32-bit width it would
    // not come back as 4294967295.
    const std::vector<uint8_t> png = mvtool_test::PngDeclaringSize(0xFFFFFFFFu, 3);
    std::ofstream(dir + "/max.png", std::ios::binary)
        .write(reinterpret_cast<const char *>(png.data()), static_cast<std::streamsize>(png.size()));
    DeclaredSize size;
    ASSERT_TRUE(ReadDeclaredSize(dir + "/max.png", &size));
    EXPECT_EQ(size.width, 4294967295);
    EXPECT_EQ(size.height, 3);
}

TEST(PictureHeader, OtherFilesAreLeftToTheDecoder)
{
    const std::string dir = mvtool_test::FreshScratchDir();
    // The explicit length keeps the zero bytes. The 18 bytes are the signature (8), the chunk's
    // length and type (8) and only two of the four width bytes.
    const std::string cut = std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0", 18);
    const struct {
        const char *name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"text", "not a picture"},
        {"cut.png", cut},
        {"cut.jpg", "\xFF\xD8\xFF\xE0\x00\x10JFIF"},
        {"letters.ppm", "P6 wide high 255\n"},
        {"p7.pam", "P7\nWIDTH 4\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        WriteText(dir + "/" + c.name, c.bytes);
        DeclaredSize size;
        EXPECT_FALSE(ReadDeclaredSize(dir + "/" + c.name, &size));
    }
    DeclaredSize size;
    EXPECT_FALSE(ReadDeclaredSize(dir + "/absent.png", &size));
}

} // namespace
} // namespace mvtool
