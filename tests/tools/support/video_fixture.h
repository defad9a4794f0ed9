// Small videos written in the tests: 64 x 48 MJPG at 10 frames a second.
#ifndef MV_TESTS_TOOLS_VIDEO_FIXTURE_H
#define MV_TESTS_TOOLS_VIDEO_FIXTURE_H

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

namespace mvtool_test {

// False when OpenCV cannot write the video.
inline bool WriteVideo(const std::string &path, const std::vector<cv::Mat> &frames)
{
    cv::VideoWriter writer(path, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 10.0, cv::Size(64, 48));
    if (!writer.isOpened()) {
        return false;
    }
    for (const cv::Mat &frame : frames) {
        writer.write(frame);
    }
    return true;
}

// Frame i is gray 40 x i.
inline std::vector<cv::Mat> GrayRampFrames(int count)
{
    std::vector<cv::Mat> frames;
    for (int i = 0; i < count; ++i) {
        frames.emplace_back(48, 64, CV_8UC3, cv::Scalar::all(40 * i));
    }
    return frames;
}

// Uniform noise, so that every frame compresses to about the same size.
inline std::vector<cv::Mat> NoiseFrames(int count, uint64_t seed)
{
    cv::RNG random(seed);
    std::vector<cv::Mat> frames;
    for (int i = 0; i < count; ++i) {
        cv::Mat noise(48, 64, CV_8UC3);
        random.fill(noise, cv::RNG::UNIFORM, 0, 256);
        frames.push_back(noise);
    }
    return frames;
}

// Eight noise frames, the file then cut in the middle of its frames: the
// header still declares 8, the index at the end is gone.
inline bool WriteCutVideo(const std::string &path)
{
    if (!WriteVideo(path, NoiseFrames(8, 7))) {
        return false;
    }
    std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
    return true;
}

} // namespace mvtool_test

#endif
