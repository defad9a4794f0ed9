// Allocation behaviour of the refinement: the workspace is allocated once and
// released whole, a failed allocation leaves nothing behind, and preparing
// kernels or running frames does not accumulate memory. The array allocation
// functions of this binary count every array and can fail the n-th one.
#include <gtest/gtest.h>

#include <climits>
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

const float kDeriv5Half[] = {0.0f, FloatOf(0xBF2AAAABu), FloatOf(0x3DAAAAABu)};

namespace arrays = mv_test::arrays;
using arrays::FailNth;

TEST(Workspace, OneArenaOfTwentyFourStaggeredPlanes)
{
    const long before = arrays::Live();
    {
        MvRefine refine(576, 768);
        EXPECT_EQ(arrays::Live() - before, 1) << "the whole workspace is one allocation";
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
            cacheSets.insert(address % 4096);
            if (i > 0) {
                EXPECT_GE(plane->data, planes[i - 1]->data + 442368) << "plane " << i << " overlaps its predecessor";
            }
            plane->data[0] = 1.0f;
            plane->data[442367] = 2.0f;
        }
        EXPECT_EQ(cacheSets.size(), 24u) << "every plane starts at its own offset within a page";
        EXPECT_EQ(refine.halfSmoothWeight, 0.0f);
        EXPECT_EQ(refine.dataFactor, 0.0f);
        EXPECT_FALSE(refine.derivConv5.isReady);
        EXPECT_EQ(refine.derivConv5.order, 0);
        EXPECT_EQ(refine.derivConv5.coeffs, nullptr);
        EXPECT_EQ(refine.derivConv3.coeffs_accu, nullptr);
        refine.derivConv5.PrepairConv(2, kDeriv5Half, false);
        EXPECT_EQ(arrays::Live() - before, 3);
    }
    EXPECT_EQ(arrays::Live(), before) << "the arena and the kernel's arrays are released";
}

TEST(Workspace, FailedAllocationLeavesNothing)
{
    const long before = arrays::Live();
    {
        FailNth fail(1);
        EXPECT_THROW(MvRefine(576, 768), std::bad_alloc);
    }
    EXPECT_EQ(arrays::Live(), before);
    EXPECT_THROW(MvRefine(-1, 768), std::bad_alloc);
    EXPECT_THROW(MvRefine(INT_MAX, INT_MAX), std::bad_alloc);
    EXPECT_THROW(MvGrayIm(INT_MAX, INT_MAX), std::bad_alloc);
    EXPECT_EQ(arrays::Live(), before);
}

TEST(Workspace, EmptyPlanesAreFine)
{
    const long before = arrays::Live();
    {
        MvRefine refine(0, 768);
        EXPECT_EQ(arrays::Live() - before, 1);
        EXPECT_EQ(refine.du.height, 0);
        EXPECT_EQ(refine.du.width, 768);
    }
    EXPECT_EQ(arrays::Live(), before);
}

TEST(Workspace, ExternalPlaneKeepsItsMemory)
{
    std::vector<float> memory(32, 5.0f);
    const long before = arrays::Live();
    {
        MvGrayIm plane(6, 4, 8, memory.data());
        EXPECT_TRUE(plane.isExternal);
        EXPECT_EQ(plane.stride, 8);
    }
    EXPECT_EQ(arrays::Live(), before);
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
    EXPECT_EQ(arrays::Allocations() - allocations, 2000);
}

TEST(Kernels, AllocationFailures)
{
    for (long n : {1L, 2L}) {
        SCOPED_TRACE(n);
        const long before = arrays::Live();
        {
            MvConv conv;
            conv.PrepairConv(1, kDeriv5Half, false);
            ASSERT_TRUE(conv.isReady);
            LogLines log;
            {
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
        EXPECT_EQ(arrays::Live(), before);
    }
}

TEST(Kernels, ShiftedRowsWithoutMemory)
{
    MvConv conv;
    conv.PrepairConv(2, kDeriv5Half, false);
    PaddedPlane src(8, 6, 8, 3.0f);
    PaddedPlane dst(8, 6, 8, -1.0f);
    LogLines log;
    {
        FailNth fail(1);
        conv.ConvHorizFast5(dst.plane, src.plane);
    }
    EXPECT_EQ(NonDebug(log.Take()), std::vector<std::string>{"E ConvHorizFast5: no memory for the shifted rows"});
    EXPECT_EQ(dst.storage, std::vector<float>(48, -1.0f));
    MvConv conv3;
    const float half3[] = {0.0f, -0.5f};
    conv3.PrepairConv(1, half3, false);
    {
        FailNth fail(2);
        conv3.ConvHorizFast3(dst.plane, src.plane);
    }
    EXPECT_EQ(NonDebug(log.Take()), std::vector<std::string>{"E ConvHorizFast3: no memory for the shifted rows"});
    EXPECT_EQ(dst.storage, std::vector<float>(48, -1.0f));
}

TEST(Frames, RepeatedRefinementAllocatesNothingLasting)
{
    MvRefine refine(576, 768);
    Fill(refine.im0, mv_synthetic::SceneFrame(7, 768, 576, mv_synthetic::Motion::Same));
    Fill(refine.im1, mv_synthetic::SceneFrame(7, 768, 576, mv_synthetic::Motion::Translate));
    Fill(refine.flowU, 0.0f);
    Fill(refine.flowV, 0.0f);
    VariationalParam param = BuiltInVariationalParam();
    refine.Process(param);
    const long live = arrays::Live();
    for (int frame = 0; frame < 3; ++frame) {
        refine.Process(param);
        EXPECT_EQ(arrays::Live(), live) << "frame " << frame;
    }
}

} // namespace
} // namespace mv_refine_test
