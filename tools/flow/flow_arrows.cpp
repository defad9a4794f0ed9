/*
 * Draws a flow as a sparse grid of arrows over a frame, and can choose an arrow scale that suits
 * the motion. Flow and frame may differ in size: grid points are mapped from frame to flow to pick
 * a vector, and the vector is mapped back to frame pixels before scaling. AutoArrowScale measures
 * lengths in those same frame pixels, so its result can go straight into ArrowStyle::scale for the
 * same step. Both need a flow of at least one pixel.
 */
#include "flow/flow_arrows.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "flow/atomic_file.h"
#include "flow/flow_color.h"

namespace mvtool {
namespace {

const cv::Scalar ARROW_COLOR(0, 255, 0);   // green, as in draw_flow
const cv::Scalar LEGEND_TEXT(255, 255, 255);
const cv::Scalar LEGEND_BACKGROUND(0, 0, 0);
constexpr double LEGEND_FONT_SCALE = 0.4;
constexpr int LEGEND_MARGIN = 3;

void DrawLegend(cv::Mat *picture, const ArrowStyle &style)
{
    const std::string text = ArrowLegend(style);
    int baseline = 0;
    const cv::Size size = cv::getTextSize(text, cv::FONT_HERSHEY_SIMPLEX, LEGEND_FONT_SCALE, 1, &baseline);
    const cv::Rect box(0, picture->rows - size.height - baseline - 2 * LEGEND_MARGIN, size.width + 2 * LEGEND_MARGIN,
                       size.height + baseline + 2 * LEGEND_MARGIN);
    if (box.width > picture->cols || box.y < 0) {
        return;   // stated in the tool's output only
    }
    cv::rectangle(*picture, box, LEGEND_BACKGROUND, cv::FILLED);
    cv::putText(*picture, text, cv::Point(LEGEND_MARGIN, picture->rows - LEGEND_MARGIN - baseline),
                cv::FONT_HERSHEY_SIMPLEX, LEGEND_FONT_SCALE, LEGEND_TEXT, 1, cv::LINE_AA);
}

} // namespace

double AutoArrowScale(int frameWidth, int frameHeight, const Flow &flow, int step)
{
    const double toFrameX = static_cast<double>(frameWidth) / flow.width;
    const double toFrameY = static_cast<double>(frameHeight) / flow.height;
    std::vector<float> lengths;
    lengths.reserve(flow.Pixels());
    for (size_t i = 0; i < flow.Pixels(); ++i) {
        if (IsKnownFlow(flow.U()[i], flow.V()[i])) {
            lengths.push_back(static_cast<float>(std::hypot(flow.U()[i] * toFrameX, flow.V()[i] * toFrameY)));
        }
    }
    // Also protects the index below, where size() - 1 would wrap around for an empty list.
    if (lengths.empty()) {
        return 1.0;
    }
    // The index is truncated: 10 lengths give 0.95 * 9 = 8.55, so element 8. nth_element puts the
    // value of that rank there without a full sort.
    const auto at = lengths.begin() + static_cast<std::ptrdiff_t>(ARROW_PERCENTILE * (lengths.size() - 1));
    std::nth_element(lengths.begin(), at, lengths.end());
    // With step 16 and a percentile of 4 pixels this is 12 / 4 = 3. The floor of 0.25 caps the
    // scale at 48 for that step.
    return ARROW_CELL_SHARE * step / std::max(static_cast<double>(*at), ARROW_SMALLEST_MOTION);
}

std::string ArrowLegend(const ArrowStyle &style)
{
    char text[64];
    std::snprintf(text, sizeof(text), "arrows x%.3g, grid %d px", style.scale, style.step);
    return text;
}

cv::Mat DrawFlowArrows(const cv::Mat &frame, const Flow &flow, const ArrowStyle &style)
{
    cv::Mat picture;
    if (frame.channels() == 1) {
        cv::cvtColor(frame, picture, cv::COLOR_GRAY2BGR);
    } else {
        picture = frame.clone();
    }
    const double toFlowX = static_cast<double>(flow.width) / frame.cols;
    const double toFlowY = static_cast<double>(flow.height) / frame.rows;
    // A start inside the picture is nearer than this to every point of it, so a shortened arrow
    // still ends outside.
    const double farOutside = 2.0 * (frame.cols + frame.rows);
    // Starting at half a step centres the points in their cells: 8, 24, 40 for step 16. The step
    // must be at least 1, or the loops would not advance.
    for (int y = style.step / 2; y < frame.rows; y += style.step) {
        for (int x = style.step / 2; x < frame.cols; x += style.step) {
            // The minimum guards against rounding up to one past the last column.
            const int fx = std::min(flow.width - 1, static_cast<int>(x * toFlowX));
            const int fy = std::min(flow.height - 1, static_cast<int>(y * toFlowY));
            const size_t i = static_cast<size_t>(fy) * flow.width + fx;
            const float u = flow.U()[i];
            const float v = flow.V()[i];
            if (!IsKnownFlow(u, v)) {
                continue;
            }
            // Dividing undoes the mapping: with a 320 wide flow on a 640 wide frame, u = 2 at
            // scale 3 becomes 3 * 2 / 0.5 = 12 pixels.
            double dx = style.scale * u / toFlowX;
            double dy = style.scale * v / toFlowY;
            // Arrows that leave the picture far behind are shortened along
            // their direction, which keeps the visible part and the
            // coordinates within an int.
            const double length = std::hypot(dx, dy);
            if (length > farOutside) {
                dx *= farOutside / length;
                dy *= farOutside / length;
            }
            const cv::Point start(x, y);
            const cv::Point end(static_cast<int>(std::lround(x + dx)), static_cast<int>(std::lround(y + dy)));
            // Motion that rounds to no pixel at all has no direction to draw and shows as the dot
            // alone.
            if (end != start) {
                cv::arrowedLine(picture, start, end, ARROW_COLOR, 1, cv::LINE_AA, 0, 0.3);
            }
            cv::circle(picture, start, 1, ARROW_COLOR, -1, cv::LINE_AA);
        }
    }
    // Drawn last, so that no arrow crosses the text.
    if (style.legend) {
        DrawLegend(&picture, style);
    }
    return picture;
}

bool WriteFlowArrows(const std::string &path, const cv::Mat &frame, const Flow &flow, const ArrowStyle &style,
                     std::string *error)
{
    std::vector<uint8_t> png;
    bool encoded = false;
    try {
        encoded = cv::imencode(".png", DrawFlowArrows(frame, flow, style), png);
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
