/*
 * Checks vector statistics on inputs small enough to work out by hand: computing them from a u and
 * a v array, merging two partial results, and printing one as text.
 */
#include "flow/flow_stats.h"

#include <limits>

#include <gtest/gtest.h>

namespace mvtool {
namespace {

TEST(FlowStats, MeansAndMaximumOverKnownVectors)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Magnitudes 5, 1, 0; the NaN vector is left out.
    const float u[] = {3.0f, -1.0f, 0.0f, nan};
    const float v[] = {4.0f, 0.0f, 0.0f, 1.0f};
    // The sums are divided by the 3 vectors kept, not the 4 given: mean magnitude (5+1+0)/3 = 2,
    // mean u (3-1+0)/3 = 2/3. A NaN in u alone drops the whole vector, v's 1 included.
    const FlowStats stats = ComputeFlowStats(u, v, 4);
    EXPECT_EQ(stats.pixels, 3u);
    EXPECT_DOUBLE_EQ(stats.meanMagnitude, 2.0);
    EXPECT_DOUBLE_EQ(stats.maxMagnitude, 5.0);
    EXPECT_DOUBLE_EQ(stats.meanU, 2.0 / 3.0);
    EXPECT_DOUBLE_EQ(stats.meanV, 4.0 / 3.0);
}

TEST(FlowStats, CombiningWeightsByPixelCount)
{
    FlowStats a;
    a.pixels = 1;
    a.meanMagnitude = 4.0;
    a.maxMagnitude = 4.0;
    a.meanU = 4.0;
    a.meanV = 0.0;
    FlowStats b;
    b.pixels = 3;
    b.meanMagnitude = 2.0;
    b.maxMagnitude = 6.0;
    b.meanU = 0.0;
    b.meanV = -2.0;
    // Weighted by pixels: (1*4 + 3*2)/4 = 2.5 and (3*-2)/4 = -1.5; a plain mean of the two means
    // would give 3 and -1.
    const FlowStats both = CombineFlowStats(a, b);
    EXPECT_EQ(both.pixels, 4u);
    EXPECT_DOUBLE_EQ(both.meanMagnitude, 2.5);
    EXPECT_DOUBLE_EQ(both.maxMagnitude, 6.0);
    EXPECT_DOUBLE_EQ(both.meanU, 1.0);
    EXPECT_DOUBLE_EQ(both.meanV, -1.5);
    // An empty start changes nothing.
    const FlowStats same = CombineFlowStats(FlowStats(), b);
    EXPECT_DOUBLE_EQ(same.meanMagnitude, b.meanMagnitude);
    EXPECT_DOUBLE_EQ(same.meanV, b.meanV);
}

TEST(FlowStats, SummaryLineNamesEveryNumber)
{
    FlowStats stats;
    stats.pixels = 1;
    stats.meanMagnitude = 0.5123;
    stats.maxMagnitude = 7.9;
    stats.meanU = 0.01;
    stats.meanV = -0.02;
    EXPECT_EQ(FormatFlowStats(stats), "mean |flow| 0.512 px, max |flow| 7.900 px, mean u 0.010 px, mean v -0.020 px");
}

} // namespace
} // namespace mvtool
