// Inputs of a refined FOV frame at the edges of what a network and a camera
// give: network flows with faulty values (NaN, infinite, beyond the flow
// limit) at chosen positions, and extreme 8-bit images with finite flows up to
// the limit. Shared by the tests and the golden writer; integer arithmetic and
// basic single-precision operations only, so every architecture makes the
// same bits.
#ifndef MV_TESTS_REFINE_FAULT_SCENE_H
#define MV_TESTS_REFINE_FAULT_SCENE_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mv_fault {

// Faulty network values, taken in turn at the chosen positions.
std::vector<float> Nans();          // quiet and signalling, both signs, with payloads
std::vector<float> Infinities();    // +inf, -inf
std::vector<float> AbsurdValues();  // +-1e30, +-3e9
std::vector<float> BeyondLimit();   // just above the limit, 4097, -5000
std::vector<float> MixedFaults();   // some of each

// Element indices into a flow of two width x height planes: the corners of
// each plane, a row end and start and an interior pixel in the middle.
std::vector<size_t> FewPositions(int width, int height);
// `count` distinct random indices into a flow of two width x height planes.
std::vector<size_t> ScatteredPositions(uint32_t seed, size_t count, int width, int height);
// flow[positions[i]] = values[i % values.size()].
void Place(std::vector<float> &flow, const std::vector<size_t> &positions, const std::vector<float> &values);

enum class Image {
    Flat,          // 128 everywhere: no gradient
    Black,         // 0 everywhere
    White,         // 255 everywhere
    Checkerboard,  // 0 and 255 alternating pixel by pixel
    Stripes,       // 0 and 255 in diagonal stripes four pixels wide
};
// Three equal bytes per pixel, width x height pixels.
std::vector<uint8_t> ImageBytes(Image image, int width, int height);

enum class Flow {
    AtLimitAlternating,  // +limit and -limit from pixel to pixel
    AtLimitRandom,       // +limit or -limit at random
    RandomWithinLimit,   // uniform in [-limit, limit)
    HoledAtLimit,        // 0 at even rows and columns, +-limit at random elsewhere
};
// Both planes of a width x height flow.
std::vector<float> FlowPlanes(Flow flow, uint32_t seed, int width, int height);

} // namespace mv_fault

#endif
