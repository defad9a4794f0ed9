/*
 * Checks how a flow field is scored against a known truth. EndPointError and AngularError judge
 * one vector, CompareWithTruth gathers them over the pixels whose truth is known into a FlowError,
 * and CombineFlowErrors merges such results so that they equal one comparison over the pixels
 * together. The spread and the outlier shares are derived from the gathered figures, and the
 * format functions turn them into text. Expected values are worked out by hand or recomputed in
 * the test.
 */
#include "flow/flow_error.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace mvtool {
namespace {

// Builds a field from its two components; planes holds the whole u plane first and the v plane
// after it. Both vectors need width * height values, which is not checked here.
Flow FlowOf(int width, int height, const std::vector<float> &u, const std::vector<float> &v)
{
    Flow flow;
    flow.width = width;
    flow.height = height;
    flow.planes = u;
    flow.planes.insert(flow.planes.end(), v.begin(), v.end());
    return flow;
}

TEST(FlowError, SingleVectorErrors)
{
    struct Case {
        double u, v, trueU, trueV;
        double endPoint;
        double angularDegrees;
    };
    // Angles from the cosine (u*U + v*V + 1) / (|(u,v,1)| |(U,V,1)|) worked by hand.
    const Case cases[] = {
        {0, 0, 0, 0, 0.0, 0.0},
        {3, 4, 0, 0, 5.0, std::acos(1.0 / std::sqrt(26.0)) * 180.0 / M_PI},
        {1, 0, 0, 0, 1.0, 45.0},
        {1, 0, 0, 1, std::sqrt(2.0), 60.0},
        {-1, 0, 1, 0, 2.0, 90.0},
        {2.5, -1.5, 2.5, -1.5, 0.0, 0.0},
        // Equal long vectors: rounding must not make the angle NaN.
        {1e4, 1e4, 1e4, 1e4, 0.0, 0.0},
    };
    // For (1,0) against (0,1) the cosine is 1 / (sqrt(2) * sqrt(2)) = 0.5, so 60 degrees. The
    // added third component 1 keeps the angle defined for zero vectors, and makes opposite unit
    // vectors 90 degrees apart instead of 180.
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.u << "," << c.v << ") vs (" << c.trueU << "," << c.trueV << ")");
        EXPECT_NEAR(EndPointError(c.u, c.v, c.trueU, c.trueV), c.endPoint, 1e-12);
        EXPECT_NEAR(AngularError(c.u, c.v, c.trueU, c.trueV), c.angularDegrees, 1e-9);
    }
}

TEST(FlowError, MeansLeaveOutUnknownTruth)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Four known pixels: errors 0, 5, 1 and 2 px; 0, acos(1/sqrt(26)), 45 and 90 deg.
    const Flow flow = FlowOf(4, 2, {0, 3, 1, -1, 50, 50, 50, 50}, {0, 4, 0, 0, 50, 50, 50, 50});
    // The last four pixels are unknown in one component each: the limit 1e9 itself, infinity, NaN
    // and a large negative value. The flow is 50 there, so any of them slipping into the means
    // would show.
    const Flow truth = FlowOf(4, 2, {0, 0, 0, 1, 1e9f, 0, nan, -2e9f}, {0, 0, 0, 0, 0, inf, 0, 0});
    FlowError result;
    std::string error;
    ASSERT_TRUE(CompareWithTruth(flow, truth, &result, &error)) << error;
    EXPECT_EQ(result.pixels, 4u);
    EXPECT_EQ(result.skipped, 4u);
    EXPECT_NEAR(result.meanEndPoint, 8.0 / 4.0, 1e-12);
    EXPECT_NEAR(result.meanAngular, (std::acos(1.0 / std::sqrt(26.0)) * 180.0 / M_PI + 45.0 + 90.0) / 4.0, 1e-9);
}

// End-point errors 0, 0.5, 0.75, 1, 2.5, 3 and 4 px along u, one pixel of
// unknown truth: the outlier thresholds are strict (0.5 and 1 are not
// above them) and the spread is that of the seven known pixels.
TEST(FlowError, SpreadAndOutlierRatesOfTheKnownPixels)
{
    const std::vector<float> errors = {0.0f, 0.5f, 0.75f, 1.0f, 2.5f, 3.0f, 4.0f, 100.0f};
    // With the truth at zero and v at zero, the end-point error of a pixel is simply its u. The
    // last pixel's error of 100 must not count, as its truth is made unknown.
    std::vector<float> zeros(errors.size(), 0.0f);
    std::vector<float> trueU = zeros;
    trueU.back() = 1e10f;
    FlowError result;
    std::string error;
    ASSERT_TRUE(CompareWithTruth(FlowOf(4, 2, errors, zeros), FlowOf(4, 2, trueU, zeros), &result, &error)) << error;
    EXPECT_EQ(result.pixels, 7u);
    const double mean = 11.75 / 7.0;
    double squares = 0.0;
    // Stops before the last entry, the unknown pixel.
    for (size_t i = 0; i + 1 < errors.size(); ++i) {
        squares += (errors[i] - mean) * (errors[i] - mean);
    }
    EXPECT_NEAR(result.meanEndPoint, mean, 1e-12);
    // The squares are divided by the seven pixels, not by six: this is the deviation of the whole
    // population. It gives sqrt(13.339 / 7) = 1.380.
    EXPECT_NEAR(EndPointDeviation(result), std::sqrt(squares / 7.0), 1e-12);
    const size_t above[OUTLIER_LEVELS] = {5, 3, 1};   // > 0.5: 0.75, 1, 2.5, 3, 4; > 1: 2.5, 3, 4; > 3: 4
    for (int level = 0; level < OUTLIER_LEVELS; ++level) {
        SCOPED_TRACE(OUTLIER_NAMES[level]);
        EXPECT_EQ(result.outliers[level], above[level]);
        EXPECT_DOUBLE_EQ(OutlierShare(result, level), above[level] / 7.0);
    }
    EXPECT_EQ(FormatFlowErrorSpread(result), "EPE sd 1.380 px, R0.5 71.43 %, R1 42.86 %, R3 14.29 %");
    // A result without pixels yields 0 for both figures, where a plain division by the pixel count
    // would yield NaN.
    EXPECT_EQ(EndPointDeviation(FlowError()), 0.0);
    EXPECT_EQ(OutlierShare(FlowError(), 0), 0.0);
}

// Pooling the pairs gives what comparing all their pixels at once gives,
// also for the spread, which is not a weighted mean of the pairs' spreads.
TEST(FlowError, PooledFiguresAreThoseOfAllPixelsTogether)
{
    const std::vector<float> u = {0.1f, 0.2f, 0.3f, 5.0f, 7.0f, 9.0f, 2.0f, 0.0f};
    const std::vector<float> v = {0.0f, 0.0f, 0.0f, 1.0f, -1.0f, 0.5f, 2.0f, 0.0f};
    const std::vector<float> trueU = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1e9f, 0.0f, 1.0f};
    const std::vector<float> trueV(8, 0.0f);
    auto part = [](const std::vector<float> &plane, size_t from, size_t to) {
        return std::vector<float>(plane.begin() + from, plane.begin() + to);
    };
    // The eight pixels are split into 3 and 5. The unknown one, at index 5, falls into the second
    // part, so the parts weigh 3 and 4 known pixels.
    FlowError whole;
    FlowError first;
    FlowError second;
    std::string error;
    ASSERT_TRUE(CompareWithTruth(FlowOf(8, 1, u, v), FlowOf(8, 1, trueU, trueV), &whole, &error)) << error;
    ASSERT_TRUE(CompareWithTruth(FlowOf(3, 1, part(u, 0, 3), part(v, 0, 3)),
                                 FlowOf(3, 1, part(trueU, 0, 3), part(trueV, 0, 3)), &first, &error));
    ASSERT_TRUE(CompareWithTruth(FlowOf(5, 1, part(u, 3, 8), part(v, 3, 8)),
                                 FlowOf(5, 1, part(trueU, 3, 8), part(trueV, 3, 8)), &second, &error));
    // An empty FlowError is the neutral start: merging into it leaves the other's figures
    // unchanged, so a running total can begin with it.
    const FlowError pooled = CombineFlowErrors(CombineFlowErrors(FlowError(), first), second);
    EXPECT_EQ(pooled.pixels, whole.pixels);
    EXPECT_EQ(pooled.skipped, 1u);
    EXPECT_NEAR(pooled.meanEndPoint, whole.meanEndPoint, 1e-12);
    EXPECT_NEAR(pooled.meanAngular, whole.meanAngular, 1e-12);
    EXPECT_NEAR(EndPointDeviation(pooled), EndPointDeviation(whole), 1e-12);
    // The parts have very different means, about 0.2 and 4.0 px, and that distance adds to the
    // pooled spread. A weighted mean of the two spreads could not exceed the larger one.
    EXPECT_GT(EndPointDeviation(pooled), std::max(EndPointDeviation(first), EndPointDeviation(second)));
    for (int level = 0; level < OUTLIER_LEVELS; ++level) {
        EXPECT_EQ(pooled.outliers[level], whole.outliers[level]) << OUTLIER_NAMES[level];
    }
}

TEST(FlowError, PrintedWithThreeDecimals)
{
    FlowError error;
    error.meanEndPoint = 2.0;
    error.meanAngular = 53.42264;
    EXPECT_EQ(FormatFlowError(error), "EPE 2.000 px, AE 53.423 deg");
}

TEST(FlowError, SizeMismatchAndNoKnownTruthAreErrors)
{
    const Flow flow = FlowOf(2, 1, {0, 0}, {0, 0});
    FlowError result;
    std::string error;
    // Both fields hold two pixels, so a check of the pixel count alone would let this pass; width
    // and height must match separately.
    EXPECT_FALSE(CompareWithTruth(flow, FlowOf(1, 2, {0, 0}, {0, 0}), &result, &error));
    EXPECT_EQ(error, "the truth is 1x2, the flow 2x1");
    // Each pixel has one known and one unknown component, which still makes its truth unknown.
    // With nothing left to average, the comparison fails rather than returning zero means.
    EXPECT_FALSE(CompareWithTruth(flow, FlowOf(2, 1, {1e9f, 0}, {0, 1e10f}), &result, &error));
    EXPECT_EQ(error, "the truth is unknown at every pixel");
}

TEST(FlowError, CombinedMeansWeighByPixels)
{
    FlowError a;
    a.pixels = 3;
    a.skipped = 1;
    a.meanEndPoint = 1.0;
    a.meanAngular = 10.0;
    FlowError b;
    b.pixels = 1;
    b.meanEndPoint = 5.0;
    b.meanAngular = 2.0;
    // Weighted by pixels, the end-point mean is (3 * 1 + 1 * 5) / 4 = 2 and the angular one 32 / 4
    // = 8; plain averages of the two would be 3 and 6.
    const FlowError both = CombineFlowErrors(CombineFlowErrors(FlowError(), a), b);
    EXPECT_EQ(both.pixels, 4u);
    EXPECT_EQ(both.skipped, 1u);
    EXPECT_DOUBLE_EQ(both.meanEndPoint, (3 * 1.0 + 5.0) / 4);
    EXPECT_DOUBLE_EQ(both.meanAngular, (3 * 10.0 + 2.0) / 4);
}

} // namespace
} // namespace mvtool
