#include "flow/flow_error.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace mvtool {
namespace {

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
    const Flow truth = FlowOf(4, 2, {0, 0, 0, 1, 1e9f, 0, nan, -2e9f}, {0, 0, 0, 0, 0, inf, 0, 0});
    FlowError result;
    std::string error;
    ASSERT_TRUE(CompareWithTruth(flow, truth, &result, &error)) << error;
    EXPECT_EQ(result.pixels, 4u);
    EXPECT_EQ(result.skipped, 4u);
    EXPECT_NEAR(result.meanEndPoint, 8.0 / 4.0, 1e-12);
    EXPECT_NEAR(result.meanAngular, (std::acos(1.0 / std::sqrt(26.0)) * 180.0 / M_PI + 45.0 + 90.0) / 4.0, 1e-9);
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
    EXPECT_FALSE(CompareWithTruth(flow, FlowOf(1, 2, {0, 0}, {0, 0}), &result, &error));
    EXPECT_EQ(error, "the truth is 1x2, the flow 2x1");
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
    const FlowError both = CombineFlowErrors(CombineFlowErrors(FlowError(), a), b);
    EXPECT_EQ(both.pixels, 4u);
    EXPECT_EQ(both.skipped, 1u);
    EXPECT_DOUBLE_EQ(both.meanEndPoint, (3 * 1.0 + 5.0) / 4);
    EXPECT_DOUBLE_EQ(both.meanAngular, (3 * 10.0 + 2.0) / 4);
}

} // namespace
} // namespace mvtool
