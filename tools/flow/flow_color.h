// Colour coding of a flow field with the Middlebury colour wheel (Baker et al.):
// the hue gives the direction, the saturation the magnitude relative to a
// normalising maximum; zero flow is white, unknown flow black.
#ifndef MV_TOOLS_FLOW_COLOR_H
#define MV_TOOLS_FLOW_COLOR_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

namespace mvtool {

struct Rgb {
    uint8_t r;
    uint8_t g;
    uint8_t b;
};

// Hue segments of the wheel: red-yellow, yellow-green, green-cyan, cyan-blue,
// blue-magenta, magenta-red.
constexpr int WHEEL_RY = 15;
constexpr int WHEEL_YG = 6;
constexpr int WHEEL_GC = 4;
constexpr int WHEEL_CB = 11;
constexpr int WHEEL_BM = 13;
constexpr int WHEEL_MR = 6;
constexpr int WHEEL_SIZE = WHEEL_RY + WHEEL_YG + WHEEL_GC + WHEEL_CB + WHEEL_BM + WHEEL_MR;

const std::vector<Rgb> &ColorWheel();

// A component of this magnitude or more, or not finite, marks unknown flow
// (Middlebury files write 1e10; OpenCV's evaluation takes 1e9 as unknown).
constexpr float UNKNOWN_FLOW_THRESHOLD = 1e9f;
bool IsKnownFlow(float u, float v);

// Colour of one flow vector already divided by the normalising maximum:
// magnitudes up to 1 shade from white to the full hue, larger ones are the hue
// darkened to three quarters. Unknown flow is black.
Rgb FlowColor(float u, float v);

// Largest magnitude among the known vectors of two planes of `count` floats; 0
// when there is none.
float MaxFlowMagnitude(const float *u, const float *v, size_t count);

// The magnitude a picture is normalised by: `maxFlow` when it is above 0,
// else the largest known magnitude of the two planes, else (no motion) 1.
float ColourScale(const float *u, const float *v, size_t count, float maxFlow);

// BGR picture (CV_8UC3, ready for cv::imwrite) of two planes of width x height
// floats, normalised by ColourScale(u, v, width x height, maxFlow).
cv::Mat ColorizeFlow(const float *u, const float *v, int width, int height, float maxFlow);

} // namespace mvtool

#endif
