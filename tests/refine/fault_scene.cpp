/*
 * Builds the test inputs as plain vectors: lists of faulty values, lists of element indices, gray
 * images and two-plane flows. Place joins them by writing a value list over chosen elements of a
 * flow, whose second plane directly follows the first. Random choices come from a generator seeded
 * in each call, so no state is shared and equal arguments give equal output.
 */
#include "fault_scene.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "refine/flow_copy.h"
#include "synthetic_scene.h"
#include "tests/support/float_bits.h"

namespace mv_fault {
namespace {

constexpr float kLimit = static_cast<float>(MotionVector::MV_NETWORK_FLOW_LIMIT_PX);
constexpr float kInf = std::numeric_limits<float>::infinity();

using mv_test::FloatOf;

float AboveLimit()
{
    // The very next float above the limit is the smallest value that an inclusive limit must
    // reject.
    return std::nextafter(kLimit, kInf);
}

uint8_t GrayOf(Image image, int x, int y)
{
    switch (image) {
    case Image::Flat: return 128;
    case Image::Black: return 0;
    case Image::White: return 255;
    case Image::Checkerboard: return (x + y) % 2 == 0 ? 0 : 255;
    // In row 0 columns 0 to 3 are black and 4 to 7 white; each further row shifts the pattern one
    // pixel to the left.
    case Image::Stripes: return (x + y) % 8 < 4 ? 0 : 255;
    }
    return 0;
}

float ValueOf(Flow flow, int x, int y, mv_synthetic::Rng &rng)
{
    // Drawn for every pixel, even where the flow kind ignores it. HoledAtLimit therefore matches
    // AtLimitRandom outside its holes for the same seed, and moving this draw would change the
    // random flows.
    const float signedLimit = (rng.Next() & 1) != 0 ? kLimit : -kLimit;
    switch (flow) {
    case Flow::AtLimitAlternating: return (x + y) % 2 == 0 ? kLimit : -kLimit;
    case Flow::AtLimitRandom: return signedLimit;
    case Flow::RandomWithinLimit: return rng.Uniform(-kLimit, kLimit);
    case Flow::HoledAtLimit: return x % 2 == 0 && y % 2 == 0 ? 0.0f : signedLimit;
    }
    return 0.0f;
}

} // namespace

std::vector<float> Nans()
{
    return {FloatOf(0x7FC00000u), FloatOf(0xFFC00000u), FloatOf(0x7FC0BEEFu), FloatOf(0x7F800001u),
            FloatOf(0xFFBFFFFFu)};
}

std::vector<float> Infinities()
{
    return {kInf, -kInf};
}

std::vector<float> AbsurdValues()
{
    return {1e30f, -1e30f, 3e9f, -3e9f};
}

std::vector<float> BeyondLimit()
{
    return {AboveLimit(), -AboveLimit(), 4097.0f, -5000.0f};
}

std::vector<float> MixedFaults()
{
    return {FloatOf(0x7FC00000u), kInf, -1e30f, 3e9f, -AboveLimit(), FloatOf(0x7F800001u), -kInf};
}

std::vector<size_t> FewPositions(int width, int height)
{
    const size_t plane = static_cast<size_t>(width) * height;
    const size_t w = static_cast<size_t>(width);
    // For 8 x 6 the middle row starts at 24, giving 0, 7, 23, 24, 28, 40 and 47, then the same
    // plus 48. The height must be at least 2, or mid - 1 wraps around.
    const size_t mid = static_cast<size_t>(height / 2) * w;
    std::vector<size_t> positions;
    for (size_t start : {size_t{0}, plane}) {
        for (size_t p : {size_t{0}, w - 1, mid - 1, mid, mid + w / 2, plane - w, plane - 1}) {
            positions.push_back(start + p);
        }
    }
    return positions;
}

std::vector<size_t> ScatteredPositions(uint32_t seed, size_t count, int width, int height)
{
    const size_t total = 2 * static_cast<size_t>(width) * height;
    mv_synthetic::Rng rng(seed);
    std::vector<bool> taken(total, false);
    std::vector<size_t> positions;
    // Repeated draws are discarded. The second condition ends the loop once every index is taken,
    // so a count above the total returns them all.
    while (positions.size() < count && positions.size() < total) {
        const size_t p = rng.Next() % total;
        if (!taken[p]) {
            taken[p] = true;
            positions.push_back(p);
        }
    }
    return positions;
}

void Place(std::vector<float> &flow, const std::vector<size_t> &positions, const std::vector<float> &values)
{
    for (size_t i = 0; i < positions.size(); ++i) {
        // Positions must lie inside flow, and values must not be empty unless positions is,
        // because of the modulo.
        flow[positions[i]] = values[i % values.size()];
    }
}

std::vector<uint8_t> ImageBytes(Image image, int width, int height)
{
    std::vector<uint8_t> bytes(3 * static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const size_t i = static_cast<size_t>(y) * width + x;
            bytes[3 * i] = bytes[3 * i + 1] = bytes[3 * i + 2] = GrayOf(image, x, y);
        }
    }
    return bytes;
}

std::vector<float> FlowPlanes(Flow flow, uint32_t seed, int width, int height)
{
    const size_t plane = static_cast<size_t>(width) * height;
    std::vector<float> uv(2 * plane);
    mv_synthetic::Rng rng(seed);
    // The generator runs on from the first plane into the second, so their random values are
    // separate draws.
    for (size_t component = 0; component < 2; ++component) {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                uv[component * plane + static_cast<size_t>(y) * width + x] = ValueOf(flow, x, y, rng);
            }
        }
    }
    return uv;
}

} // namespace mv_fault
