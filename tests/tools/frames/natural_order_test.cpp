#include "frames/natural_order.h"

#include <algorithm>
#include <random>

#include <gtest/gtest.h>

namespace mvtool {
namespace {

TEST(NaturalOrder, PairsOfNames)
{
    struct Case {
        const char *before;
        const char *after;
    };
    const Case cases[] = {
        {"frame_2", "frame_10"},        // digit runs are numbers
        {"frame_9.png", "frame_10.png"},
        {"frame_1", "frame_1a"},        // a start of the other name comes first
        {"frame", "frame_0"},
        {"f1", "f01"},                  // equal values: fewer leading zeros first
        {"f01", "f001"},
        {"f1_02", "f01_2"},             // the first run whose zeros differ decides
        {"f0", "f1"},
        {"f000", "f1"},
        {"a2b10", "a2b11"},
        {"a2b10", "a10b2"},
        {"B", "a"},                     // other bytes as unsigned bytes: case matters
        {"a-1", "a1"},                  // '-' is below the digits, '_' above
        {"a1", "a_"},
        {"f18446744073709551615", "f18446744073709551616"},   // beyond 64 bits
        {"f99999999999999999999", "f100000000000000000000"},
        {"x\x7f", "x\xc3\xa9"},         // bytes above 127 are large, not negative
        {"", "0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.before) + " < " + c.after);
        EXPECT_TRUE(NaturalLess(c.before, c.after));
        EXPECT_FALSE(NaturalLess(c.after, c.before));
    }
}

TEST(NaturalOrder, NoNameComesBeforeItself)
{
    for (const char *name : {"", "0", "frame_07", "a", "007"}) {
        EXPECT_FALSE(NaturalLess(name, name)) << name;
    }
}

// The order a folder listing ends up in, from any starting order, and a
// strict weak order on the way (std::sort needs one).
TEST(NaturalOrder, SortsAFolderOfFrames)
{
    const std::vector<std::string> expected = {
        "frame_0.png", "frame_1.png", "frame_01.png", "frame_2.png", "frame_9.png", "frame_10.png",
        "frame_11.png", "frame_100.png", "frame_100a.png", "frame_101.png", "take2_frame_1.png",
        "take10_frame_1.png",
    };
    for (size_t i = 0; i < expected.size(); ++i) {
        for (size_t j = 0; j < expected.size(); ++j) {
            EXPECT_EQ(NaturalLess(expected[i], expected[j]), i < j) << expected[i] << " against " << expected[j];
        }
    }
    std::mt19937 random(3);
    for (int round = 0; round < 20; ++round) {
        std::vector<std::string> names = expected;
        std::shuffle(names.begin(), names.end(), random);
        std::sort(names.begin(), names.end(), NaturalLess);
        EXPECT_EQ(names, expected);
    }
}

} // namespace
} // namespace mvtool
