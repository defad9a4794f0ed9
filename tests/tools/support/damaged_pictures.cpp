/*
 * Builds the damaged pictures by editing the bytes of an encoded file, each on a copy, so one
 * source can serve several kinds of damage.
 */
#include "support/damaged_pictures.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

namespace mvtool_test {

std::vector<uint8_t> EncodedNoise(const std::string &extension)
{
    cv::Mat noise(192, 256, CV_8UC3);
    cv::RNG(11).fill(noise, cv::RNG::UNIFORM, 0, 256);
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(cv::imencode(extension, noise, bytes));
    return bytes;
}

std::vector<uint8_t> FirstHalf(const std::vector<uint8_t> &bytes)
{
    return std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() / 2));
}

std::vector<uint8_t> FirstHalfEnded(const std::vector<uint8_t> &jpeg)
{
    std::vector<uint8_t> bytes = FirstHalf(jpeg);
    bytes.push_back(0xFF);
    bytes.push_back(0xD9);
    return bytes;
}

std::vector<uint8_t> ImageDataChanged(const std::vector<uint8_t> &png)
{
    std::vector<uint8_t> bytes = png;
    // Noise hardly compresses, so image data fills nearly the whole file and its middle falls
    // there. The XOR flips one bit, so the byte is sure to change.
    bytes[bytes.size() / 2] ^= 0x40;
    return bytes;
}

std::vector<uint8_t> BadTextChunk(const std::vector<uint8_t> &png)
{
    // 8 bytes of signature, then IHDR's length (4), type (4), data (13) and checksum (4).
    constexpr std::ptrdiff_t HEADER_END = 33;   // the signature and IHDR
    std::vector<uint8_t> bytes(png.begin(), png.begin() + HEADER_END);
    // The length 15 is needed because of the zero bytes: 4 + 4 + 3 + 4.
    const std::string chunk("\0\0\0\3tEXta\0b\1\2\3\4", 15);   // length, type, data, a wrong checksum
    for (char byte : chunk) {
        bytes.push_back(static_cast<uint8_t>(byte));
    }
    bytes.insert(bytes.end(), png.begin() + HEADER_END, png.end());
    return bytes;
}

} // namespace mvtool_test
