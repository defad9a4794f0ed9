#include "flow/color_key.h"

#include <algorithm>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "flow/atomic_file.h"
#include "flow/flow_color.h"

namespace mvtool {
namespace {

const cv::Vec3b KEY_BACKGROUND(128, 128, 128);
constexpr int SMALLEST_KEY = 9;
constexpr int KEY_BORDER = 2;

} // namespace

cv::Mat ColorKey(int size)
{
    cv::Mat key(size, size, CV_8UC3, KEY_BACKGROUND);
    const double centre = (size - 1) / 2.0;
    const double radius = centre;
    for (int y = 0; y < size; ++y) {
        auto *row = key.ptr<cv::Vec3b>(y);
        for (int x = 0; x < size; ++x) {
            const double u = (x - centre) / radius;
            const double v = (y - centre) / radius;
            if (u * u + v * v <= 1.0) {
                const Rgb c = FlowColor(static_cast<float>(u), static_cast<float>(v));
                row[x] = cv::Vec3b(c.b, c.g, c.r);
            }
        }
    }
    return key;
}

void DrawColorKey(cv::Mat *picture)
{
    const int shorter = std::min(picture->cols, picture->rows);
    if (shorter < 40) {
        return;
    }
    // Odd, so that zero flow sits on a pixel.
    const int size = std::max(SMALLEST_KEY, std::min(COLOR_KEY_SIZE, shorter / 5) | 1);
    const int framed = size + 2 * KEY_BORDER;
    const cv::Rect corner(picture->cols - framed, picture->rows - framed, framed, framed);
    (*picture)(corner).setTo(KEY_BACKGROUND);
    ColorKey(size).copyTo((*picture)(cv::Rect(corner.x + KEY_BORDER, corner.y + KEY_BORDER, size, size)));
}

bool WriteColorKey(const std::string &path, std::string *error)
{
    std::vector<uint8_t> png;
    if (!cv::imencode(".png", ColorKey(COLOR_KEY_SIZE), png)) {
        *error = "cannot encode " + path;
        return false;
    }
    return WriteFileAtomically(path, png, error);
}

} // namespace mvtool
