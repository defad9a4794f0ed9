// The refinement driver and the passes it runs before the solver: warping,
// derivatives, edge and link weights, the log of a run and its edge cases.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "refine/mv_refine.h"
#include "refine_test_util.h"
#include "synthetic_scene.h"

namespace mv_refine_test {
namespace {

// One workspace shared by the tests of this file (each loads its own inputs).
class Driver : public ::testing::Test {
protected:
    // The workspace lives for the whole suite and takes the height before the width. Planes and
    // weights keep their values from one test to the next, so each test must load or fill whatever
    // it reads.
    static void SetUpTestSuite() { refine = new MvRefine(H, W); }
    static void TearDownTestSuite() { delete refine; }
    static MvRefine *refine;
};
MvRefine *Driver::refine = nullptr;

// Pins the order of the passes through their log lines. With the built-in parameters each pass
// reports once, except SubLaplacian, which reports twice in a row.
TEST_F(Driver, LogOfOneRun)
{
    mv_synthetic::LoadScene(*refine, 51, Motion::Translate, FlowKind::Smooth);
    VariationalParam param = BuiltInVariationalParam();
    LogLines log;
    refine->Process(param);
    std::vector<Line> lines = log.Take();
    const char *expected[] = {
        "I prepare timecost = %lld ms",          "I ComputeDpsisWeight Time_Cost(%lld)ms",
        "I ImageWarp Time_Cost(%lld)ms",         "I ComputeSmoothness Time_Cost(%lld)ms",
        "I GetDerivatives Time_Cost(%lld)ms",    "I ComputeDataAndMatch Time_Cost(%lld)ms",
        "I SubLaplacian Time_Cost(%lld)ms",      "I SubLaplacian Time_Cost(%lld)ms",
        "I SorCoupledSlow Time_Cost(%lld)ms",
    };
    std::vector<std::string> texts = NonDebug(lines);
    // A fatal check, because the loop below indexes expected by the position in texts and would
    // read past its end if there were extra lines.
    ASSERT_EQ(texts.size(), sizeof expected / sizeof expected[0]) << ::testing::PrintToString(texts);
    for (size_t i = 0; i < texts.size(); ++i) {
        EXPECT_TRUE(Matches(expected[i], texts[i])) << texts[i];
        // A negative duration would print as "(-", so this catches a start and end time subtracted
        // the wrong way round.
        EXPECT_EQ(texts[i].find("(-"), std::string::npos) << texts[i];
    }
    // The convolution traces: two Gaussian passes per image, the edge weight's
    // two, the flow's four central differences and the seven derivatives.
    EXPECT_EQ(CountMatching(lines, Level::Debug, "JCC2h, order=2"), 2u + 1u + 3u);
    EXPECT_EQ(CountMatching(lines, Level::Debug, "JCC2, order=2"), 2u + 1u + 4u);
    EXPECT_EQ(CountMatching(lines, Level::Debug, "JCC1h, order=1"), 2u);
    EXPECT_EQ(CountMatching(lines, Level::Debug, "JCC1 order=1"), 2u);
    // The four counts above add up to 6 + 7 + 2 + 2 = 17, so this total leaves no room for a debug
    // line of another kind.
    EXPECT_EQ(lines.size(), texts.size() + 17u);
    EXPECT_EQ(refine->halfSmoothWeight, 0.5f);
    EXPECT_EQ(refine->dataFactor, 0.11833333f);
    // The literals 0.5 and 3.0 are doubles, so the product is formed in double and rounded to
    // float once at the end. The bit comparison holds the code to that single rounding.
    EXPECT_EQ(BitsOf(refine->dataFactor), BitsOf(static_cast<float>(0.71f * 0.5 / 3.0)));
}

TEST_F(Driver, IdenticalImagesAndZeroFlowStayPut)
{
    // With equal images and no flow the warp must reproduce im0 bit for bit. The temporal
    // differences are then zero, which leaves the solver nothing to correct, so increments and
    // flow stay zero too.
    mv_synthetic::LoadScene(*refine, 52, Motion::Same, FlowKind::Zero);
    VariationalParam param = BuiltInVariationalParam();
    // The passes' own planes: the fused refinement keeps them in rings.
    refine->ProcessReference(param);
    EXPECT_TRUE(SamePlaneBits(refine->im0, refine->im1Warped));
    const std::vector<float> zeros(static_cast<size_t>(W) * H, 0.0f);
    for (MvGrayIm *plane : {&refine->iz, &refine->ixz, &refine->iyz, &refine->du, &refine->dv, &refine->flowU,
                            &refine->flowV}) {
        for (size_t i = 0; i < zeros.size(); ++i) {
            // Compared as floats and not as bits, so that -0 passes as well as +0.
            ASSERT_EQ(plane->data[i], 0.0f) << "index " << i;
        }
    }
}

TEST_F(Driver, RefinementMovesTowardsTheMotion)
{
    // The content moves by (+3.25, -1.5); starting from (3, -1.25) one run
    // must move the textured interior's mean flow towards it.
    mv_synthetic::LoadScene(*refine, 53, Motion::Translate, FlowKind::Zero);
    // The start is 0.25 short of the true motion in both components, close enough for a single run
    // to show progress in a known direction.
    Fill(refine->flowU, 3.0f);
    Fill(refine->flowV, -1.25f);
    VariationalParam param = BuiltInVariationalParam();
    refine->Process(param);
    // The sums are doubles because about 378,000 is reached for u, where neighbouring floats are
    // 1/32 apart. Rounding of that size, repeated for each pixel, could blur a margin of 0.005.
    double sumU = 0.0;
    double sumV = 0.0;
    int count = 0;
    // The window of 300 x 420 = 126,000 pixels keeps 40 pixels away from the top and left edges,
    // where warped samples may come from outside the image.
    for (int r = 40; r < 340; ++r) {
        for (int c = 40; c < 460; ++c) {
            const size_t i = static_cast<size_t>(r) * W + c;
            sumU += refine->flowU.data[i];
            sumV += refine->flowV.data[i];
            ++count;
        }
    }
    // Each mean must move by more than 0.005 from its start and must stop short of the true
    // motion: u between 3.005 and 3.25, v between -1.5 and -1.255.
    EXPECT_GT(sumU / count, 3.005);
    EXPECT_LT(sumU / count, 3.25);
    EXPECT_LT(sumV / count, -1.255);
    EXPECT_GT(sumV / count, -1.5);
}

// A sigma of zero makes the Gaussian kernel unusable. The run must log that, leave the luminance
// unsmoothed and carry on with the remaining passes.
TEST_F(Driver, SigmaZeroStillRefines)
{
    mv_synthetic::LoadScene(*refine, 54, Motion::Translate, FlowKind::Smooth);
    // Both copies are taken before the run because Process works on these planes in place.
    const std::vector<float> raw = Contents(refine->im0);
    const std::vector<float> flowBefore = Contents(refine->flowU);
    VariationalParam param = BuiltInVariationalParam();
    param.sigma = 0.0f;
    LogLines log;
    refine->Process(param);
    std::vector<std::string> texts = NonDebug(log.Take());
    ASSERT_GE(texts.size(), 5u);
    EXPECT_EQ(texts[0], "E gaussian_filter() error: sigma is zeros");
    EXPECT_EQ(texts[1], "E halfCoeffs is nullptr!");
    EXPECT_EQ(texts[2], "E conv is not ready");
    EXPECT_EQ(texts[3], "E conv is not ready");
    EXPECT_TRUE(Matches("I prepare timecost = %lld ms", texts[4])) << texts[4];
    // Four errors come ahead of the nine lines of a normal run, 4 + 9 = 13, so no later pass is
    // skipped or adds an error.
    EXPECT_EQ(texts.size(), 13u);
    EXPECT_TRUE(SameBits(raw, Contents(refine->im0))) << "the raw luminance is used";
    EXPECT_FALSE(SameBits(flowBefore, Contents(refine->flowU))) << "the flow is still refined";
}

// Without warp iterations only the preparation and the edge weight remain, and the flow must come
// back bit for bit.
TEST_F(Driver, NoOuterIterations)
{
    mv_synthetic::LoadScene(*refine, 55, Motion::Rotate, FlowKind::Smooth);
    const std::vector<float> u = Contents(refine->flowU);
    const std::vector<float> v = Contents(refine->flowV);
    // The negative fill cannot pass the final check for a positive weight, so that check shows
    // that the weight was really computed in this run.
    Fill(refine->dpsisWeight, -1.0f);
    VariationalParam param = BuiltInVariationalParam();
    param.warpIterations = 0;
    LogLines log;
    refine->Process(param);
    std::vector<std::string> texts = NonDebug(log.Take());
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_TRUE(Matches("I ComputeDpsisWeight Time_Cost(%lld)ms", texts[1])) << texts[1];
    EXPECT_TRUE(SameBits(u, Contents(refine->flowU)));
    EXPECT_TRUE(SameBits(v, Contents(refine->flowV)));
    EXPECT_GT(refine->dpsisWeight.data[0], 0.0f);
}

TEST_F(Driver, LastColumnAndRowLinksAreZero)
{
    for (FlowKind kind : {FlowKind::Smooth, FlowKind::Random}) {
        mv_synthetic::LoadScene(*refine, 56, Motion::Translate, kind);
        // The fill of 7 makes a link that the pass never writes visible, since the border must be
        // written as zero and not merely left alone.
        Fill(refine->smoothHoriz, 7.0f);
        Fill(refine->smoothVert, 7.0f);
        VariationalParam param = BuiltInVariationalParam();
        // The passes' own planes: the fused refinement keeps them in rings.
        refine->ProcessReference(param);
        for (int r = 0; r < H; ++r) {
            // Comparing bits demands +0 here; -0 would fail although it equals zero as a float.
            ASSERT_EQ(BitsOf(refine->smoothHoriz.data[r * W + W - 1]), 0u) << "row " << r;
        }
        for (int c = 0; c < W; ++c) {
            ASSERT_EQ(BitsOf(refine->smoothVert.data[(H - 1) * W + c]), 0u) << "column " << c;
        }
        // Every link inside has a positive weight.
        for (int i = 0; i < W * (H - 1); ++i) {
            ASSERT_GT(refine->smoothVert.data[i], 0.0f) << i;
            if (i % W != W - 1) {
                ASSERT_GT(refine->smoothHoriz.data[i], 0.0f) << i;
            }
        }
    }
}

// With a constant flow every derivative of it vanishes, and each link weight
// is (g(p) + g(q)) x halfSmoothWeight / sqrt(1.0000001e-6).
TEST_F(Driver, ConstantFlowLinkWeights)
{
    mv_synthetic::LoadScene(*refine, 57, Motion::Translate, FlowKind::Zero);
    Fill(refine->flowU, 2.0f);
    Fill(refine->flowV, -1.0f);
    // ComputeSmoothness is called without Process, so the weight is set by hand here instead of
    // relying on what an earlier test left behind.
    refine->halfSmoothWeight = 0.5f;
    MvConv conv3;
    const float half3[] = {0.0f, -0.5f};
    conv3.PrepairConv(1, half3, false);
    // Random weights differ between neighbours, so a link that takes the wrong second pixel gives
    // a different result.
    Fill(refine->dpsisWeight, mv_synthetic::RandomPlane(3, W * H, 0.0f, 0.5f));
    refine->ComputeSmoothness(conv3);
    const float root = std::sqrt(FloatOf(0x358637BEu));
    // Ties the bit pattern to the float product 0.001f * 0.001f, which is slightly above 1e-6.
    ASSERT_EQ(FloatOf(0x358637BEu), 0.001f * 0.001f);
    const float *g = refine->dpsisWeight.data;
    for (int r = 0; r + 1 < H; ++r) {
        for (int c = 0; c + 1 < W; ++c) {
            const int p = r * W + c;
            // Exact equality depends on the order of operations: sum, halve, then divide by the
            // root. For g of 0.2 and 0.4 the link is 0.6 * 0.5 / 0.001, about 300.
            ASSERT_EQ(refine->smoothHoriz.data[p], ((g[p] + g[p + 1]) * 0.5f) / root) << p;
            ASSERT_EQ(refine->smoothVert.data[p], ((g[p] + g[p + W]) * 0.5f) / root) << p;
        }
    }
}

TEST_F(Driver, FlatImageEdgeWeightIsOneHalf)
{
    Fill(refine->im0, 93.0f);
    MvConv conv5;
    const float half5[] = {0.0f, FloatOf(0xBF2AAAABu), FloatOf(0x3DAAAAABu)};
    conv5.PrepairConv(2, half5, false);
    refine->ComputeDpsisWeight(refine->im0, conv5, refine->dpsisWeight);
    for (size_t i = 0; i < Elements(refine->dpsisWeight); ++i) {
        // The vertical five-tap pass may leave a few units in the last place
        // of 93/255 at the borders; the weight stays within one unit of 0.5.
        ASSERT_NEAR(refine->dpsisWeight.data[i], 0.5f, 1e-6f) << i;
    }
    // Far from the borders no rounding residue is accepted and the weight must be exactly 0.5.
    EXPECT_EQ(refine->dpsisWeight.data[W * (H / 2) + W / 2], 0.5f);
}

TEST_F(Driver, MeanAndDifferenceTwins)
{
    mv_synthetic::LoadScene(*refine, 58, Motion::Rotate, FlowKind::Random);
    ImageWarp(refine->im1Warped, refine->warpMask, refine->im1, refine->flowU, refine->flowV);
    refine->MeanAndDifference(refine->im0);
    const std::vector<float> mean = Contents(refine->b1);
    const std::vector<float> difference = Contents(refine->iz);
    // Clearing both outputs keeps the first form's results from passing as those of the scalar
    // twin.
    Fill(refine->b1, 0.0f);
    Fill(refine->iz, 0.0f);
    refine->MeanAndDifferenceScalar(refine->im0);
    EXPECT_TRUE(SameBits(Contents(refine->b1), mean));
    EXPECT_TRUE(SameBits(Contents(refine->iz), difference));
}

TEST_F(Driver, DerivativesNeedAReadyKernel)
{
    mv_synthetic::LoadScene(*refine, 59, Motion::Translate, FlowKind::Smooth);
    // A null coefficient pointer leaves the kernel unready, which the next line confirms. The
    // shared workspace keeps this state until derivConv5 is prepared again.
    refine->derivConv5.PrepairConv(2, nullptr, false);
    ASSERT_FALSE(refine->derivConv5.isReady);
    // The fill shows that a refused convolution leaves its output plane untouched.
    Fill(refine->ixx, 4.5f);
    LogLines log;
    refine->GetDerivatives(refine->im0);
    std::vector<std::string> texts = NonDebug(log.Take());
    ASSERT_EQ(texts.size(), 8u);
    // Each of the seven derivatives reports its own error; the timing line still follows as the
    // eighth.
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(texts[i], "E conv is not ready");
    }
    EXPECT_TRUE(Matches("I GetDerivatives Time_Cost(%lld)ms", texts[7]));
    EXPECT_EQ(Contents(refine->ixx), std::vector<float>(static_cast<size_t>(W) * H, 4.5f));
}

// Warping positions: truncation toward zero, the mask's closed bounds and the
// clamped samples of positions outside.
TEST(ImageWarpCases, PositionsAndMask)
{
    const int w = 8;
    const int h = 6;
    MvGrayIm src(w, h);
    for (int r = 0; r < h; ++r) {
        for (int c = 0; c < w; ++c) {
            // Row and column can be read off each value, and the ramp is linear, so bilinear
            // samples are easy to check: position (2.5, 2.25) gives 20 * 2.25 + 2.5 = 47.5.
            src.data[r * w + c] = static_cast<float>(20 * r + c);
        }
    }
    struct Case {
        const char *name;
        int r;
        int c;
        float u;
        float v;
        float mask;
        float value;
    };
    // Truncation and flooring differ only at negative positions. For x = -0.5 in row 2 truncation
    // extrapolates from cell 0 to 60 - 20.5 = 39.5, while flooring with clamped samples would give
    // 40.
    const Case cases[] = {
        {"x = -0.5: cell 0, fraction -0.5", 2, 0, -0.5f, 0.0f, 0.0f, 1.5f * 40 - 0.5f * 41},
        {"x = W - 1 exactly", 3, 5, 2.0f, 0.0f, 1.0f, 67.0f},
        {"y = H - 1 exactly", 1, 2, 0.0f, 4.0f, 1.0f, 102.0f},
        {"x = 0 exactly", 1, 3, -3.0f, 0.0f, 1.0f, 20.0f},
        {"beyond the right edge", 2, 6, 1.25f, 0.0f, 0.0f, 47.0f},
        {"far beyond, clamped", 4, 4, 50.0f, -70.0f, 0.0f, 7.0f},
        {"y = -0.25", 0, 3, 0.0f, -0.25f, 0.0f, 1.25f * 3 - 0.25f * 23},
        {"inside, bilinear", 2, 2, 0.5f, 0.25f, 1.0f, 47.5f},
    };
    MvGrayIm flowX(w, h);
    MvGrayIm flowY(w, h);
    Fill(flowX, 0.0f);
    Fill(flowY, 0.0f);
    // Each case has a pixel of its own, so a single warp serves them all; a new case must not
    // reuse a row and column pair.
    for (const Case &c : cases) {
        flowX.data[c.r * w + c.c] = c.u;
        flowY.data[c.r * w + c.c] = c.v;
    }
    MvGrayIm dst(w, h);
    MvGrayIm mask(w, h);
    LogLines log;
    ImageWarp(dst, mask, src, flowX, flowY);
    std::vector<std::string> texts = NonDebug(log.Take());
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_TRUE(Matches("I ImageWarp Time_Cost(%lld)ms", texts[0]));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(mask.data[c.r * w + c.c], c.mask);
        // Exact comparison works because the fractions are multiples of 1/4 and the samples small
        // integers, which floats represent without rounding.
        EXPECT_EQ(dst.data[c.r * w + c.c], c.value);
    }
    // Untouched positions sample themselves.
    EXPECT_EQ(dst.data[5 * w + 7], 107.0f);
    EXPECT_EQ(mask.data[5 * w + 7], 1.0f);
}

} // namespace
} // namespace mv_refine_test
