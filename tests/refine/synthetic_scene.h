// Seeded synthetic frames and flows for the refinement's tests, golden writer
// and benchmark. Everything here uses integer arithmetic and the basic
// single-precision operations only (no libm), so that every architecture
// generates the same bits.
#ifndef MV_TESTS_REFINE_SYNTHETIC_SCENE_H
#define MV_TESTS_REFINE_SYNTHETIC_SCENE_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mv_synthetic {

// A small deterministic generator (xorshift32, never zero).
class Rng {
public:
    explicit Rng(uint32_t seed) : state_(seed == 0 ? 0x9E3779B9u : seed) {}
    uint32_t Next()
    {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    // Uniform in [lo, hi), on a grid of 2^-16 of the range.
    float Uniform(float lo, float hi)
    {
        return lo + (hi - lo) * (static_cast<float>(Next() >> 16) / 65536.0f);
    }

private:
    uint32_t state_;
};

// How the second frame derives from the first.
enum class Motion {
    Same,        // an identical copy
    Translate,   // shifted by (+3.25, -1.5) pixels
    Rotate,      // rotated by about 1.4 degrees about the centre, slightly shifted
};

// Gray values 0..255 of a textured scene: smooth gradients, a value-noise
// texture, hard-edged shapes and one flat region. Sampled at positions given
// in 1/256 pixel, so that moved copies are exact functions of the same scene.
float SceneValue(uint32_t seed, int64_t x256, int64_t y256);

// A frame of width x height values (row-major, no padding) under a motion.
std::vector<float> SceneFrame(uint32_t seed, int width, int height, Motion motion);

// The same frame as 8-bit samples, three identical channels per pixel when
// `channels` is 3 (or red-only, green-only... as the caller mixes them).
std::vector<uint8_t> SceneBytes(uint32_t seed, int width, int height, Motion motion, int channels);

// Initial flows (u plane, then v plane, each width x height).
enum class FlowKind {
    Zero,
    Smooth,     // a slowly varying field of a few pixels
    Leaving,    // a field that pushes the borders' samples out of the image
    Random,     // independent values in [-6, 6)
    // The sub-pixel shift (0.5, 0.25), under which whole rows of pixels keep
    // their cells together; column 0 and row 0 move back by as much instead,
    // to positions in (-1, 0), which lie outside the image but truncate to
    // its first cells.
    SubpixelShift,
    // Rows squeezed and stretched by turns, each pixel's position a quarter
    // pixel down: a row's cells lie in one row of the image, but neighbours'
    // cells repeat a column or skip some, out to the rows' ends.
    Sheared,
};
std::vector<float> InitialFlow(uint32_t seed, int width, int height, FlowKind kind);

// Independent uniform values in [lo, hi).
std::vector<float> RandomPlane(uint32_t seed, int count, float lo, float hi);

} // namespace mv_synthetic

#endif
