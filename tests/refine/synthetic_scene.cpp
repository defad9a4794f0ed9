/*
 * Builds repeatable test input: gray frames of an analytic scene and flow fields to go with them.
 * A frame is made by mapping each pixel to a scene position in 1/256 pixel, evaluating the scene
 * there from gradients, hashed noise and shapes, and clamping to the gray range; the byte form
 * truncates that result. Flows and random planes instead draw from a generator created afresh in
 * each call, so no state survives between calls and equal arguments repeat the result.
 */
#include "synthetic_scene.h"

#include <cmath>
#include <cstddef>

namespace mv_synthetic {
namespace {

uint32_t Hash(uint32_t seed, int64_t x, int64_t y)
{
    // The casts keep the low 32 bits, so negative cells, which occur once a motion samples left of
    // or above the origin, hash as well as positive ones.
    uint32_t h = seed * 0x9E3779B1u ^ static_cast<uint32_t>(x) * 0x85EBCA77u ^ static_cast<uint32_t>(y) * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

// Value noise on a grid of 8-pixel cells, bilinear in fixed point: 0..255.
int64_t Texture(uint32_t seed, int64_t x256, int64_t y256)
{
    const int64_t cell = 8 * 256;
    // Rounds down rather than toward zero, which keeps fx in 0..2047 for negative positions: x256
    // = -1 gives cell -1 and fx = 2047. Plain division would give cell 0 and a negative weight.
    int64_t cx = x256 >= 0 ? x256 / cell : (x256 - cell + 1) / cell;
    int64_t cy = y256 >= 0 ? y256 / cell : (y256 - cell + 1) / cell;
    int64_t fx = x256 - cx * cell;
    int64_t fy = y256 - cy * cell;
    int64_t v00 = Hash(seed, cx, cy) & 255;
    int64_t v10 = Hash(seed, cx + 1, cy) & 255;
    int64_t v01 = Hash(seed, cx, cy + 1) & 255;
    int64_t v11 = Hash(seed, cx + 1, cy + 1) & 255;
    int64_t top = v00 * (cell - fx) + v10 * fx;
    int64_t bottom = v01 * (cell - fx) + v11 * fx;
    // Each pair of weights sums to cell, so dividing by cell squared brings the result back to
    // 0..255.
    return (top * (cell - fy) + bottom * fy) / (cell * cell);
}

} // namespace

float SceneValue(uint32_t seed, int64_t x256, int64_t y256)
{
    // Smooth gradients, in 1/256 of a gray level.
    int64_t value = 40 * 256 + x256 / 8 + y256 / 16;
    // Texture with fine detail.
    value += (Texture(seed, x256, y256) - 128) * 96 + (Texture(seed + 7, x256 * 3, y256 * 3) - 128) * 32;
    // Hard-edged shapes: a bright disc and a dark bar.
    int64_t dx = x256 / 256 - 200;
    int64_t dy = y256 / 256 - 180;
    // Whole-pixel distances make the edge hard: the brightness jumps by 80 levels with no
    // blending.
    if (dx * dx + dy * dy < 70 * 70) {
        value += 80 * 256;
    }
    if (x256 / 256 > 480 && x256 / 256 < 560 && y256 / 256 > 60) {
        value -= 60 * 256;
    }
    // A flat region: constant, textureless.
    if (x256 / 256 >= 600 && y256 / 256 >= 380 && x256 / 256 < 720 && y256 / 256 < 520) {
        // Assigned, not added, and placed after the other terms so that it replaces gradient and
        // texture.
        value = 150 * 256;
    }
    if (value < 0) {
        value = 0;
    }
    // With the lower clamp this bounds the result to 0..255, which the cast to uint8_t in
    // SceneBytes relies on.
    if (value > 255 * 256) {
        value = 255 * 256;
    }
    return static_cast<float>(value) / 256.0f;
}

std::vector<float> SceneFrame(uint32_t seed, int width, int height, Motion motion)
{
    std::vector<float> frame(static_cast<size_t>(width) * height);
    const int64_t centreX = static_cast<int64_t>(width) * 128;
    const int64_t centreY = static_cast<int64_t>(height) * 128;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            int64_t x256 = static_cast<int64_t>(x) * 256;
            int64_t y256 = static_cast<int64_t>(y) * 256;
            // The motion is applied backwards, to the sampling position: reading 3.25 px further
            // left (832 / 256) moves the content right. Motion::Same takes neither branch.
            if (motion == Motion::Translate) {
                x256 -= 832;  // the content moves by +3.25 px
                y256 += 384;  // and by -1.5 px
            } else if (motion == Motion::Rotate) {
                // cos and sin of about 1.4 degrees in 1/4096.
                const int64_t cosA = 4095;
                const int64_t sinA = 100;
                int64_t rx = x256 - centreX;
                int64_t ry = y256 - centreY;
                // A pixel 100 px right of the centre has rx = 25600 and ry = 0, so its y offset is
                // -625 + 128 = -497, about 1.9 px up. The trailing -256 and +128 shift the content
                // by +1 and -0.5 px.
                x256 = centreX + (rx * cosA + ry * sinA) / 4096 - 256;
                y256 = centreY + (ry * cosA - rx * sinA) / 4096 + 128;
            }
            frame[static_cast<size_t>(y) * width + x] = SceneValue(seed, x256, y256);
        }
    }
    return frame;
}

std::vector<uint8_t> SceneBytes(uint32_t seed, int width, int height, Motion motion, int channels)
{
    std::vector<float> frame = SceneFrame(seed, width, height, motion);
    std::vector<uint8_t> bytes(frame.size() * channels);
    for (size_t i = 0; i < frame.size(); ++i) {
        // Drops the fraction instead of rounding: 99.9 becomes 99.
        uint8_t value = static_cast<uint8_t>(static_cast<int>(frame[i]));
        for (int k = 0; k < channels; ++k) {
            bytes[i * channels + k] = value;
        }
    }
    return bytes;
}

std::vector<float> InitialFlow(uint32_t seed, int width, int height, FlowKind kind)
{
    const size_t pixels = static_cast<size_t>(width) * height;
    std::vector<float> flow(2 * pixels, 0.0f);
    Rng rng(seed);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const size_t i = static_cast<size_t>(y) * width + x;
            float u = 0.0f;
            float v = 0.0f;
            const float fx = static_cast<float>(x) / static_cast<float>(width);
            const float fy = static_cast<float>(y) / static_cast<float>(height);
            switch (kind) {
            case FlowKind::Zero:
                break;
            case FlowKind::Smooth:
                u = 3.0f * fx - 1.0f + 0.5f * fy * fy;
                v = -1.5f + fx * fy * 2.0f;
                break;
            case FlowKind::Leaving:
                // Pointing outwards, up to 12 px at the borders.
                u = (fx - 0.5f) * 24.0f;
                v = (fy - 0.5f) * 24.0f;
                break;
            case FlowKind::Random:
                // u is drawn before v, pixel by pixel in row order; changing that order changes
                // the field a seed yields.
                u = rng.Uniform(-6.0f, 6.0f);
                v = rng.Uniform(-6.0f, 6.0f);
                break;
            case FlowKind::SubpixelShift:
                u = x == 0 ? -0.5f : 0.5f;
                v = y == 0 ? -0.25f : 0.25f;
                break;
            case FlowKind::Sheared:
                // Slopes of up to +-0.52 .. 1.44 pixel per pixel, by row;
                // within the image at both ends of every row.
                u = 0.25f + static_cast<float>(4 + y % 8) *
                                std::sin(static_cast<float>(x) * (2.0f * 3.14159265f / 48.0f));
                v = 0.25f;
                break;
            }
            flow[i] = u;
            flow[pixels + i] = v;
        }
    }
    return flow;
}

std::vector<float> RandomPlane(uint32_t seed, int count, float lo, float hi)
{
    // count must not be negative, as the cast would turn it into a huge size; zero gives an empty
    // plane.
    std::vector<float> plane(static_cast<size_t>(count));
    Rng rng(seed);
    for (float &value : plane) {
        value = rng.Uniform(lo, hi);
    }
    return plane;
}

} // namespace mv_synthetic
