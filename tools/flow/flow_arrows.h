// The first frame of a pair with a sparse grid of its flow drawn as arrows,
// the way OpenCV's optical-flow samples show a flow (draw_flow).
#ifndef MV_TOOLS_FLOW_ARROWS_H
#define MV_TOOLS_FLOW_ARROWS_H

#include <string>

#include <opencv2/core.hpp>

#include "flow/flow_field.h"

namespace mvtool {

// Pixels between the arrows of the grid, as in draw_flow.
constexpr int ARROW_GRID_STEP = 16;

// A BGR copy of `frame` (colour or gray, 8-bit) with an arrow from every
// ARROW_GRID_STEP-th pixel along its flow vector and a dot at its start. A
// flow of another size than the frame (model pixels of a resized frame) is
// sampled at the matching point and its vectors scaled to frame pixels.
// Unknown vectors get no arrow.
cv::Mat DrawFlowArrows(const cv::Mat &frame, const Flow &flow);

// Writes DrawFlowArrows's picture as a PNG through a temporary file. False
// with `error` set when it cannot be encoded or written.
bool WriteFlowArrows(const std::string &path, const cv::Mat &frame, const Flow &flow, std::string *error);

} // namespace mvtool

#endif
