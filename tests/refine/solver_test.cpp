// The data term, the smoothness divergence, the matrix scaling and the SOR
// sweep: four-lane forms against their scalar twins on realistic and random
// states, and the edge cases of each.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "refine/mv_refine.h"
#include "refine_test_util.h"
#include "refine/simd/vec4.h"
#include "synthetic_scene.h"

namespace mv_refine_test {
namespace {

// Frames and an initial flow run through one refinement: every plane then holds
// realistic values of the last outer iteration.
void RefineOnce(MvRefine &refine, uint32_t seed, Motion motion, FlowKind flowKind)
{
    mv_synthetic::LoadScene(refine, seed, motion, flowKind);
    VariationalParam param = BuiltInVariationalParam();
    refine.Process(param);
}

// Random planes within the ranges the passes see; the matrices stay positive
// definite with the links added.
void RandomState(MvRefine &refine, uint32_t seed)
{
    const int n = static_cast<int>(Elements(refine.du));
    uint32_t s = seed;
    for (MvGrayIm *plane : {&refine.ixx, &refine.ixy, &refine.iyy, &refine.ixz, &refine.iyz}) {
        Fill(*plane, mv_synthetic::RandomPlane(++s, n, -40.0f, 40.0f));
    }
    Fill(refine.du, mv_synthetic::RandomPlane(++s, n, -2.0f, 2.0f));
    Fill(refine.dv, mv_synthetic::RandomPlane(++s, n, -2.0f, 2.0f));
    std::vector<float> mask = mv_synthetic::RandomPlane(++s, n, 0.0f, 1.0f);
    for (float &m : mask) {
        // Makes the mask binary: 0.79 becomes 1 and 0.8 becomes 0, so masked and unmasked pixels
        // can meet in one group of four.
        m = m < 0.8f ? 1.0f : 0.0f;
    }
    Fill(refine.warpMask, mask);
    Fill(refine.smoothHoriz, mv_synthetic::RandomPlane(++s, n, 0.0f, 60.0f));
    Fill(refine.smoothVert, mv_synthetic::RandomPlane(++s, n, 0.0f, 60.0f));
    std::vector<float> a11 = mv_synthetic::RandomPlane(++s, n, 0.0f, 5.0f);
    std::vector<float> a22 = mv_synthetic::RandomPlane(++s, n, 0.0f, 5.0f);
    std::vector<float> a12 = mv_synthetic::RandomPlane(++s, n, -1.0f, 1.0f);
    for (int i = 0; i < n; ++i) {
        // The factor drawn lies between -1 and 1, so a12 squared is at most a11 * a22 and the
        // determinant is not negative, up to rounding. With a11 = 4, a22 = 1 and a factor of 0.5,
        // a12 is 0.5 x 2 = 1 and the determinant 4 - 1 = 3.
        a12[i] = a12[i] * std::sqrt(a11[i] * a22[i]);
    }
    Fill(refine.a11, a11);
    Fill(refine.a22, a22);
    Fill(refine.a12, a12);
    Fill(refine.b1, mv_synthetic::RandomPlane(++s, n, -30.0f, 30.0f));
    Fill(refine.b2, mv_synthetic::RandomPlane(++s, n, -30.0f, 30.0f));
    Fill(refine.flowU, mv_synthetic::RandomPlane(++s, n, -6.0f, 6.0f));
    Fill(refine.flowV, mv_synthetic::RandomPlane(++s, n, -6.0f, 6.0f));
    // No refinement runs for this state, so the two weights are set by hand.
    refine.dataFactor = 0.11833333f;
    refine.halfSmoothWeight = 0.5f;
}

enum class State { SceneSmooth, SceneLeaving, SceneRotated, Flat, Random };

const char *Name(State state)
{
    switch (state) {
    case State::SceneSmooth: return "translated scene, smooth flow";
    case State::SceneLeaving: return "translated scene, flow leaving the image";
    case State::SceneRotated: return "rotated scene, random flow";
    case State::Flat: return "flat images, zero flow";
    case State::Random: return "random planes";
    }
    return "";
}

// The scene and flat states load images and flow and let Process() compute the rest. The random
// state sets 17 of the 24 planes directly and leaves im0, im1, dpsisWeight, im1Warped, ix, iy and
// iz as they were.
void Build(MvRefine &refine, State state)
{
    switch (state) {
    case State::SceneSmooth: RefineOnce(refine, 31, Motion::Translate, FlowKind::Smooth); break;
    case State::SceneLeaving: RefineOnce(refine, 32, Motion::Translate, FlowKind::Leaving); break;
    case State::SceneRotated: RefineOnce(refine, 33, Motion::Rotate, FlowKind::Random); break;
    case State::Flat:
        // Constant images have no gradients and no difference between them, which brings the terms
        // under the divisions and roots down to their small added constants.
        Fill(refine.im0, 100.0f);
        Fill(refine.im1, 100.0f);
        Fill(refine.flowU, 0.0f);
        Fill(refine.flowV, 0.0f);
        {
            VariationalParam param = BuiltInVariationalParam();
            refine.Process(param);
        }
        break;
    case State::Random: RandomState(refine, 34); break;
    }
}

// Two full-size workspaces, built once: the states of the table.
class SolverTwins : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        vectorSide = new MvRefine(H, W);
        scalarSide = new MvRefine(H, W);
        saved = new MvRefine(H, W);
    }
    static void TearDownTestSuite()
    {
        delete vectorSide;
        delete scalarSide;
        delete saved;
    }
    // Builds the state into `saved` and copies it to both sides.
    void Start(State state)
    {
        Build(*saved, state);
        Restart();
    }
    // Puts both sides back to the saved state. A test that goes on preparing that state after
    // Start() has to call this before running the twins, and again before each further comparison
    // from the same state.
    void Restart()
    {
        CopyWorkspace(*saved, *vectorSide);
        CopyWorkspace(*saved, *scalarSide);
    }
    static MvRefine *vectorSide;
    static MvRefine *scalarSide;
    static MvRefine *saved;
    const State states[5] = {State::SceneSmooth, State::SceneLeaving, State::SceneRotated, State::Flat,
                             State::Random};
};

MvRefine *SolverTwins::vectorSide = nullptr;
MvRefine *SolverTwins::scalarSide = nullptr;
MvRefine *SolverTwins::saved = nullptr;

void ExpectSystemsEqual(const MvRefine &expected, const MvRefine &actual)
{
    EXPECT_TRUE(SamePlaneBits(expected.a11, actual.a11)) << "a11";
    EXPECT_TRUE(SamePlaneBits(expected.a12, actual.a12)) << "a12";
    EXPECT_TRUE(SamePlaneBits(expected.a22, actual.a22)) << "a22";
    EXPECT_TRUE(SamePlaneBits(expected.b1, actual.b1)) << "b1";
    EXPECT_TRUE(SamePlaneBits(expected.b2, actual.b2)) << "b2";
}

TEST_F(SolverTwins, DataTerm)
{
    for (State state : states) {
        SCOPED_TRACE(Name(state));
        Start(state);
        vectorSide->ComputeDataAndMatch();
        scalarSide->ComputeDataAndMatchScalar();
        ExpectSystemsEqual(*scalarSide, *vectorSide);
    }
}

TEST_F(SolverTwins, SubLaplacian)
{
    for (State state : states) {
        SCOPED_TRACE(Name(state));
        Start(state);
        // The divergence is added to what b1 and b2 already hold, so the twins must start from
        // equal right-hand sides as well as equal flow and links.
        MvRefine::SubLaplacian(vectorSide->b1, vectorSide->flowU, vectorSide->smoothHoriz, vectorSide->smoothVert);
        MvRefine::SubLaplacian(vectorSide->b2, vectorSide->flowV, vectorSide->smoothHoriz, vectorSide->smoothVert);
        MvRefine::SubLaplacianScalar(scalarSide->b1, scalarSide->flowU, scalarSide->smoothHoriz,
                                     scalarSide->smoothVert);
        MvRefine::SubLaplacianScalar(scalarSide->b2, scalarSide->flowV, scalarSide->smoothHoriz,
                                     scalarSide->smoothVert);
        EXPECT_TRUE(SamePlaneBits(scalarSide->b1, vectorSide->b1));
        EXPECT_TRUE(SamePlaneBits(scalarSide->b2, vectorSide->b2));
    }
}

TEST_F(SolverTwins, SetAMatrix)
{
    for (State state : states) {
        SCOPED_TRACE(Name(state));
        Start(state);
        // From the unscaled systems of this state.
        saved->ComputeDataAndMatchScalar();
        // Start() had already copied the state, so the systems just computed into the saved
        // workspace have to be copied again.
        Restart();
        vectorSide->SetAMatrix();
        scalarSide->SetAMatrixScalar();
        ExpectSystemsEqual(*scalarSide, *vectorSide);
    }
}

TEST_F(SolverTwins, SorSweeps)
{
    for (State state : states) {
        SCOPED_TRACE(Name(state));
        Start(state);
        saved->ComputeDataAndMatchScalar();
        // The scene and flat states hold the increments their refinement ended with; clearing them
        // lets the sweeps start from zero. The random state keeps its random increments, so both
        // kinds of start are covered.
        if (state != State::Random) {
            std::memset(saved->du.data, 0, Elements(saved->du) * sizeof(float));
            std::memset(saved->dv.data, 0, Elements(saved->dv) * sizeof(float));
        }
        Restart();
        vectorSide->SorCoupledSlow(5);
        scalarSide->SorCoupledSlowScalar(5);
        EXPECT_TRUE(SamePlaneBits(scalarSide->du, vectorSide->du)) << "du";
        EXPECT_TRUE(SamePlaneBits(scalarSide->dv, vectorSide->dv)) << "dv";
        // The sweeps scale the matrices in place before they begin, so the systems are part of the
        // result.
        ExpectSystemsEqual(*scalarSide, *vectorSide);
    }
}

// The wavefront of SorCoupledSlow runs rows of consecutive sweeps together;
// it must read, for every pixel, the values the row-by-row sweeps read. Random
// increments make every value of a wrong sweep or a wrong neighbour show, and
// the sweep counts cover the start and end of the pipeline.
TEST_F(SolverTwins, WavefrontMatchesRowByRow)
{
    for (State state : {State::Random, State::SceneLeaving}) {
        SCOPED_TRACE(Name(state));
        Start(state);
        saved->ComputeDataAndMatchScalar();
        if (state == State::SceneLeaving) {
            std::vector<float> start = mv_synthetic::RandomPlane(77, static_cast<int>(Elements(saved->du)), -1.0f, 1.0f);
            Fill(saved->du, start);
            // The same numbers in reverse order, so that du and dv differ at a pixel and a mix-up
            // of the two shows.
            Fill(saved->dv, std::vector<float>(start.rbegin(), start.rend()));
        }
        for (int sweeps : {1, 2, 3, 4, 6, 9}) {
            SCOPED_TRACE(std::to_string(sweeps) + " sweeps");
            // Each count starts from the same state with unscaled matrices, not from the result of
            // the count before.
            Restart();
            vectorSide->SorCoupledSlow(sweeps);
            scalarSide->SorCoupledSlowRowByRow(sweeps);
            EXPECT_TRUE(SamePlaneBits(scalarSide->du, vectorSide->du)) << "du";
            EXPECT_TRUE(SamePlaneBits(scalarSide->dv, vectorSide->dv)) << "dv";
            if (sweeps == 3) {
                // Restart() would overwrite the three sweeps of vectorSide, which are compared
                // once more below, so only the scalar side is reset.
                CopyWorkspace(*saved, *scalarSide);
                scalarSide->SorCoupledSlowScalar(sweeps);
                EXPECT_TRUE(SamePlaneBits(scalarSide->du, vectorSide->du)) << "du against the scalar twin";
                EXPECT_TRUE(SamePlaneBits(scalarSide->dv, vectorSide->dv)) << "dv against the scalar twin";
            }
        }
    }
}

// The same passes on planes smaller than the frame.
TEST(SolverSmallPlanes, TwinsAgree)
{
    struct Size {
        int width;
        int height;
    };
    // Widths on both sides of 12, the smallest at which SetAMatrix has a group of estimated
    // columns, and widths such as 11, 13 and 37 that are no multiple of four.
    const Size sizes[] = {{4, 3}, {11, 4}, {12, 5}, {13, 4}, {20, 6}, {37, 8}};
    for (const Size &size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        MvRefine a(size.height, size.width);
        MvRefine b(size.height, size.width);
        RandomState(a, static_cast<uint32_t>(size.width * 7 + size.height));
        CopyWorkspace(a, b);
        // The passes are chained, each working on what the one before left, so the first failing
        // comparison points to the pass at fault and later failures may only follow from it.
        a.ComputeDataAndMatch();
        b.ComputeDataAndMatchScalar();
        ExpectSystemsEqual(b, a);
        MvRefine::SubLaplacian(a.b1, a.flowU, a.smoothHoriz, a.smoothVert);
        MvRefine::SubLaplacianScalar(b.b1, b.flowU, b.smoothHoriz, b.smoothVert);
        EXPECT_TRUE(SamePlaneBits(b.b1, a.b1));
        a.SetAMatrix();
        b.SetAMatrixScalar();
        ExpectSystemsEqual(b, a);
    }
}

TEST(DataTerm, NoMaskNoSystem)
{
    MvRefine refine(6, 16);
    RandomState(refine, 5);
    Fill(refine.warpMask, 0.0f);
    // Old values that are not zero: the pass has to clear them even where no pixel is valid.
    Fill(refine.a11, 9.0f);
    Fill(refine.b2, 9.0f);
    refine.ComputeDataAndMatch();
    for (MvGrayIm *plane : {&refine.a11, &refine.a12, &refine.a22, &refine.b1, &refine.b2}) {
        for (size_t i = 0; i < Elements(*plane); ++i) {
            ASSERT_EQ(plane->data[i], 0.0f) << "index " << i;
        }
    }
}

// One pixel against the formula in double, within the estimates' precision.
TEST(DataTerm, FollowsTheNormalisedGradientConstancy)
{
    MvRefine refine(1, 4);
    const float a = 3.0f, b = -1.5f, c = 2.0f, e = 0.75f, f = -0.5f, du = 0.25f, dv = -0.125f;
    Fill(refine.ixx, a);
    Fill(refine.ixy, b);
    Fill(refine.iyy, c);
    Fill(refine.ixz, e);
    Fill(refine.iyz, f);
    Fill(refine.du, du);
    Fill(refine.dv, dv);
    Fill(refine.warpMask, 1.0f);
    refine.dataFactor = 0.11833333f;
    refine.ComputeDataAndMatch();
    // The added 0.01 keeps the normalisation finite where the gradient vanishes. Here nx = 1 /
    // 11.26 and ny = 1 / 6.26.
    const double nx = 1.0 / (a * a + b * b + 0.01);
    const double ny = 1.0 / (c * c + b * b + 0.01);
    // The residuals with the current increments: tx = 0.75 + 0.75 + 0.1875 = 1.6875 and ty = -0.5
    // - 0.375 - 0.25 = -1.125.
    const double tx = e + a * du + b * dv;
    const double ty = f + b * du + c * dv;
    // The robust weight falls as the residuals grow; here it is 0.11833333 / sqrt(1.3652), about
    // 0.101. The 1e-6 keeps the root above zero when both residuals vanish.
    const double psi = 0.11833333 / std::sqrt(3 * nx * tx * tx + 3 * ny * ty * ty + 1e-6);
    const double px = nx * psi;
    const double py = ny * psi;
    // The right-hand sides use e and f without the increments, which enter through psi alone. The
    // order is that of the planes listed next.
    const double expected[] = {3 * (a * a * px + b * b * py), 3 * (a * b * px + c * b * py),
                               3 * (c * c * py + b * b * px), -3 * (a * e * px + b * f * py),
                               -3 * (c * f * py + b * e * px)};
    const MvGrayIm *planes[] = {&refine.a11, &refine.a12, &refine.a22, &refine.b1, &refine.b2};
    for (int k = 0; k < 5; ++k) {
        for (int i = 0; i < 4; ++i) {
            // Three estimates of about 8 bits each enter a value.
            EXPECT_NEAR(planes[k]->data[i], expected[k], std::fabs(expected[k]) * 0.02) << "plane " << k;
        }
    }
}

TEST(DataTerm, ClearsAndTimesItself)
{
    MvRefine refine(4, 8);
    RandomState(refine, 6);
    LogLines log;
    refine.ComputeDataAndMatch();
    std::vector<Line> lines = log.Take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, Level::Info);
    EXPECT_TRUE(Matches("ComputeDataAndMatch Time_Cost(%lld)ms", lines[0].text)) << lines[0].text;
}

TEST(SubLaplacianCases, OnePixelAndConstantFlow)
{
    const int w = 9;
    const int h = 7;
    MvRefine refine(h, w);
    Fill(refine.smoothHoriz, 1.0f);
    Fill(refine.smoothVert, 1.0f);
    Fill(refine.flowU, 0.0f);
    // Index 31. The weights are 1, so each link moves the plain difference between its two pixels.
    refine.flowU.data[3 * w + 4] = 1.0f;
    Fill(refine.b1, 0.0f);
    LogLines log;
    MvRefine::SubLaplacian(refine.b1, refine.flowU, refine.smoothHoriz, refine.smoothVert);
    EXPECT_EQ(NonDebug(log.Take()).size(), 1u);
    for (int r = 0; r < h; ++r) {
        for (int c = 0; c < w; ++c) {
            float expected = 0.0f;
            if (r == 3 && c == 4) {
                // Four links each add neighbour minus centre, 0 - 1 = -1; seen from a neighbour,
                // the same link adds 1 - 0 = 1.
                expected = -4.0f;
            } else if ((r == 3 && (c == 3 || c == 5)) || (c == 4 && (r == 2 || r == 4))) {
                expected = 1.0f;
            }
            EXPECT_EQ(refine.b1.data[r * w + c], expected) << r << "," << c;
        }
    }

    // Differences of a constant flow are zero whatever the links weigh, so b2 must keep its bits.
    Fill(refine.flowV, 2.5f);
    std::vector<float> before = mv_synthetic::RandomPlane(8, w * h, -10.0f, 10.0f);
    Fill(refine.b2, before);
    Fill(refine.smoothHoriz, mv_synthetic::RandomPlane(9, w * h, 0.0f, 40.0f));
    MvRefine::SubLaplacian(refine.b2, refine.flowV, refine.smoothHoriz, refine.smoothVert);
    EXPECT_TRUE(SameBits(before, Contents(refine.b2)));
}

// The vertical links run over whole groups of four only: with 13 x 7 planes
// the 78 elements above the last row make 19 groups, and elements 76 and 77
// keep their links to the last row unapplied.
TEST(SubLaplacianCases, VerticalLinksInWholeGroups)
{
    const int w = 13;
    const int h = 7;
    MvRefine refine(h, w);
    Fill(refine.smoothHoriz, 0.0f);
    Fill(refine.smoothVert, 1.0f);
    Fill(refine.flowU, mv_synthetic::RandomPlane(10, w * h, 1.0f, 9.0f));
    Fill(refine.b1, 0.0f);
    MvRefine::SubLaplacian(refine.b1, refine.flowU, refine.smoothHoriz, refine.smoothVert);
    const float *f = refine.flowU.data;
    EXPECT_EQ(refine.b1.data[89], 0.0f - (f[89] - f[76]) * 0.0f) << "link 76-89 not applied";
    // Element 89 is in the last row, below 76: its only vertical link is the one left out, so it
    // keeps the zero it was filled with. The same holds for 90, below 77.
    EXPECT_EQ(refine.b1.data[89], 0.0f);
    EXPECT_EQ(refine.b1.data[90], 0.0f);
    // Element 75 is the last of the 19 groups (4 x 19 = 76), so its link to 75 + 13 = 88 is
    // applied.
    EXPECT_EQ(refine.b1.data[88], 0.0f - (f[88] - f[75]));
    // Element 77 takes its link from 64 above; the one down to 90 would add another term.
    EXPECT_EQ(refine.b1.data[77], 0.0f - (f[77] - f[64]));
}

// Which columns take the reciprocal estimate: for a width of 768 the columns
// 4 to 763, none below a width of 12.
TEST(SetAMatrixCases, ExactAndEstimatedColumns)
{
    struct Case {
        int width;
        int firstEstimated;
        int lastEstimated;  // -1: none
    };
    // The last estimated column is (width - 8) / 4 * 4 + 3 in whole numbers: 19 gives 2 x 4 + 3 =
    // 11. At width 11 the range 0 to -1 is empty, so the exact value is expected in all columns.
    const Case cases[] = {{768, 4, 763}, {12, 4, 7}, {11, 0, -1}, {16, 4, 11}, {19, 4, 11}, {20, 4, 15}};
    const float exactInv = 1.0f / 3.0f;
    const float estimatedInv = simd::ScalarRecipEstimate(3.0f);
    // If the estimate of 1/3 had the exact bits, the test could not tell the two kinds of column
    // apart.
    ASSERT_NE(BitsOf(exactInv), BitsOf(estimatedInv));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.width);
        const int h = 3;
        MvRefine refine(h, c.width);
        // No links, det = 2 x 2 - 1 x 1 = 3 everywhere.
        Fill(refine.smoothHoriz, 0.0f);
        Fill(refine.smoothVert, 0.0f);
        Fill(refine.a11, 2.0f);
        Fill(refine.a22, 2.0f);
        Fill(refine.a12, 1.0f);
        refine.SetAMatrix();
        for (int r = 0; r < h; ++r) {
            for (int col = 0; col < c.width; ++col) {
                const bool estimated = col >= c.firstEstimated && col <= c.lastEstimated;
                const float inv = estimated ? estimatedInv : exactInv;
                const int p = r * c.width + col;
                // The matrix is replaced by its scaled form: a12 becomes 1 x inv, without the
                // minus sign a true inverse has there, and the diagonal 2 x inv.
                ASSERT_EQ(BitsOf(refine.a12.data[p]), BitsOf(inv)) << "column " << col;
                ASSERT_EQ(BitsOf(refine.a11.data[p]), BitsOf(2.0f * inv)) << "column " << col;
                ASSERT_EQ(BitsOf(refine.a22.data[p]), BitsOf(2.0f * inv)) << "column " << col;
            }
        }
    }
}

// The right link counts in the lead and grouped columns always, after the
// groups only before the last column; the vertical links only inside.
TEST(SetAMatrixCases, LinksOfTheBorderColumns)
{
    struct Case {
        int width;
        int column;
        float expectedS;
    };
    // Horizontal weights 1, except the last column's, set to 100 (a value the
    // refinement never leaves there). The vertical weights are 10.
    const Case cases[] = {
        {768, 0, 1 + 10 + 10},          // right only
        {768, 2, 1 + 1 + 10 + 10},
        {768, 767, 1 + 10 + 10},        // no right link
        {768, 766, 1 + 1 + 10 + 10},
        {4, 3, 1 + 100 + 10 + 10},      // a lead column counts the right link
        {12, 7, 1 + 1 + 10 + 10},
        {12, 11, 1 + 10 + 10},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " column " + std::to_string(c.column));
        const int h = 3;
        MvRefine refine(h, c.width);
        Fill(refine.smoothHoriz, 1.0f);
        for (int r = 0; r < h; ++r) {
            refine.smoothHoriz.data[r * c.width + c.width - 1] = 100.0f;
        }
        Fill(refine.smoothVert, 10.0f);
        // With empty matrices only the links remain: both diagonal entries are S and the
        // determinant is S * S.
        Fill(refine.a11, 0.0f);
        Fill(refine.a22, 0.0f);
        Fill(refine.a12, 0.0f);
        refine.SetAMatrix();
        // Row 1 has both vertical links; a11 = S x inv(S^2).
        const float s = c.expectedS;
        const int p = c.width + c.column;
        // For width 768 the bound is 760 / 4 * 4 + 3 = 763, for 12 it is 7; width 4 has no
        // estimated column.
        const bool estimated = c.width >= 12 && c.column >= 4 && c.column <= (c.width - 8) / 4 * 4 + 3;
        const float det = s * s;
        const float inv = estimated ? simd::ScalarRecipEstimate(det) : 1.0f / det;
        EXPECT_EQ(refine.a11.data[p], s * inv);
        // Rows 0 and 2 miss one vertical link each.
        const float edgeS = s - 10.0f;
        const float edgeDet = edgeS * edgeS;
        const float edgeInv = estimated ? simd::ScalarRecipEstimate(edgeDet) : 1.0f / edgeDet;
        // Row 0 has no link above. Row 2 does hold a weight of 10 in its own vertical links, but
        // that one would lead out of the image and must not count. For width 768, column 0, S is
        // 21 - 10 = 11.
        EXPECT_EQ(refine.a11.data[c.column], edgeS * edgeInv);
        EXPECT_EQ(refine.a11.data[2 * c.width + c.column], edgeS * edgeInv);
    }
}

TEST(SorSolver, ZeroIterationsScaleOnce)
{
    MvRefine refine(H, W);
    MvRefine reference(H, W);
    RandomState(refine, 40);
    CopyWorkspace(refine, reference);
    LogLines log;
    // No sweeps, but the scaling still runs, once: the result has to equal a lone SetAMatrix().
    refine.SorCoupledSlow(0);
    std::vector<Line> lines = log.Take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(Matches("SorCoupledSlow Time_Cost(%lld)ms", lines[0].text)) << lines[0].text;
    reference.SetAMatrix();
    EXPECT_TRUE(SamePlaneBits(reference.a11, refine.a11));
    EXPECT_TRUE(SamePlaneBits(reference.a12, refine.a12));
    EXPECT_TRUE(SamePlaneBits(reference.a22, refine.a22));
    EXPECT_TRUE(SamePlaneBits(reference.du, refine.du));
    EXPECT_TRUE(SamePlaneBits(reference.dv, refine.dv));
    refine.SorCoupledSlow(-3);
    EXPECT_TRUE(SamePlaneBits(reference.du, refine.du));
}

// Links that would leave the image are never read: weights planted on the
// last row's vertical links and the last column's horizontal links change
// nothing, and (under AddressSanitizer) nothing outside the planes is read.
TEST(SorSolver, BorderLinksStayInside)
{
    MvRefine planted(H, W);
    MvRefine clean(H, W);
    RandomState(clean, 41);
    // The common start has zero on the links that lead out of the image, so the two workspaces
    // differ only in the weights planted below.
    for (int c = 0; c < W; ++c) {
        clean.smoothVert.data[(H - 1) * W + c] = 0.0f;
    }
    for (int r = 0; r < H; ++r) {
        clean.smoothHoriz.data[r * W + W - 1] = 0.0f;
    }
    CopyWorkspace(clean, planted);
    for (int c = 0; c < W; ++c) {
        planted.smoothVert.data[(H - 1) * W + c] = 1000.0f;
    }
    for (int r = 0; r < H; ++r) {
        // In memory this weight lies just before the first pixel of the next row, so a left link
        // read at column 0 would pick it up too.
        planted.smoothHoriz.data[r * W + W - 1] = 1000.0f;
    }
    clean.SorCoupledSlow(3);
    planted.SorCoupledSlow(3);
    EXPECT_TRUE(SamePlaneBits(clean.du, planted.du));
    EXPECT_TRUE(SamePlaneBits(clean.dv, planted.dv));
    // The scaling sums link weights into the diagonal, so a11 shows a border link counted there.
    EXPECT_TRUE(SamePlaneBits(clean.a11, planted.a11));
}

TEST(SorSolver, MiddleStretchBounds)
{
    MvRefine refine(H, W);
    RandomState(refine, 42);
    refine.SetAMatrix();
    const std::vector<float> du = Contents(refine.du);
    const std::vector<float> dv = Contents(refine.dv);
    // The stretch ends before column 760, so starting there or later, even past the row's end,
    // must change neither the planes nor the values passed by reference.
    for (int start : {760, 761, 767, 1000}) {
        SCOPED_TRACE(start);
        int column = start;
        int row = 10;
        float prevDu = 1.25f;
        float prevDv = -2.5f;
        refine.SorCoupleSlowMiddle(column, row, prevDu, prevDv);
        EXPECT_EQ(column, start);
        EXPECT_EQ(prevDu, 1.25f);
        EXPECT_EQ(prevDv, -2.5f);
        EXPECT_TRUE(SameBits(du, Contents(refine.du)));
        EXPECT_TRUE(SameBits(dv, Contents(refine.dv)));
    }
    struct Case {
        int start;
        int row;
    };
    // Rows 0 and 575 lack a vertical link on one side. Starting at 4 gives 756 columns, or 189
    // groups of four; starting at 756 gives one group.
    for (const Case &c : {Case{4, 0}, Case{4, 575}, Case{4, 200}, Case{756, 7}, Case{400, 575}}) {
        SCOPED_TRACE(std::to_string(c.start) + " row " + std::to_string(c.row));
        MvRefine twin(H, W);
        CopyWorkspace(refine, twin);
        // The workspace is not reset between the cases, so the twin and the old values are taken
        // anew each time.
        const std::vector<float> before = Contents(refine.du);
        int column = c.start;
        int row = c.row;
        // The increments of the pixel left of the stretch, handed in and out by reference.
        float prevDu = 0.5f;
        float prevDv = 0.25f;
        int twinColumn = c.start;
        int twinRow = c.row;
        float twinDu = 0.5f;
        float twinDv = 0.25f;
        refine.SorCoupleSlowMiddle(column, row, prevDu, prevDv);
        twin.SorCoupleSlowMiddleScalar(twinColumn, twinRow, twinDu, twinDv);
        EXPECT_EQ(column, 760);
        EXPECT_EQ(twinColumn, 760);
        EXPECT_EQ(BitsOf(prevDu), BitsOf(twinDu));
        EXPECT_EQ(BitsOf(prevDv), BitsOf(twinDv));
        // On return the carried value is the increment of column 759, the left neighbour of column
        // 760, where the row goes on.
        EXPECT_EQ(BitsOf(prevDu), BitsOf(refine.du.data[c.row * W + 759]));
        EXPECT_TRUE(SamePlaneBits(twin.du, refine.du));
        EXPECT_TRUE(SamePlaneBits(twin.dv, refine.dv));
        // Only the stretch of that row changed.
        for (int col = 0; col < W; ++col) {
            const size_t p = static_cast<size_t>(c.row) * W + col;
            if (col < c.start || col > 759) {
                EXPECT_EQ(BitsOf(refine.du.data[p]), BitsOf(before[p])) << col;
            } else {
                // Relies on the random data: a pixel already at its solution would keep its bits.
                EXPECT_NE(BitsOf(refine.du.data[p]), BitsOf(before[p])) << col;
            }
        }
    }
}

} // namespace
} // namespace mv_refine_test
