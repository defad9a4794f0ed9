// The scales of a run's pictures: the colour wheel's rim and the arrows'
// length. A scale given on the command line (--max-flow, --arrow-scale)
// holds for every pair. Otherwise a single pair takes its own; a sequence,
// which is written pair by pair and cannot know its largest motion in
// advance, keeps the first pair's for every pair, so that its pictures can
// be compared, and counts the pairs that move further.
#ifndef MV_TOOLS_PICTURE_SCALES_H
#define MV_TOOLS_PICTURE_SCALES_H

#include <cstddef>
#include <string>

#include "flow/flow_field.h"

namespace mvtool {

// The smallest colour scale a sequence keeps from its first pair: a still
// first pair would otherwise colour every later pair at full saturation.
constexpr float SMALLEST_KEPT_COLOUR_SCALE = 1.0f;

class PictureScales {
public:
    // `maxFlow` and `arrowScale`: the given scales, 0 where none is given.
    PictureScales(float maxFlow, double arrowScale, int arrowStep, bool sequence);

    // The colour scale of the next pair's picture, in pixels.
    float ColourScaleFor(const Flow &flow);

    // The arrow scale of the next pair's arrows on a frame of
    // frameWidth x frameHeight.
    double ArrowScaleFor(int frameWidth, int frameHeight, const Flow &flow);

    // "colour scale: 5.6 px at the key's rim (the flow's largest motion)",
    // after the first ColourScaleFor.
    std::string ColourScaleText() const;

    // For a sequence on a kept colour scale whose pairs moved further than
    // it: how many and how far, and what to give --max-flow; else empty.
    std::string BeyondScaleNote() const;

private:
    float givenColour_;
    double givenArrows_;
    int arrowStep_;
    bool sequence_;
    float colour_ = 0.0f;      // 0 until the first pair
    double arrows_ = 0.0;      // 0 until the first pair
    size_t beyond_ = 0;        // pairs that moved further than the colour scale
    float largest_ = 0.0f;     // the largest motion of those
};

} // namespace mvtool

#endif
