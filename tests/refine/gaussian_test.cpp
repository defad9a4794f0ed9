// The presmoothing Gaussian: sizes, values, negative and tiny sigmas, and the
// failures with their log lines.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "refine/mv_refine.h"
#include "refine_test_util.h"

namespace mv_refine_test {
namespace {

// Each test hands a sigma to Generate, which stores in a Kernel what
// MvRefine::GenerateGaussianFilter returns, the half length it sets and the log lines it leaves,
// so that result and failure message are checked together. The array holds the centre tap and one
// side only. Kernel owns it and frees it with delete[], so a Kernel takes a single Generate call
// and must not be copied. ReferenceHalf supplies the expected taps independently.
struct Kernel {
    float *values = nullptr;
    // No real half length is negative, so finding this value after a call proves that the call
    // never wrote the argument.
    int halfLength = -12345;
    std::vector<std::string> lines;
    ~Kernel() { delete[] values; }
};

void Generate(float sigma, Kernel &kernel)
{
    LogLines log;
    kernel.values = MvRefine::GenerateGaussianFilter(sigma, kernel.halfLength);
    kernel.lines = NonDebug(log.Take());
}

// exp(-t^2 / (2 sigma^2)) over the 2 x halfLength + 1 taps, normalised, in double.
std::vector<double> ReferenceHalf(double sigma, int halfLength)
{
    std::vector<double> taps;
    double sum = 0.0;
    for (int t = -halfLength; t <= halfLength; ++t) {
        double g = std::exp(-(t * t) / (2.0 * sigma * sigma));
        taps.push_back(g);
        sum += g;
    }
    std::vector<double> half;
    for (int t = 0; t <= halfLength; ++t) {
        // The centre sits at index halfLength of the full row. Dividing by the sum of both sides,
        // not of this half, matches a filter that mirrors its taps.
        half.push_back(taps[halfLength + t] / sum);
    }
    return half;
}

TEST(GaussianFilter, SizeFollowsThreeSigma)
{
    struct Case {
        float sigma;
        int halfLength;
    };
    // Half length is 3 sigma truncated, plus one: 0.5 gives 1.5, then 1, then 2; 0.3 gives 0.9,
    // then 0, then 1.
    const Case cases[] = {{0.5f, 2}, {1.0f, 4}, {0.3f, 1}, {1e-6f, 1}, {0.7f, 3}, {2.0f, 7}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sigma);
        Kernel kernel;
        Generate(c.sigma, kernel);
        ASSERT_NE(kernel.values, nullptr);
        EXPECT_EQ(kernel.halfLength, c.halfLength);
        EXPECT_TRUE(kernel.lines.empty());
        std::vector<double> reference = ReferenceHalf(c.sigma, c.halfLength);
        // The centre counts once; every other tap counts twice, for its mirror image.
        double total = kernel.values[0];
        for (int t = 0; t <= c.halfLength; ++t) {
            EXPECT_NEAR(kernel.values[t], reference[t], 2e-7) << "tap " << t;
            if (t > 0) {
                total += 2.0 * kernel.values[t];
            }
        }
        EXPECT_NEAR(total, 1.0, 1e-6);
    }
}

TEST(GaussianFilter, HalfSigmaValues)
{
    Kernel kernel;
    Generate(0.5f, kernel);
    ASSERT_NE(kernel.values, nullptr);
    ASSERT_EQ(kernel.halfLength, 2);
    // By hand: 1, exp(-2) = 0.13534 and exp(-8) = 0.000335, over the full sum 1.27134.
    EXPECT_NEAR(kernel.values[0], 0.7866, 5e-5);
    EXPECT_NEAR(kernel.values[1], 0.1065, 5e-5);
    EXPECT_NEAR(kernel.values[2], 0.0002639, 5e-8);
}

TEST(GaussianFilter, TinySigmaIsAnIdentityWithZeroNeighbours)
{
    Kernel kernel;
    Generate(1e-6f, kernel);
    ASSERT_NE(kernel.values, nullptr);
    ASSERT_EQ(kernel.halfLength, 1);
    // exp(-5e11) underflows to zero, so exact comparison is right here.
    EXPECT_EQ(kernel.values[0], 1.0f);
    EXPECT_EQ(kernel.values[1], 0.0f);
}

TEST(GaussianFilter, NegativeSigma)
{
    Kernel negative;
    Kernel positive;
    // -0.75 truncates towards zero, giving the same half length as +0.75, and squaring sigma
    // removes its sign from the exponent.
    Generate(-0.25f, negative);
    Generate(0.25f, positive);
    ASSERT_NE(negative.values, nullptr);
    ASSERT_NE(positive.values, nullptr);
    ASSERT_EQ(negative.halfLength, 1);
    ASSERT_EQ(positive.halfLength, 1);
    EXPECT_TRUE(SameBits(positive.values, negative.values, 2));

    // 3 sigma truncating to -1: one tap of weight 1.
    Kernel identity;
    Generate(-0.4f, identity);
    ASSERT_NE(identity.values, nullptr);
    EXPECT_EQ(identity.halfLength, 0);
    EXPECT_EQ(identity.values[0], 1.0f);
    EXPECT_TRUE(identity.lines.empty());

    // 3 sigma truncating to -2 or less leaves no tap count.
    for (float sigma : {-0.7f, -5.0f}) {
        SCOPED_TRACE(sigma);
        Kernel none;
        Generate(sigma, none);
        EXPECT_EQ(none.values, nullptr);
        EXPECT_EQ(none.lines, std::vector<std::string>{"E gaussian_filter() error: not enough memory"});
    }
}

TEST(GaussianFilter, ZeroSigmaIsRejectedWithoutTouchingHalfLength)
{
    // The limit is on the magnitude: 9.9e-7 falls just under the 1e-6 accepted above.
    for (float sigma : {0.0f, -0.0f, 9.9e-7f, -9.9e-7f}) {
        SCOPED_TRACE(sigma);
        Kernel kernel;
        Generate(sigma, kernel);
        EXPECT_EQ(kernel.values, nullptr);
        EXPECT_EQ(kernel.halfLength, -12345);
        EXPECT_EQ(kernel.lines, std::vector<std::string>{"E gaussian_filter() error: sigma is zeros"});
    }
}

} // namespace
} // namespace mv_refine_test
