/*
 * Tests the check that tells a PNG or JPEG file cut short from a whole one, and the signature test
 * that tells the formats apart. Encoded makes a whole file in memory, and the helpers after it cut
 * it, pad it or insert a thumbnail. The bytes go to disk, PictureFormatOf judges the format from
 * them, and CheckPictureEnd uses that format to look for the end and gives a reason if it is
 * missing.
 */
#include "frames/picture_end.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include "support/files.h"
#include "support/scratch_dir.h"

namespace mvtool {
namespace {

using mvtool_test::WriteBytes;

// Noise hardly compresses, so half of the file is missing real pixel data. The fixed seed gives
// the same pixels on each call.
std::vector<uint8_t> Encoded(const std::string &extension, const std::vector<int> &parameters = {})
{
    cv::Mat noise(48, 64, CV_8UC3);
    cv::RNG(3).fill(noise, cv::RNG::UNIFORM, 0, 256);
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(cv::imencode(extension, noise, bytes, parameters));
    return bytes;
}

// Works on its own copy, so the caller's bytes stay whole for the next case. keep must not exceed
// the size, or resize would append zeros instead of cutting.
std::vector<uint8_t> Cut(std::vector<uint8_t> bytes, size_t keep)
{
    bytes.resize(keep);
    return bytes;
}

std::vector<uint8_t> WithTrailingZeros(std::vector<uint8_t> bytes)
{
    bytes.resize(bytes.size() + 100, 0);
    return bytes;
}

// An APP1 segment right after SOI, holding an embedded picture's SOI and
// EOI markers, as an Exif thumbnail does.
std::vector<uint8_t> WithThumbnail(const std::vector<uint8_t> &jpeg)
{
    const std::vector<uint8_t> thumbnail = {'E', 'x', 'i', 'f', 0, 0, 0xFF, 0xD8, 0xFF, 0xDB, 1, 2, 3, 0xFF, 0xD9};
    // A JPEG segment's length counts its own two bytes but not the marker: 15 + 2 = 17, stored
    // high byte first as 0x00 0x11.
    const size_t length = thumbnail.size() + 2;
    std::vector<uint8_t> bytes = {jpeg[0], jpeg[1], 0xFF, 0xE1, static_cast<uint8_t>(length >> 8),
                                  static_cast<uint8_t>(length & 0xFF)};
    for (uint8_t byte : thumbnail) {
        bytes.push_back(byte);
    }
    // Starts at 2 because SOI is already at the front. The inserted segment takes 2 + 17 = 19
    // bytes, which is the 19 added in the thumbnail_half.jpg case.
    for (size_t i = 2; i < jpeg.size(); ++i) {
        bytes.push_back(jpeg[i]);
    }
    return bytes;
}

TEST(PictureEnd, FormatsBySignature)
{
    const std::string dir = mvtool_test::FreshScratchDir();
    struct Case {
        const char *name;
        std::vector<uint8_t> bytes;
        PictureFormat format;
    };
    // The four bytes of "short" are half of PNG's eight-byte signature, which is not enough to
    // count as PNG.
    const Case cases[] = {
        {"a.jpg", Encoded(".png"), PictureFormat::Png},   // the name does not count
        {"a.png", Encoded(".jpg"), PictureFormat::Jpeg},
        {"a.bmp", Encoded(".bmp"), PictureFormat::Other},
        {"short", {0x89, 'P', 'N', 'G'}, PictureFormat::Other},
        {"empty", {}, PictureFormat::Other},
    };
    for (const Case &c : cases) {
        WriteBytes(dir + "/" + c.name, c.bytes);
        EXPECT_EQ(PictureFormatOf(dir + "/" + c.name), c.format) << c.name;
    }
    EXPECT_EQ(PictureFormatOf(dir + "/absent"), PictureFormat::Other);
}

TEST(PictureEnd, CutFilesAreFoundWholeOnesPass)
{
    const std::string dir = mvtool_test::FreshScratchDir();
    const std::vector<uint8_t> png = Encoded(".png");
    const std::vector<uint8_t> jpeg = Encoded(".jpg");
    const std::vector<uint8_t> progressive = Encoded(".jpg", {cv::IMWRITE_JPEG_PROGRESSIVE, 1});
    const std::vector<uint8_t> bmp = Encoded(".bmp");
    struct Case {
        const char *name;
        std::vector<uint8_t> bytes;
        bool complete;
    };
    // PNG's closing IEND chunk is 12 bytes: length, type and checksum, 4 each, with no data.
    // Cutting 12 removes it whole, cutting 4 takes only its checksum. JPEG ends in the two-byte
    // EOI marker, so cutting 2 removes it and cutting 1 splits it. A progressive JPEG has several
    // scans, so the end of the first one is not the end of the picture.
    const Case cases[] = {
        {"whole.png", png, true},
        {"trailing.png", WithTrailingZeros(png), true},
        {"half.png", Cut(png, png.size() / 2), false},
        {"no_iend.png", Cut(png, png.size() - 12), false},
        {"iend_cut.png", Cut(png, png.size() - 4), false},
        {"signature.png", Cut(png, 8), false},
        {"whole.jpg", jpeg, true},
        {"trailing.jpg", WithTrailingZeros(jpeg), true},
        {"half.jpg", Cut(jpeg, jpeg.size() / 2), false},
        {"no_eoi.jpg", Cut(jpeg, jpeg.size() - 2), false},
        {"eoi_cut.jpg", Cut(jpeg, jpeg.size() - 1), false},
        {"header.jpg", Cut(jpeg, 30), false},
        {"progressive.jpg", progressive, true},
        {"progressive_half.jpg", Cut(progressive, progressive.size() / 2), false},
        {"thumbnail.jpg", WithThumbnail(jpeg), true},
        // The thumbnail's EOI is inside its segment: it does not end the picture.
        {"thumbnail_half.jpg", Cut(WithThumbnail(jpeg), jpeg.size() / 2 + 19), false},
        {"half.bmp", Cut(bmp, bmp.size() / 2), true},   // not checked: the decoder judges
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir + "/" + c.name;
        WriteBytes(path, c.bytes);
        std::string reason;
        EXPECT_EQ(CheckPictureEnd(path, PictureFormatOf(path), &reason), c.complete) << reason;
        if (!c.complete) {
            // rfind from position 0 can match only at the very start, so this fixes the prefix and
            // leaves the rest of the message free.
            EXPECT_EQ(reason.rfind("the file is cut short: ", 0), 0u) << reason;
        }
    }
}

} // namespace
} // namespace mvtool
