/*
 * Checks how one PictureScales object picks colour and arrow scales for the flows handed to it,
 * using constant flows whose largest motion can be worked out by hand. The object keeps state
 * between calls, so order matters: the scale calls come first, and the text and the note then
 * report on what those calls saw. The last constructor argument is false for a single pair and
 * true for a sequence.
 */
#include "cli/picture_scales.h"

#include <gtest/gtest.h>

#include "flow/flow_arrows.h"
#include "support/flow_fixture.h"

namespace mvtool {
namespace {

using mvtool_test::ConstantFlow;

TEST(PictureScales, ASinglePairTakesItsOwn)
{
    PictureScales scales(0.0f, 0.0, 16, false);
    // The largest motion of a constant (3, 4) flow is its length, sqrt(9 + 16) = 5.
    EXPECT_FLOAT_EQ(scales.ColourScaleFor(ConstantFlow(4, 4, 3.0f, 4.0f)), 5.0f);
    EXPECT_EQ(scales.ColourScaleText(), "colour scale: 5 px at the key's rim (the flow's largest motion)");
    EXPECT_FLOAT_EQ(scales.ColourScaleFor(ConstantFlow(4, 4, 0.0f, 0.0f)), 1.0f) << "no motion";
    EXPECT_FLOAT_EQ(scales.ColourScaleFor(ConstantFlow(4, 4, 0.0f, 0.5f)), 0.5f) << "no floor for a single pair";
    // The 2 px motion is drawn three quarters of the third constructor argument long: 0.75 * 16 =
    // 12, so the scale is 12 / 2 = 6.
    EXPECT_DOUBLE_EQ(scales.ArrowScaleFor(4, 4, ConstantFlow(4, 4, 2.0f, 0.0f)), 0.75 * 16 / 2.0);
    EXPECT_EQ(scales.BeyondScaleNote(), "");
}

TEST(PictureScales, GivenScalesHoldForEveryPair)
{
    PictureScales scales(8.0f, 2.5, 16, true);
    // 20 px is well past the given 8, yet neither scale moves.
    for (float u : {1.0f, 20.0f}) {
        EXPECT_EQ(scales.ColourScaleFor(ConstantFlow(4, 4, u, 0.0f)), 8.0f);
        EXPECT_EQ(scales.ArrowScaleFor(4, 4, ConstantFlow(4, 4, u, 0.0f)), 2.5);
    }
    EXPECT_EQ(scales.ColourScaleText(), "colour scale: 8 px at the key's rim (--max-flow)");
    EXPECT_EQ(scales.BeyondScaleNote(), "") << "the user chose it";
}

// A sequence keeps its first pair's scales, the colour one at least 1 px,
// and says which pairs move further.
TEST(PictureScales, ASequenceKeepsTheFirstPairs)
{
    PictureScales scales(0.0f, 0.0, 8, true);
    EXPECT_FLOAT_EQ(scales.ColourScaleFor(ConstantFlow(4, 4, 3.0f, 0.0f)), 3.0f);
    EXPECT_DOUBLE_EQ(scales.ArrowScaleFor(4, 4, ConstantFlow(4, 4, 3.0f, 0.0f)), 0.75 * 8 / 3.0);
    // Of these, 7.23 and 4 exceed the kept 3 px and make the note's 2 pairs; the equal 3 does not
    // count.
    const float later[] = {1.0f, 7.23f, 3.0f, 4.0f};
    for (float u : later) {
        EXPECT_FLOAT_EQ(scales.ColourScaleFor(ConstantFlow(4, 4, u, 0.0f)), 3.0f) << u;
        EXPECT_DOUBLE_EQ(scales.ArrowScaleFor(4, 4, ConstantFlow(4, 4, u, 0.0f)), 0.75 * 8 / 3.0) << u;
    }
    EXPECT_EQ(scales.ColourScaleText(), "colour scale: 3 px at the key's rim (the first pair's largest motion, at "
                                        "least 1 px, kept for every pair)");
    // 7.23 rounded up, so that the scale suggested holds it.
    EXPECT_EQ(scales.BeyondScaleNote(), "note: 2 pairs move further than the colour scale (up to 7.3 px), drawn "
                                        "darker there; --max-flow 7.3 gives every pair room");

    PictureScales still(0.0f, 0.0, 16, true);
    EXPECT_FLOAT_EQ(still.ColourScaleFor(ConstantFlow(4, 4, 0.01f, 0.0f)), SMALLEST_KEPT_COLOUR_SCALE);
    EXPECT_FLOAT_EQ(still.ColourScaleFor(ConstantFlow(4, 4, 2.0f, 0.0f)), SMALLEST_KEPT_COLOUR_SCALE);
    EXPECT_EQ(still.BeyondScaleNote(), "note: 1 pair moves further than the colour scale (up to 2 px), drawn darker "
                                       "there; --max-flow 2 gives every pair room");
}

} // namespace
} // namespace mvtool
