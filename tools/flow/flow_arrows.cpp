#include "flow/flow_arrows.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "flow/atomic_file.h"
#include "flow/flow_color.h"

namespace mvtool {
namespace {

const cv::Scalar ARROW_COLOR(0, 255, 0);   // green, as in draw_flow

} // namespace

cv::Mat DrawFlowArrows(const cv::Mat &frame, const Flow &flow)
{
    cv::Mat picture;
    if (frame.channels() == 1) {
        cv::cvtColor(frame, picture, cv::COLOR_GRAY2BGR);
    } else {
        picture = frame.clone();
    }
    const double toFlowX = static_cast<double>(flow.width) / frame.cols;
    const double toFlowY = static_cast<double>(flow.height) / frame.rows;
    for (int y = ARROW_GRID_STEP / 2; y < frame.rows; y += ARROW_GRID_STEP) {
        for (int x = ARROW_GRID_STEP / 2; x < frame.cols; x += ARROW_GRID_STEP) {
            const int fx = std::min(flow.width - 1, static_cast<int>(x * toFlowX));
            const int fy = std::min(flow.height - 1, static_cast<int>(y * toFlowY));
            const size_t i = static_cast<size_t>(fy) * flow.width + fx;
            const float u = flow.U()[i];
            const float v = flow.V()[i];
            if (!IsKnownFlow(u, v)) {
                continue;
            }
            const cv::Point start(x, y);
            const cv::Point end(static_cast<int>(std::lround(x + u / toFlowX)),
                                static_cast<int>(std::lround(y + v / toFlowY)));
            if (end != start) {
                cv::arrowedLine(picture, start, end, ARROW_COLOR, 1, cv::LINE_AA, 0, 0.3);
            }
            cv::circle(picture, start, 1, ARROW_COLOR, -1, cv::LINE_AA);
        }
    }
    return picture;
}

bool WriteFlowArrows(const std::string &path, const cv::Mat &frame, const Flow &flow, std::string *error)
{
    std::vector<uint8_t> png;
    bool encoded = false;
    try {
        encoded = cv::imencode(".png", DrawFlowArrows(frame, flow), png);
    } catch (const cv::Exception &) {
        encoded = false;
    }
    if (!encoded) {
        *error = "cannot encode " + path;
        return false;
    }
    return WriteFileAtomically(path, png, error);
}

} // namespace mvtool
