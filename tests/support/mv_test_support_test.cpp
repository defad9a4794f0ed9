// The line matcher the suites compare captured log lines with.
#include <gtest/gtest.h>

#include "mv_test_support.h"

namespace mv_test {
namespace {

// Runs MatchLine over a table of pattern and text rows, each a test of its own that states the
// expected verdict and the numbers to be captured.
struct MatchCase {
    const char *pattern;
    const char *text;
    bool matches;
    std::vector<long long> numbers;
};

class MatchLineTest : public ::testing::TestWithParam<MatchCase> {};

TEST_P(MatchLineTest, MatchesLiterallyWithNumbersInPlaceOfPlaceholders)
{
    const MatchCase &param = GetParam();
    std::vector<long long> numbers;
    EXPECT_EQ(MatchLine(param.pattern, param.text, &numbers), param.matches);
    // Numbers are compared only for rows that should match, so what a failed match leaves in the
    // vector is left open here.
    if (param.matches) {
        EXPECT_EQ(numbers, param.numbers);
    }
}

// A missing, extra or changed last character must fail, so the match spans the whole text. "()"
// and "(12.5)" fail because a placeholder stands for one whole decimal number.
INSTANTIATE_TEST_SUITE_P(
    Cases, MatchLineTest,
    ::testing::Values(MatchCase {"Create tensor succ.", "Create tensor succ.", true, {}},
                      MatchCase {"Create tensor succ.", "Create tensor succ", false, {}},
                      MatchCase {"Create tensor succ.", "Create tensor succ.!", false, {}},
                      MatchCase {"Create tensor succ.", "Create tensor succX", false, {}},
                      MatchCase {"OnProcess(%lld)us.", "OnProcess(1234)us.", true, {1234}},
                      MatchCase {"OnProcess(%lld)us.", "OnProcess(-3)us.", true, {-3}},
                      MatchCase {"OnProcess(%lld)us.", "OnProcess()us.", false, {}},
                      MatchCase {"OnProcess(%lld)us.", "OnProcess(12.5)us.", false, {}},
                      MatchCase {"a %lld b %lld", "a 1 b 22", true, {1, 22}},
                      MatchCase {"get tensor buffer failed\n", "get tensor buffer failed", false, {}}));

} // namespace
} // namespace mv_test
