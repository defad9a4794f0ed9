// Allocation behaviour of the refinement: the workspace is allocated once and
// released whole, a failed allocation leaves nothing behind, and preparing
// kernels or running frames does not accumulate memory. The array allocation
// functions of this binary count every array and can fail the n-th one.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "refine/mv_refine.h"
#include "refine/post_process.h"
#include "refine_test_util.h"
#include "synthetic_scene.h"
#include "tests/support/array_allocations.h"

namespace mv_refine_test {
namespace {

// Entry 0 belongs to the centre and the next two to offsets 1 and 2, so order n needs n + 1
// entries. Bit patterns fix the floats exactly.
const float kDeriv5Half[] = {0.0f, FloatOf(0xBF2AAAABu), FloatOf(0x3DAAAAABu)};

namespace arrays = mv_test::arrays;
using arrays::FailNth;

TEST(Workspace, OneArenaOfTwentyFourStaggeredPlanes)
{
    // Counts are compared with a starting value, so arrays that are already live in the process do
    // not matter.
    const long before = arrays::Live();
    {
        // The height comes first: the planes below are 768 wide and 576 high.
        MvRefine refine(576, 768);
        EXPECT_EQ(arrays::Live() - before, 1) << "the whole workspace is one allocation";
        // 442368 is 768 * 576, so 24 planes of floats take 42467328 bytes. The 4096 bytes allowed
        // on top leave room for aligning and staggering the planes.
        EXPECT_GE(refine.WorkspaceBytes(), 24u * 442368u * sizeof(float));
        EXPECT_LE(refine.WorkspaceBytes(), 24u * 442368u * sizeof(float) + 4096u);
        std::vector<MvGrayIm *> planes = Planes(refine);
        ASSERT_EQ(planes.size(), 24u);
        std::set<uintptr_t> cacheSets;
        for (size_t i = 0; i < planes.size(); ++i) {
            const MvGrayIm *plane = planes[i];
            EXPECT_EQ(plane->width, 768);
            EXPECT_EQ(plane->height, 576);
            EXPECT_EQ(plane->stride, 768);
            EXPECT_TRUE(plane->isExternal) << "the arena, not the plane, owns the memory";
            ASSERT_NE(plane->data, nullptr);
            const uintptr_t address = reinterpret_cast<uintptr_t>(plane->data);
            EXPECT_EQ(address % 64, 0u) << "plane " << i << " starts on a cache line";
            // A plane takes 1769472 bytes, exactly 432 pages of 4096, so planes laid end to end
            // would all start at the same offset within a page and compete for the same cache
            // sets. A page has 64 offsets aligned to a cache line, enough for 24 different ones.
            cacheSets.insert(address % 4096);
            if (i > 0) {
                // Relies on Planes() listing the planes in the order of their addresses.
                EXPECT_GE(plane->data, planes[i - 1]->data + 442368) << "plane " << i << " overlaps its predecessor";
            }
            // Writes both ends of the plane, so that a memory checker would notice an arena that
            // is too short.
            plane->data[0] = 1.0f;
            plane->data[442367] = 2.0f;
        }
        EXPECT_EQ(cacheSets.size(), 24u) << "every plane starts at its own offset within a page";
        EXPECT_EQ(refine.halfSmoothWeight, 0.0f);
        EXPECT_EQ(refine.dataFactor, 0.0f);
        // A new workspace has no prepared kernels and they hold no arrays, which is why the arena
        // was the one live array above.
        EXPECT_FALSE(refine.derivConv5.isReady);
        EXPECT_EQ(refine.derivConv5.order, 0);
        EXPECT_EQ(refine.derivConv5.coeffs, nullptr);
        EXPECT_EQ(refine.derivConv3.coeffs_accu, nullptr);
        refine.derivConv5.PrepairConv(2, kDeriv5Half, false);
        // The arena plus the kernel's coeffs and coeffs_accu.
        EXPECT_EQ(arrays::Live() - before, 3);
    }
    EXPECT_EQ(arrays::Live(), before) << "the arena and the kernel's arrays are released";
}

TEST(Workspace, FailedAllocationLeavesNothing)
{
    const long before = arrays::Live();
    {
        // The arena is the constructor's one array, so failing the first allocation is enough to
        // cover it.
        FailNth fail(1);
        EXPECT_THROW(MvRefine(576, 768), std::bad_alloc);
    }
    EXPECT_EQ(arrays::Live(), before);
    // These sizes fail without any injected failure. One plane of INT_MAX by INT_MAX floats is
    // already close to 2^64 bytes, so the sum for 24 planes would wrap a 64-bit size; it has to
    // end in bad_alloc and not in a small arena with planes that point past it.
    EXPECT_THROW(MvRefine(-1, 768), std::bad_alloc);
    EXPECT_THROW(MvRefine(INT_MAX, INT_MAX), std::bad_alloc);
    EXPECT_THROW(MvGrayIm(INT_MAX, INT_MAX), std::bad_alloc);
    EXPECT_EQ(arrays::Live(), before);
}

TEST(Workspace, EmptyPlanesAreFine)
{
    const long before = arrays::Live();
    {
        // Unlike -1 above, a height of 0 is accepted: the arena is still allocated and the planes
        // keep their width.
        MvRefine refine(0, 768);
        EXPECT_EQ(arrays::Live() - before, 1);
        EXPECT_EQ(refine.du.height, 0);
        EXPECT_EQ(refine.du.width, 768);
    }
    EXPECT_EQ(arrays::Live(), before);
}

TEST(Workspace, ExternalPlaneKeepsItsMemory)
{
    // Four rows in a stride of 8 make 32 floats. The vector gets them through plain operator new,
    // which the array counter does not see.
    std::vector<float> memory(32, 5.0f);
    const long before = arrays::Live();
    {
        MvGrayIm plane(6, 4, 8, memory.data());
        EXPECT_TRUE(plane.isExternal);
        EXPECT_EQ(plane.stride, 8);
    }
    EXPECT_EQ(arrays::Live(), before);
    // The last float of the last row, padding included, is still readable and unchanged after the
    // plane is gone.
    EXPECT_EQ(memory[31], 5.0f);
}

TEST(Kernels, RepeatedPreparationReplacesTheArrays)
{
    MvConv conv;
    conv.PrepairConv(2, kDeriv5Half, false);
    const long live = arrays::Live();
    const long allocations = arrays::Allocations();
    for (int i = 0; i < 1000; ++i) {
        conv.PrepairConv(2, kDeriv5Half, false);
        ASSERT_TRUE(conv.isReady);
    }
    EXPECT_EQ(arrays::Live(), live);
    // Two arrays for each of the 1000 preparations. With the live count unchanged, each
    // preparation must have released the pair before it.
    EXPECT_EQ(arrays::Allocations() - allocations, 2000);
}

TEST(Kernels, AllocationFailures)
{
    for (long n : {1L, 2L}) {
        SCOPED_TRACE(n);
        const long before = arrays::Live();
        {
            MvConv conv;
            // Starts from a ready kernel, so the failure below has to clear isReady as well as
            // release the old pair: two arrays are live before it and one after.
            conv.PrepairConv(1, kDeriv5Half, false);
            ASSERT_TRUE(conv.isReady);
            LogLines log;
            {
                // Counts from its own construction and acts until the end of the braces, so 1 and
                // 2 pick the two arrays of this one preparation.
                FailNth fail(n);
                conv.PrepairConv(2, kDeriv5Half, false);
            }
            EXPECT_FALSE(conv.isReady);
            EXPECT_EQ(NonDebug(log.Take()),
                      std::vector<std::string>{"E Allocate buffer fail, coeffs or coeffs_accu is null pointer"});
            // Both allocations are made; the one that succeeded stays with the
            // kernel until it is prepared again or destroyed.
            EXPECT_EQ(arrays::Live() - before, 1);
        }
        EXPECT_EQ(arrays::Live(), before);
    }
}

TEST(Kernels, GaussianAllocationFailures)
{
    for (long n : {1L, 2L}) {
        SCOPED_TRACE(n);
        const long before = arrays::Live();
        LogLines log;
        int halfLength = 0;
        float *values;
        {
            FailNth fail(n);
            values = MvRefine::GenerateGaussianFilter(0.5f, halfLength);
        }
        EXPECT_EQ(values, nullptr);
        EXPECT_EQ(NonDebug(log.Take()), std::vector<std::string>{"E gaussian_filter() error: not enough memory"});
        // Unlike a kernel, which keeps the array that succeeded, the generator has no owner to
        // leave it with and must release it before it returns null.
        EXPECT_EQ(arrays::Live(), before);
    }
}

// Without its shifted rows a horizontal pass still fills its destination,
// with the bits it gives when it has them: an unfilled one would hand stale
// values to the refinement.
TEST(Kernels, ShiftedRowsWithoutMemory)
{
    MvConv conv5;
    // Both kernels are prepared before any failure is set, so the array that fails belongs to the
    // pass itself.
    conv5.PrepairConv(2, kDeriv5Half, false);
    MvConv conv3;
    const float half3[] = {0.0f, -0.5f};
    conv3.PrepairConv(1, half3, false);
    struct Case {
        const MvConv *conv;
        void (MvConv::*pass)(MvGrayIm &, const MvGrayIm &) const;
        long failing;   // the pass's array that fails
        const char *line;
    };
    const Case cases[] = {
        {&conv5, &MvConv::ConvHorizFast5, 1, "E ConvHorizFast5: no memory for the shifted rows"},
        {&conv3, &MvConv::ConvHorizFast3, 1, "E ConvHorizFast3: no memory for the shifted rows"},
        {&conv3, &MvConv::ConvHorizFast3, 2, "E ConvHorizFast3: no memory for the shifted rows"},
    };
    // Width 7 in a stride of 8: the padding is written too.
    std::vector<float> values(48);
    for (size_t i = 0; i < values.size(); ++i) {
        // The values step through 0, 4, 8, 1, 5 and so on modulo 11, less 4.5. Neighbours in a row
        // differ, so a row shifted by the wrong amount changes the result.
        values[i] = static_cast<float>((i * 37) % 11) - 4.5f;
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        PaddedPlane src(7, 6, 8, 0.0f);
        // Both destinations start at -1, so an element that the pass without memory leaves
        // unfilled stands out against the normal result.
        PaddedPlane expected(7, 6, 8, -1.0f);
        src.Set(values);
        (c.conv->*c.pass)(expected.plane, src.plane);
        PaddedPlane dst(7, 6, 8, -1.0f);
        // Set again so that both passes start from the same source, whatever the first one did to
        // it.
        src.Set(values);
        LogLines log;
        {
            FailNth fail(c.failing);
            (c.conv->*c.pass)(dst.plane, src.plane);
            // Without this check a pass that allocated fewer arrays than expected would succeed
            // normally and still match.
            EXPECT_TRUE(fail.Reached());
        }
        EXPECT_EQ(NonDebug(log.Take()), std::vector<std::string>{c.line});
        EXPECT_TRUE(SameBits(expected.storage, dst.storage));
    }
}

// Each array a refinement run allocates fails in turn. Without either
// derivative kernel the run refines nothing and says so; without the Gaussian
// it refines the unsmoothed images; any other array (the horizontal passes'
// shifted rows) costs nothing but an Error line: the flow keeps its bits.
class EveryArrayOfARun : public ::testing::TestWithParam<bool> {
protected:
    // One workspace serves all runs of the suite, so a run that follows a failed one also shows
    // that the failure left nothing harmful behind.
    static void SetUpTestSuite() { refine = new MvRefine(H, W); }
    static void TearDownTestSuite() { delete refine; }

    // 0 or -1; the flow, u then v.
    int Run(long failAt, std::vector<float> &flow, std::vector<Line> &lines)
    {
        // Process writes its result over the flow it reads, so each run needs the scene loaded
        // afresh to be comparable with the others.
        mv_synthetic::LoadScene(*refine, 61, Motion::Rotate, FlowKind::Smooth);
        VariationalParam param = BuiltInVariationalParam();
        LogLines log;
        int result = 0;
        {
            // A value of 0 fails nothing and gives the normal run. The braces end the failure
            // before the log and the flow are copied.
            FailNth fail(failAt);
            result = GetParam() ? refine->Process(param) : refine->ProcessReference(param);
        }
        lines = log.Take();
        flow = Contents(refine->flowU);
        const std::vector<float> v = Contents(refine->flowV);
        flow.insert(flow.end(), v.begin(), v.end());
        return result;
    }

    static MvRefine *refine;
};
MvRefine *EveryArrayOfARun::refine = nullptr;

TEST_P(EveryArrayOfARun, FailsOnlyWithoutItsKernelsAndNeverGivesStaleValues)
{
    ASSERT_EQ(refine->RunsFused(), true) << "a 768 x 576 workspace";
    mv_synthetic::LoadScene(*refine, 61, Motion::Rotate, FlowKind::Smooth);
    // The flow as loaded, before any refinement. The same seed and motion are used in Run, so a
    // run that refines nothing must return exactly these bits.
    const std::vector<float> networkFlow = [&] {
        std::vector<float> flow = Contents(refine->flowU);
        const std::vector<float> v = Contents(refine->flowV);
        flow.insert(flow.end(), v.begin(), v.end());
        return flow;
    }();
    std::vector<float> normal;
    std::vector<Line> lines;
    const long before = arrays::Allocations();
    ASSERT_EQ(Run(0, normal, lines), 0);
    // The normal run tells how many arrays there are to fail, so the loop below follows when the
    // refinement allocates more or fewer.
    const long arraysOfARun = arrays::Allocations() - before;
    ASSERT_GE(arraysOfARun, 8) << "two arrays for each kernel, two for the Gaussian's values";

    int unrefined = 0;
    int unsmoothed = 0;
    int unchanged = 0;
    for (long failAt = 1; failAt <= arraysOfARun; ++failAt) {
        SCOPED_TRACE("failing array " + std::to_string(failAt));
        std::vector<float> flow;
        const int result = Run(failAt, flow, lines);
        const std::vector<std::string> texts = NonDebug(lines);
        if (result != 0) {
            EXPECT_EQ(result, -1);
            EXPECT_EQ(texts, (std::vector<std::string>{"E Allocate buffer fail, coeffs or coeffs_accu is null pointer",
                                                       "E derivative kernels not ready, the flow is not refined"}));
            EXPECT_TRUE(SameBits(networkFlow, flow)) << "the flow is left as it was";
            ++unrefined;
        } else if (CountMatching(lines, Level::Error, "conv is not ready") != 0) {
            EXPECT_EQ(CountMatching(lines, Level::Error, "conv is not ready"), 2u);
            // Unsmoothed images give a different flow from the normal run, so the bits cannot be
            // compared and the values are just checked to be finite.
            EXPECT_TRUE(std::all_of(flow.begin(), flow.end(), [](float value) { return std::isfinite(value); }));
            ++unsmoothed;
        } else {
            EXPECT_TRUE(SameBits(normal, flow));
            ++unchanged;
        }
    }
    // The two derivative kernels with two arrays each. These exact counts keep a failure from
    // slipping into a milder branch unnoticed.
    EXPECT_EQ(unrefined, 4) << "the two arrays of each derivative kernel";
    EXPECT_EQ(unsmoothed, 4) << "the Gaussian's two value arrays and its kernel's two";
    EXPECT_EQ(unrefined + unsmoothed + unchanged, arraysOfARun);
}

INSTANTIATE_TEST_SUITE_P(Refinement, EveryArrayOfARun, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "Fused" : "PassByPass");
                         });

TEST(Frames, RepeatedRefinementAllocatesNothingLasting)
{
    MvRefine refine(576, 768);
    Fill(refine.im0, mv_synthetic::SceneFrame(7, 768, 576, mv_synthetic::Motion::Same));
    Fill(refine.im1, mv_synthetic::SceneFrame(7, 768, 576, mv_synthetic::Motion::Translate));
    Fill(refine.flowU, 0.0f);
    Fill(refine.flowV, 0.0f);
    VariationalParam param = BuiltInVariationalParam();
    refine.Process(param);
    // Taken after a first run, because the kernels prepared there keep their arrays. Later runs
    // allocate again, so it is the live count that has to stay level and not the number of
    // allocations.
    const long live = arrays::Live();
    for (int frame = 0; frame < 3; ++frame) {
        refine.Process(param);
        EXPECT_EQ(arrays::Live(), live) << "frame " << frame;
    }
}

} // namespace
} // namespace mv_refine_test
