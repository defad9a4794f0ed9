// The four-lane forms of the warp, the edge weight and the link weights
// against their one-by-one twins, bit for bit, on realistic full-size states
// and on small planes whose widths leave partial groups at the row ends.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "refine/mv_refine.h"
#include "refine_test_util.h"
#include "synthetic_scene.h"

namespace mv_refine_test {
namespace {

struct Input {
    const char *name;
    uint32_t seed;
    Motion motion;
    FlowKind flow;
};

const Input kInputs[] = {
    {"translated scene, smooth flow", 61, Motion::Translate, FlowKind::Smooth},
    {"rotated scene, random flow", 62, Motion::Rotate, FlowKind::Random},
    {"translated scene, flow leaving the image", 63, Motion::Translate, FlowKind::Leaving},
};

// Inputs of one refinement, run once so that every plane holds what the
// passes see in a real run (presmoothed images, edge weight, flow).
void Prepare(MvRefine &refine, const Input &in)
{
    mv_synthetic::LoadScene(refine, in.seed, in.motion, in.flow);
    VariationalParam param = BuiltInVariationalParam();
    refine.Process(param);
}

class PassTwins : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        lanes = new MvRefine(H, W);
        single = new MvRefine(H, W);
        // Process prepares the kernels of `lanes`; `single` gets its own.
        const float deriv3[] = {0.0f, -0.5f};
        const float deriv5[] = {0.0f, -0.6666667f, 0.083333336f};
        single->derivConv3.PrepairConv(1, deriv3, false);
        single->derivConv5.PrepairConv(2, deriv5, false);
    }
    // The same state on both sides, with a sentinel in the planes the pass
    // writes, so that an element one side leaves unwritten shows.
    static void Start(const Input &in, std::initializer_list<MvGrayIm MvRefine::*> outputs)
    {
        Prepare(*lanes, in);
        for (MvGrayIm MvRefine::*plane : outputs) {
            Fill(lanes->*plane, -12345.5f);
        }
        CopyWorkspace(*lanes, *single);
    }
    static void TearDownTestSuite()
    {
        delete lanes;
        delete single;
    }
    static MvRefine *lanes;
    static MvRefine *single;
};
MvRefine *PassTwins::lanes = nullptr;
MvRefine *PassTwins::single = nullptr;

void ExpectSmoothnessEqual(const MvRefine &expected, const MvRefine &actual)
{
    EXPECT_TRUE(SamePlaneBits(expected.smoothHoriz, actual.smoothHoriz)) << "smoothHoriz";
    EXPECT_TRUE(SamePlaneBits(expected.smoothVert, actual.smoothVert)) << "smoothVert";
    // The scratch planes too: the next pass overwrites them, but a lane that
    // wrote a wrong element there would show.
    for (const MvGrayIm MvRefine::*plane : {&MvRefine::ix, &MvRefine::iz, &MvRefine::iy, &MvRefine::ixx}) {
        EXPECT_TRUE(SamePlaneBits(expected.*plane, actual.*plane));
    }
}

TEST_F(PassTwins, LinkWeights)
{
    for (const Input &in : kInputs) {
        SCOPED_TRACE(in.name);
        Start(in, {&MvRefine::smoothHoriz, &MvRefine::smoothVert, &MvRefine::ix, &MvRefine::iz, &MvRefine::iy,
                   &MvRefine::ixx, &MvRefine::ixy, &MvRefine::ixz, &MvRefine::iyy, &MvRefine::iyz});
        lanes->ComputeSmoothness(lanes->derivConv3);
        single->ComputeSmoothnessScalar(single->derivConv3);
        ExpectSmoothnessEqual(*single, *lanes);
    }
}

TEST_F(PassTwins, EdgeWeight)
{
    for (const Input &in : kInputs) {
        SCOPED_TRACE(in.name);
        Start(in, {&MvRefine::dpsisWeight, &MvRefine::ix, &MvRefine::iy});
        lanes->ComputeDpsisWeight(lanes->im0, lanes->derivConv5, lanes->dpsisWeight);
        single->ComputeDpsisWeightScalar(single->im0, single->derivConv5, single->dpsisWeight);
        EXPECT_TRUE(SamePlaneBits(single->dpsisWeight, lanes->dpsisWeight));
    }
}

TEST_F(PassTwins, Warp)
{
    for (const Input &in : kInputs) {
        SCOPED_TRACE(in.name);
        Start(in, {&MvRefine::im1Warped, &MvRefine::warpMask});
        ImageWarp(lanes->im1Warped, lanes->warpMask, lanes->im1, lanes->flowU, lanes->flowV);
        ImageWarpScalar(single->im1Warped, single->warpMask, single->im1, single->flowU, single->flowV);
        EXPECT_TRUE(SamePlaneBits(single->im1Warped, lanes->im1Warped));
        EXPECT_TRUE(SamePlaneBits(single->warpMask, lanes->warpMask));
    }
}

// Widths that are multiples of four (the fast kernels need it) but leave one
// to three links after the last whole group of a row; at least five rows, as
// the five-tap vertical pass needs.
TEST(PassTwinsSmall, PartialGroups)
{
    struct Size {
        int width;
        int height;
    };
    for (const Size &size : {Size{8, 5}, Size{12, 5}, Size{20, 6}, Size{4, 7}, Size{16, 9}}) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        MvRefine a(size.height, size.width);
        MvRefine b(size.height, size.width);
        const int n = size.width * size.height;
        uint32_t seed = static_cast<uint32_t>(size.width * 31 + size.height);
        Fill(a.im0, mv_synthetic::RandomPlane(++seed, n, 0.0f, 255.0f));
        Fill(a.im1, mv_synthetic::RandomPlane(++seed, n, 0.0f, 255.0f));
        Fill(a.flowU, mv_synthetic::RandomPlane(++seed, n, -3.0f, 3.0f));
        Fill(a.flowV, mv_synthetic::RandomPlane(++seed, n, -3.0f, 3.0f));
        Fill(a.dpsisWeight, mv_synthetic::RandomPlane(++seed, n, 0.0f, 0.5f));
        for (MvGrayIm *scratch : Planes(a)) {
            if (scratch != &a.im0 && scratch != &a.im1 && scratch != &a.flowU && scratch != &a.flowV &&
                scratch != &a.dpsisWeight) {
                Fill(*scratch, 7.0f);
            }
        }
        a.halfSmoothWeight = 0.5f;
        const float deriv3[] = {0.0f, -0.5f};
        const float deriv5[] = {0.0f, -0.6666667f, 0.083333336f};
        a.derivConv3.PrepairConv(1, deriv3, false);
        a.derivConv5.PrepairConv(2, deriv5, false);
        CopyWorkspace(a, b);
        b.derivConv3.PrepairConv(1, deriv3, false);
        b.derivConv5.PrepairConv(2, deriv5, false);

        a.ComputeSmoothness(a.derivConv3);
        b.ComputeSmoothnessScalar(b.derivConv3);
        ExpectSmoothnessEqual(b, a);
        // The last column's links are zero, and the differences keep the
        // last column's old value.
        for (int r = 0; r < size.height; ++r) {
            EXPECT_EQ(a.smoothHoriz.data[r * size.width + size.width - 1], 0.0f);
            EXPECT_EQ(a.ix.data[r * size.width + size.width - 1], 7.0f);
        }

        a.ComputeDpsisWeight(a.im0, a.derivConv5, a.dpsisWeight);
        b.ComputeDpsisWeightScalar(b.im0, b.derivConv5, b.dpsisWeight);
        EXPECT_TRUE(SamePlaneBits(b.dpsisWeight, a.dpsisWeight));

        ImageWarp(a.im1Warped, a.warpMask, a.im1, a.flowU, a.flowV);
        ImageWarpScalar(b.im1Warped, b.warpMask, b.im1, b.flowU, b.flowV);
        EXPECT_TRUE(SamePlaneBits(b.im1Warped, a.im1Warped));
        EXPECT_TRUE(SamePlaneBits(b.warpMask, a.warpMask));
    }
}

} // namespace
} // namespace mv_refine_test
