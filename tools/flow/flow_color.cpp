/*
 * Maps flow vectors to colours: direction picks the hue on a wheel built once, magnitude sets how
 * far it departs from white. ColorizeFlow first settles one scale for the whole picture, then
 * divides each known vector by it, because FlowColor expects magnitudes where 1 is the rim.
 * Unknown vectors are kept out of the scale and painted black.
 */
#include "flow/flow_color.h"

#include <algorithm>
#include <cmath>

namespace mvtool {
namespace {

constexpr double PI = 3.14159265358979323846;

// Six ramps joined end to end, each changing one channel. Their lengths must add up to WHEEL_SIZE,
// as FlowColor indexes the result up to WHEEL_SIZE - 1.
std::vector<Rgb> BuildWheel()
{
    std::vector<Rgb> wheel;
    wheel.reserve(WHEEL_SIZE);
    // Stops short of 255, because the next ramp starts with the full value: of 15 steps, step 3
    // gives 51 and the last gives 238.
    auto ramp = [](int i, int n) { return static_cast<uint8_t>(255 * i / n); };
    for (int i = 0; i < WHEEL_RY; ++i) {
        wheel.push_back({255, ramp(i, WHEEL_RY), 0});
    }
    for (int i = 0; i < WHEEL_YG; ++i) {
        wheel.push_back({static_cast<uint8_t>(255 - ramp(i, WHEEL_YG)), 255, 0});
    }
    for (int i = 0; i < WHEEL_GC; ++i) {
        wheel.push_back({0, 255, ramp(i, WHEEL_GC)});
    }
    for (int i = 0; i < WHEEL_CB; ++i) {
        wheel.push_back({0, static_cast<uint8_t>(255 - ramp(i, WHEEL_CB)), 255});
    }
    for (int i = 0; i < WHEEL_BM; ++i) {
        wheel.push_back({ramp(i, WHEEL_BM), 0, 255});
    }
    for (int i = 0; i < WHEEL_MR; ++i) {
        wheel.push_back({255, 0, static_cast<uint8_t>(255 - ramp(i, WHEEL_MR))});
    }
    return wheel;
}

} // namespace

const std::vector<Rgb> &ColorWheel()
{
    // Initialised on the first call, safely even from several threads; the reference stays valid
    // afterwards.
    static const std::vector<Rgb> wheel = BuildWheel();
    return wheel;
}

bool IsKnownFlow(float u, float v)
{
    // One bad component makes the whole vector unknown, and a value exactly at the threshold
    // counts as unknown.
    return std::isfinite(u) && std::isfinite(v) && std::fabs(u) < UNKNOWN_FLOW_THRESHOLD &&
           std::fabs(v) < UNKNOWN_FLOW_THRESHOLD;
}

Rgb FlowColor(float u, float v)
{
    if (!IsKnownFlow(u, v)) {
        return {0, 0, 0};
    }
    const std::vector<Rgb> &wheel = ColorWheel();
    const double radius = std::sqrt(static_cast<double>(u) * u + static_cast<double>(v) * v);
    // Angle measured from the left-pointing vector, mapped onto the wheel's
    // positions 0 .. size-1: pointing right is red, down yellow, left cyan-blue,
    // up violet (image rows grow downwards).
    const double turn = std::atan2(-static_cast<double>(v), -static_cast<double>(u)) / PI;
    const double position = (turn + 1.0) / 2.0 * (WHEEL_SIZE - 1);
    const int k0 = static_cast<int>(position);
    // Only a turn of exactly 1 gives the last index; the wrap then keeps the neighbour inside the
    // wheel.
    const int k1 = (k0 + 1) % WHEEL_SIZE;
    const double f = position - k0;

    const uint8_t c0[3] = {wheel[k0].r, wheel[k0].g, wheel[k0].b};
    const uint8_t c1[3] = {wheel[k1].r, wheel[k1].g, wheel[k1].b};
    uint8_t out[3];
    for (int channel = 0; channel < 3; ++channel) {
        double col = (1.0 - f) * (c0[channel] / 255.0) + f * (c1[channel] / 255.0);
        if (radius <= 1.0) {
            // Blends from white at radius 0 to the full hue at 1, so (0.5, 0) gives the red (255,
            // 127, 127). Zero flow is white whatever its angle.
            col = 1.0 - radius * (1.0 - col);
        } else {
            // Beyond the rim the hue is darkened instead, 255 becoming 191, so vectors over the
            // scale stand out.
            col *= 0.75;
        }
        out[channel] = static_cast<uint8_t>(255.0 * col);
    }
    return {out[0], out[1], out[2]};
}

float MaxFlowMagnitude(const float *u, const float *v, size_t count)
{
    double largest = 0.0;
    for (size_t i = 0; i < count; ++i) {
        if (IsKnownFlow(u[i], v[i])) {
            largest = std::max(largest, std::hypot(static_cast<double>(u[i]), static_cast<double>(v[i])));
        }
    }
    return static_cast<float>(largest);
}

float ColourScale(const float *u, const float *v, size_t count, float maxFlow)
{
    const float scale = maxFlow > 0.0f ? maxFlow : MaxFlowMagnitude(u, v, count);
    // A still or wholly unknown flow measures 0; 1 avoids dividing by it.
    return scale > 0.0f ? scale : 1.0f;
}

cv::Mat ColorizeFlow(const float *u, const float *v, int width, int height, float maxFlow)
{
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    const float scale = ColourScale(u, v, count, maxFlow);
    cv::Mat picture(height, width, CV_8UC3);
    for (int y = 0; y < height; ++y) {
        auto *row = picture.ptr<cv::Vec3b>(y);
        for (int x = 0; x < width; ++x) {
            const size_t i = static_cast<size_t>(y) * width + x;
            // The test must see the undivided values: a large unknown marker divided by the scale
            // could drop below the threshold and be coloured as motion. With scale 5, (1.5, 2)
            // becomes (0.3, 0.4), half way to the rim.
            const Rgb c = IsKnownFlow(u[i], v[i]) ? FlowColor(u[i] / scale, v[i] / scale) : Rgb{0, 0, 0};
            row[x] = cv::Vec3b(c.b, c.g, c.r);
        }
    }
    return picture;
}

} // namespace mvtool
