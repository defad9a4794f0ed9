/*
 * Paints the colour wheel that explains the flow pictures: plain, captioned, or stamped into
 * another picture's corner. The wheel comes from evaluating FlowColor over the unit disc; a
 * caption band goes below it when the wheel is wide enough. The result is copied into the caller's
 * picture, or encoded in memory and handed to WriteFileAtomically. Pixels are in BGR order
 * throughout.
 */
#include "flow/color_key.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "flow/atomic_file.h"
#include "flow/flow_color.h"

namespace mvtool {
namespace {

const cv::Vec3b KEY_BACKGROUND(128, 128, 128);
const cv::Scalar LABEL_COLOUR(0, 0, 0);
constexpr int SMALLEST_KEY = 9;
constexpr int KEY_BORDER = 2;

// The biggest font scale, up to 0.45, at which `text` fits in `width`.
double LabelScale(const std::string &text, int width)
{
    // Shrinks until 4 pixels are spare, two on each side once centred. The lower bound ends the
    // search even when the text is still too wide, so a long text may not fit.
    double scale = 0.45;
    int baseline = 0;
    while (scale > 0.25 &&
           cv::getTextSize(text, cv::FONT_HERSHEY_SIMPLEX, scale, 1, &baseline).width > width - 4) {
        scale -= 0.05;
    }
    return scale;
}

} // namespace

cv::Mat ColorKey(int size)
{
    cv::Mat key(size, size, CV_8UC3, KEY_BACKGROUND);
    // Pixels run from 0 to size - 1: size 151 puts the centre at 75 and column 150 at u = 1. Size
    // 1 would divide by zero.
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

std::string PixelsText(float pixels)
{
    char text[48];
    // Three digits are enough to read off a picture; large scales keep all
    // their whole pixels rather than turn into an exponent.
    std::snprintf(text, sizeof(text), pixels >= 1000.0f ? "%.0f px" : "%.3g px", static_cast<double>(pixels));
    return text;
}

std::string KeyLabel(float rim)
{
    return "rim " + PixelsText(rim);
}

cv::Mat LabelledColorKey(int size, float rim)
{
    if (size < SMALLEST_LABELLED_KEY) {
        return ColorKey(size);
    }
    cv::Mat key(size + KEY_LABEL_BAND, size, CV_8UC3, KEY_BACKGROUND);
    ColorKey(size).copyTo(key(cv::Rect(0, 0, size, size)));
    const std::string label = KeyLabel(rim);
    const double scale = LabelScale(label, size);
    int baseline = 0;
    const cv::Size text = cv::getTextSize(label, cv::FONT_HERSHEY_SIMPLEX, scale, 1, &baseline);
    // putText wants the baseline's left end, hence the added text height: text 8 high under a 151
    // wheel has its baseline at 163, leaving 4 pixels of the band above and below.
    const cv::Point origin((size - text.width) / 2, size + (KEY_LABEL_BAND + text.height) / 2);
    cv::putText(key, label, origin, cv::FONT_HERSHEY_SIMPLEX, scale, LABEL_COLOUR, 1, cv::LINE_AA);
    return key;
}

void DrawColorKey(cv::Mat *picture, float rim)
{
    const int shorter = std::min(picture->cols, picture->rows);
    if (shorter < 40) {
        return;
    }
    // Odd, so that zero flow sits on a pixel.
    const int size = std::max(SMALLEST_KEY, std::min(COLOR_KEY_SIZE, shorter / 5) | 1);
    const cv::Mat key = LabelledColorKey(size, rim);
    // For a 640x480 picture the wheel is 96 | 1 = 97 wide, the labelled key 97x113 and this box
    // 101x117.
    const cv::Rect corner(picture->cols - key.cols - 2 * KEY_BORDER, picture->rows - key.rows - 2 * KEY_BORDER,
                          key.cols + 2 * KEY_BORDER, key.rows + 2 * KEY_BORDER);
    (*picture)(corner).setTo(KEY_BACKGROUND);
    key.copyTo((*picture)(cv::Rect(corner.x + KEY_BORDER, corner.y + KEY_BORDER, key.cols, key.rows)));
}

bool WriteColorKey(const std::string &path, float rim, std::string *error)
{
    std::vector<uint8_t> png;
    if (!cv::imencode(".png", LabelledColorKey(COLOR_KEY_SIZE, rim), png)) {
        *error = "cannot encode " + path;
        return false;
    }
    return WriteFileAtomically(path, png, error);
}

} // namespace mvtool
