// Frames with known motion, and flow fields as OpenCV holds them, made in
// the tests that run the tool on full frames.
#ifndef MV_TESTS_TOOLS_MOTION_FIXTURE_H
#define MV_TESTS_TOOLS_MOTION_FIXTURE_H

#include <string>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace mvtool_test {

constexpr int FOV_W = 768;
constexpr int FOV_H = 576;

// Smooth colour noise larger than a frame, so that every part of a frame cut
// from it has texture to follow.
inline cv::Mat Texture()
{
    cv::RNG rng(7);
    cv::Mat coarse(160, 208, CV_8UC3);
    rng.fill(coarse, cv::RNG::UNIFORM, 0, 256);
    cv::Mat texture;
    cv::resize(coarse, texture, cv::Size(832, 640), 0, 0, cv::INTER_CUBIC);
    return texture;
}

// The frame whose top left corner is (32 - dx, 32 - dy) of the texture: from
// the frame at offset (0, 0) to this one, everything moves by (dx, dy).
inline cv::Mat ShiftedFrame(const cv::Mat &texture, int dx, int dy, int width = FOV_W, int height = FOV_H)
{
    return texture(cv::Rect(32 - dx, 32 - dy, width, height)).clone();
}

inline cv::Mat ConstantFlowMat(int width, int height, float u, float v)
{
    return cv::Mat(height, width, CV_32FC2, cv::Scalar(u, v));
}

// A pair with known motion: first.png to second.png moves by (3, 2) pixels.
inline void WriteShiftedPair(const std::string &dir)
{
    const cv::Mat texture = Texture();
    ASSERT_TRUE(cv::imwrite(dir + "/first.png", ShiftedFrame(texture, 0, 0)));
    ASSERT_TRUE(cv::imwrite(dir + "/second.png", ShiftedFrame(texture, 3, 2)));
}

} // namespace mvtool_test

#endif
