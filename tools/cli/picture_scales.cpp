/*
 * Settles the colour and arrow scales pair by pair. ColourScaleFor and ArrowScaleFor are called
 * once per pair, in order, because in a sequence the first call fixes the scale that later calls
 * return. The two text methods only read what those calls left behind.
 */
#include "cli/picture_scales.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "flow/color_key.h"
#include "flow/flow_arrows.h"
#include "flow/flow_color.h"

namespace mvtool {

PictureScales::PictureScales(float maxFlow, double arrowScale, int arrowStep, bool sequence)
    : givenColour_(maxFlow), givenArrows_(arrowScale), arrowStep_(arrowStep), sequence_(sequence)
{
}

float PictureScales::ColourScaleFor(const Flow &flow)
{
    const float largest = MaxFlowMagnitude(flow.U(), flow.V(), flow.Pixels());
    if (givenColour_ > 0.0f) {
        colour_ = givenColour_;
    } else if (!sequence_ || colour_ == 0.0f) {
        colour_ = ColourScale(flow.U(), flow.V(), flow.Pixels(), 0.0f);
        if (sequence_) {
            colour_ = std::max(colour_, SMALLEST_KEPT_COLOUR_SCALE);
        }
    } else if (largest > colour_) {
        ++beyond_;
        largest_ = std::max(largest_, largest);
    }
    return colour_;
}

double PictureScales::ArrowScaleFor(int frameWidth, int frameHeight, const Flow &flow)
{
    if (givenArrows_ > 0.0) {
        arrows_ = givenArrows_;
    } else if (!sequence_ || arrows_ == 0.0) {
        arrows_ = AutoArrowScale(frameWidth, frameHeight, flow, arrowStep_);
    }
    return arrows_;
}

std::string PictureScales::ColourScaleText() const
{
    const char *source = givenColour_ > 0.0f ? "--max-flow"
                         : sequence_         ? "the first pair's largest motion, at least 1 px, kept for every pair"
                                             : "the flow's largest motion";
    return "colour scale: " + PixelsText(colour_) + " at the key's rim (" + source + ")";
}

std::string PictureScales::BeyondScaleNote() const
{
    if (beyond_ == 0) {
        return "";
    }
    // Rounded up, so that the scale suggested does hold the largest motion.
    char largest[32];
    // A largest motion of 5.61 px gives ceil(56.1) / 10 = 5.7; rounding to the nearest tenth would
    // suggest 5.6, which that pair still exceeds.
    std::snprintf(largest, sizeof(largest), "%g", std::ceil(static_cast<double>(largest_) * 10.0) / 10.0);
    return "note: " + std::to_string(beyond_) + " pair" + (beyond_ == 1 ? " moves" : "s move") +
           " further than the colour scale (up to " + largest + " px), drawn darker there; --max-flow " + largest +
           " gives every pair room";
}

} // namespace mvtool
