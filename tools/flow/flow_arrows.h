// The first frame of a pair with a sparse grid of its flow drawn as arrows,
// the way OpenCV's optical-flow samples show a flow (draw_flow), with a step
// and a length scale that can make small motion visible.
#ifndef MV_TOOLS_FLOW_ARROWS_H
#define MV_TOOLS_FLOW_ARROWS_H

#include <string>

#include <opencv2/core.hpp>

#include "flow/flow_field.h"

namespace mvtool {

// Pixels between the arrows of the grid by default, as in draw_flow.
constexpr int ARROW_GRID_STEP = 16;

// The automatic scale draws the 95th percentile of the motion this share of
// a grid step long, so that most arrows stay within their cell.
constexpr double ARROW_PERCENTILE = 0.95;
constexpr double ARROW_CELL_SHARE = 0.75;

// Motion below this many pixels is not magnified further: a still scene's
// noise would otherwise fill the picture.
constexpr double ARROW_SMALLEST_MOTION = 0.25;

struct ArrowStyle {
    int step = ARROW_GRID_STEP;   // pixels between the grid points
    double scale = 1.0;           // arrow length / motion
    bool legend = false;          // state scale and step in the picture
};

// The scale that draws the ARROW_PERCENTILE of the known vectors' lengths,
// in the pixels of `frame` (width x height), ARROW_CELL_SHARE x `step` long;
// lengths below ARROW_SMALLEST_MOTION count as that. 1 when no vector is
// known.
double AutoArrowScale(int frameWidth, int frameHeight, const Flow &flow, int step);

// "arrows x4.17, grid 16 px"
std::string ArrowLegend(const ArrowStyle &style);

// A BGR copy of `frame` (colour or gray, 8-bit) with an arrow from every
// style.step-th pixel along its flow vector times style.scale and a dot at
// its start; with style.legend, ArrowLegend in the bottom left corner when
// the picture is wide enough for it. A flow of another size than the frame
// (model pixels of a resized frame) is sampled at the matching point and its
// vectors scaled to frame pixels. Unknown vectors get no arrow.
cv::Mat DrawFlowArrows(const cv::Mat &frame, const Flow &flow, const ArrowStyle &style = ArrowStyle());

// Writes DrawFlowArrows's picture as a PNG through a temporary file. False
// with `error` set when it cannot be encoded or written.
bool WriteFlowArrows(const std::string &path, const cv::Mat &frame, const Flow &flow, const ArrowStyle &style,
                     std::string *error);

} // namespace mvtool

#endif
