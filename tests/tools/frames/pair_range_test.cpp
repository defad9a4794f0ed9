/*
 * Checks the arithmetic that picks frame pairs by start, count and step, where pair k is made of
 * frames k and k + 1. A walk that asks Chooses about each k gives the pairs of a range, and
 * PairsIn and FirstFrameOf are held to the same table, so the three must agree. The remaining
 * tests cover the largest numbers, parsing from text and the message for a range that chooses
 * nothing.
 */
#include "frames/pair_range.h"

#include <gtest/gtest.h>

namespace mvtool {
namespace {

// The pairs a range chooses in a sequence of `frames` frames, by the
// definition: every k with frame k + 1 present that Chooses accepts.
std::vector<int> ChosenPairs(const PairRange &range, int frames)
{
    std::vector<int> pairs;
    // The bound k + 1 < frames gives no pair for 0 or 1 frames, and at most k = 0 to 3 for 5
    // frames.
    for (int k = 0; k + 1 < frames; ++k) {
        if (range.Chooses(k)) {
            pairs.push_back(k);
        }
    }
    return pairs;
}

TEST(PairRange, ChoosesThePairsOfATable)
{
    struct Case {
        PairRange range;   // start, count, step
        int frames;
        std::vector<int> pairs;
    };
    // A count of 0 sets no limit. With {2, 3, 4} and 100 frames the pairs are 2, 6 and 10; 14
    // would fit too, but the count of 3 stops there.
    const Case cases[] = {
        {{0, 0, 1}, 5, {0, 1, 2, 3}},   // the default: every pair
        {{0, 0, 1}, 2, {0}},
        {{0, 0, 1}, 1, {}},
        {{0, 0, 1}, 0, {}},
        {{2, 0, 1}, 5, {2, 3}},
        {{3, 0, 1}, 5, {3}},            // the last pair
        {{4, 0, 1}, 5, {}},             // frame 4 is the last frame: no pair starts there
        {{9, 0, 1}, 5, {}},
        {{0, 2, 1}, 5, {0, 1}},
        {{1, 1, 1}, 5, {1}},
        {{0, 9, 1}, 5, {0, 1, 2, 3}},   // a count beyond the end
        {{0, 0, 2}, 6, {0, 2, 4}},
        {{0, 0, 2}, 5, {0, 2}},
        {{1, 0, 3}, 10, {1, 4, 7}},
        {{1, 2, 3}, 10, {1, 4}},
        {{0, 0, 10}, 10, {0}},
        {{2, 3, 4}, 100, {2, 6, 10}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("start " + std::to_string(c.range.start) + " count " + std::to_string(c.range.count) +
                     " step " + std::to_string(c.range.step) + ", " + std::to_string(c.frames) + " frames");
        EXPECT_EQ(ChosenPairs(c.range, c.frames), c.pairs);
        EXPECT_EQ(c.range.PairsIn(c.frames), static_cast<int>(c.pairs.size()));
        for (size_t n = 0; n < c.pairs.size(); ++n) {
            // n numbers the chosen pairs from 0: with start 1 and step 3, n = 2 gives 1 + 2 * 3 =
            // 7.
            EXPECT_EQ(c.range.FirstFrameOf(static_cast<int>(n)), c.pairs[n]);
        }
    }
}

TEST(PairRange, LargestNumbersDoNotOverflow)
{
    const PairRange range{MAX_PAIR_NUMBER, MAX_PAIR_NUMBER, MAX_PAIR_NUMBER};
    // MAX_PAIR_NUMBER is 1000000000, so start plus three steps is 4000000000, which a 32-bit int
    // cannot hold. The sum must be formed in 64 bits.
    EXPECT_EQ(range.FirstFrameOf(3), 4LL * MAX_PAIR_NUMBER);
    EXPECT_TRUE(range.Chooses(2LL * MAX_PAIR_NUMBER));
    EXPECT_FALSE(range.Chooses(2LL * MAX_PAIR_NUMBER + 1));
    EXPECT_EQ(range.PairsIn(MAX_PAIR_NUMBER), 0);
    // Pairs start at 0, 1000000000 and 2000000000. The next would be 3000000000, beyond the last
    // frame and beyond int.
    EXPECT_EQ(PairRange({0, 0, MAX_PAIR_NUMBER}).PairsIn(2147483647), 3);
}

TEST(PairRange, ParsesWholeNumbersOnly)
{
    struct Case {
        const char *text;
        bool positive;
        bool good;
        int value;
    };
    // The upper limit is inclusive: 1000000000 parses, 1000000001 does not. With positive set,
    // zero is refused however many digits it is written with.
    const Case cases[] = {
        {"0", false, true, 0},
        {"7", false, true, 7},
        {"007", false, true, 7},
        {"1000000000", true, true, MAX_PAIR_NUMBER},
        {"0", true, false, 0},
        {"000", true, false, 0},
        {"1000000001", false, false, 0},
        {"99999999999", false, false, 0},
        {"-1", false, false, 0},
        {"+1", false, false, 0},
        {"1.5", true, false, 0},
        {"1e3", true, false, 0},
        {" 1", true, false, 0},
        {"1 ", true, false, 0},
        {"0x10", true, false, 0},
        {"", false, false, 0},
        {"three", true, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("'") + c.text + "'" + (c.positive ? " positive" : ""));
        // No accepted text yields -5, so finding it afterwards shows that a refused text left the
        // output alone.
        int value = -5;
        EXPECT_EQ(ParsePairNumber(c.text, c.positive, &value), c.good);
        EXPECT_EQ(value, c.good ? c.value : -5);
    }
}

TEST(PairRange, SaysWhyNoPairIsChosen)
{
    const PairRange all;
    EXPECT_EQ(NoPairText(all, "frames", 0), "frames holds no frame");
    EXPECT_EQ(NoPairText(all, "frames", 1), "frames holds a single frame; a pair needs two");
    // Start 3 would still have a pair, frames 3 and 4, so 4 is the smallest start that has none.
    EXPECT_EQ(NoPairText(PairRange{4, 0, 1}, "frames", 5),
              "--start 4 is past the last pair of frames: its 5 frames make pairs 0 to 3");
    // A single frame is the reason even when the range starts later.
    EXPECT_EQ(NoPairText(PairRange{4, 0, 1}, "clip.avi", 1), "clip.avi holds a single frame; a pair needs two");
}

} // namespace
} // namespace mvtool
