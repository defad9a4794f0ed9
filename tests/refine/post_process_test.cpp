// FOV post-processing: the three flow modes, the input checks and the
// luminance of the frames.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fov_frame.h"
#include "include/motion_vector.h"
#include "refine/post_process.h"
#include "refine_test_util.h"
#include "synthetic_scene.h"

namespace mv_refine_test {
namespace {

// Elements of one plane of the 768 x 576 frame. Pixel i of a frame has its three bytes at 3 * i,
// and the network and host flows hold two planes of kPlane floats, first U, then V.
constexpr size_t kPlane = FovFrame::kPlane;
// What the host buffer holds before a call, so that an element left unwritten can be told from a
// written one.
constexpr float kSentinel = FovFrame::kSentinel;
using Frame = FovFrame;

// One PostProcess serves the whole suite, so its workspace and its pass-by-pass setting carry over
// from test to test. A test that changes the setting must put it back, and a test that reads a
// plane must have run its own frame first.
class PostProcessTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { post = new PostProcess(W, H); }
    static void TearDownTestSuite() { delete post; }
    static PostProcess *post;
};
PostProcess *PostProcessTest::post = nullptr;

// The leading "I" is the level name that NonDebug() puts before the text.
const char *const kGeometryLine = "I Post processing:flowWidth = 768,flowHeight = 576,flowChannel = 2";

// The parameters every refined frame runs with, field by field, as the
// post-processing's table gives them (the floats bit for bit). The tests of
// the refine mode compare with a refinement run on BuiltInVariationalParam(),
// so this is what pins those values.
TEST(BuiltInVariationalParam, IsThePostProcessingsTable)
{
    // A field added to the structure changes its size from 32 bytes and stops the build here until
    // the tables below cover it.
    static_assert(sizeof(VariationalParam) == 8 * 4, "eight fields of four bytes, all in the table below");
    const VariationalParam param = BuiltInVariationalParam();
    struct FloatField {
        const char *name;
        float value;
        float expected;
    };
    for (const FloatField &field : {FloatField{"smoothWeight", param.smoothWeight, 1.0f},
                                    FloatField{"dataWeight", param.dataWeight, 0.71f},
                                    FloatField{"reservedWeight", param.reservedWeight, 0.0f},
                                    FloatField{"sigma", param.sigma, 0.5f},
                                    FloatField{"sorRelaxation", param.sorRelaxation, 1.9f}}) {
        // Comparing bits also tells 0.0f from -0.0f, which == on floats would not.
        EXPECT_EQ(BitsOf(field.value), BitsOf(field.expected)) << field.name << " = " << field.value;
    }
    struct IntField {
        const char *name;
        int32_t value;
        int32_t expected;
    };
    for (const IntField &field : {IntField{"warpIterations", param.warpIterations, 1},
                                  IntField{"reservedIterations", param.reservedIterations, 1},
                                  IntField{"sorIterations", param.sorIterations, 5}}) {
        EXPECT_EQ(field.value, field.expected) << field.name;
    }
}

TEST_F(PostProcessTest, FieldsAndWorkspace)
{
    EXPECT_EQ(post->width, W);
    EXPECT_EQ(post->height, H);
    EXPECT_EQ(post->flowWidth, W);
    EXPECT_EQ(post->flowHeight, H);
    EXPECT_EQ(post->mvRefine.im0.width, W);
    EXPECT_EQ(post->mvRefine.im0.height, H);
    EXPECT_EQ(post->Create(), 0);
    // The later tests go on using this object, so Destroy() must leave it able to process frames.
    post->Destroy();
    // A differently sized object still refines on the 768 x 576 workspace.
    PostProcess other(1472, 1120);
    EXPECT_EQ(other.width, 1472);
    EXPECT_EQ(other.height, 1120);
    EXPECT_EQ(other.mvRefine.flowU.width, W);
    EXPECT_EQ(other.mvRefine.flowU.height, H);
}

TEST_F(PostProcessTest, CopyModeHandsTheNetworkFlowOver)
{
    // The second argument is the mode: 1 hands the flow over, 0 refines it, and the other values
    // tested below do neither.
    Frame frame(61, 1);
    LogLines log;
    post->PostProcessMain(frame.network.data(), frame.in, frame.out);
    // The whole list is compared, so a second line, such as a refinement's time, would fail the
    // test.
    EXPECT_EQ(NonDebug(log.Take()), std::vector<std::string>{kGeometryLine});
    EXPECT_TRUE(SameBits(frame.network, frame.host));
    EXPECT_EQ(frame.out.flowImg.flowWidth, W);
    EXPECT_EQ(frame.out.flowImg.flowHeight, H);
    EXPECT_EQ(frame.out.flowImg.flowChannel, 2);
}

TEST_F(PostProcessTest, OtherModesWriteTheGeometryOnly)
{
    for (int mode : {2, -1, 7}) {
        SCOPED_TRACE(mode);
        Frame frame(62, mode);
        LogLines log;
        post->PostProcessMain(frame.network.data(), frame.in, frame.out);
        EXPECT_EQ(NonDebug(log.Take()), std::vector<std::string>{kGeometryLine});
        EXPECT_EQ(frame.host, std::vector<float>(2 * kPlane, kSentinel));
        EXPECT_EQ(frame.out.flowImg.flowWidth, W);
        EXPECT_EQ(frame.out.flowImg.flowHeight, H);
        EXPECT_EQ(frame.out.flowImg.flowChannel, 2);
    }
}

TEST_F(PostProcessTest, RejectedInputsLeaveTheRecordAlone)
{
    const std::string error =
        "E Error:input flow is null or paramOut.flowImg.flowPtr is nullptr or frameSize and flowSize not equal";
    struct Case {
        const char *name;
        bool nullFlow;
        bool nullHostBuffer;
        int width;
        int height;
    };
    // The swapped case has the right number of pixels, 576 x 768 = 442368, so only a check of each
    // side by itself can reject it.
    const Case cases[] = {
        {"no network flow", true, false, W, H},
        {"no host buffer", false, true, W, H},
        {"QBHD width", false, false, 1472, H},
        {"other height", false, false, W, 575},
        {"swapped", false, false, H, W},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Mode 0, so an input that slipped through the checks would be refined and overwrite the
        // sentinels.
        Frame frame(63, 0);
        frame.in.frameWidth = c.width;
        frame.in.frameHeight = c.height;
        if (c.nullHostBuffer) {
            frame.out.flowImg.flowPtr = nullptr;
        }
        LogLines log;
        post->PostProcessMain(c.nullFlow ? nullptr : frame.network.data(), frame.in, frame.out);
        EXPECT_EQ(NonDebug(log.Take()), std::vector<std::string>{error});
        EXPECT_EQ(frame.out.flowImg.flowWidth, -1);
        EXPECT_EQ(frame.out.flowImg.flowHeight, -2);
        EXPECT_EQ(frame.out.flowImg.flowChannel, -3);
        EXPECT_EQ(frame.host, std::vector<float>(2 * kPlane, kSentinel));
    }
}

// Refinement mode equals MvRefine::Process on the same luminance and flow.
TEST_F(PostProcessTest, RefineModeIsTheRefinementOfTheLuminance)
{
    Frame frame(64, 0, Motion::Rotate, FlowKind::Smooth);
    LogLines log;
    post->PostProcessMain(frame.network.data(), frame.in, frame.out);
    std::vector<std::string> texts = NonDebug(log.Take());
    // front() and back() below need a non-empty list, so too few lines end the test here.
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts.front(), kGeometryLine);
    EXPECT_TRUE(Matches("I VariationalRefine Time_Cost(%lld)ms", texts.back())) << texts.back();
    EXPECT_EQ(texts.size(), 11u);

    MvRefine reference(H, W);
    // The sums are grouped as (R + G) + B: float addition is not associative, and another order
    // could change the last bit of a luminance and with it the refined flow.
    for (size_t i = 0; i < kPlane; ++i) {
        const uint8_t *p0 = &frame.first[3 * i];
        const uint8_t *p1 = &frame.second[3 * i];
        reference.im0.data[i] = (static_cast<float>(p0[0]) * 0.299f + static_cast<float>(p0[1]) * 0.587f) +
                                static_cast<float>(p0[2]) * 0.114f;
        reference.im1.data[i] = (static_cast<float>(p1[0]) * 0.299f + static_cast<float>(p1[1]) * 0.587f) +
                                static_cast<float>(p1[2]) * 0.114f;
    }
    std::memcpy(reference.flowU.data, frame.network.data(), kPlane * sizeof(float));
    std::memcpy(reference.flowV.data, frame.network.data() + kPlane, kPlane * sizeof(float));
    VariationalParam param = BuiltInVariationalParam();
    reference.Process(param);
    EXPECT_TRUE(SameBits(reference.flowU.data, frame.host.data(), kPlane)) << "first plane";
    EXPECT_TRUE(SameBits(reference.flowV.data, frame.host.data() + kPlane, kPlane)) << "second plane";
    // Without this, a Process() that did nothing would pass the two comparisons above.
    EXPECT_FALSE(SameBits(frame.network, frame.host)) << "the flow was refined";
}

// With the passes set to run one by one, a refined frame has the bits and
// the lines (timings aside) of the fused one, and the passes' own planes show
// that they ran: the warped image and the temporal difference.
TEST_F(PostProcessTest, PassByPassGivesTheFusedFrame)
{
    // Drops the digits, so that lines differing only in their timings compare equal:
    // "Time_Cost(12)ms" and "Time_Cost(3)ms" both become "Time_Cost()ms".
    const auto withoutNumbers = [](std::vector<std::string> texts) {
        for (std::string &text : texts) {
            std::string kept;
            for (char c : text) {
                if (c < '0' || c > '9') {
                    kept += c;
                }
            }
            text = kept;
        }
        return texts;
    };
    Frame fused(67, 0, Motion::Rotate, FlowKind::Smooth);
    // One capture serves both runs: Take() empties it, so the second call returns the second run's
    // lines alone.
    LogLines log;
    // If the fused kernels were not taken here, both runs would go pass by pass and their
    // agreement would prove nothing.
    ASSERT_TRUE(post->mvRefine.TakesFusedKernels());
    ASSERT_EQ(post->PostProcessMain(fused.network.data(), fused.in, fused.out), 0);
    const std::vector<std::string> fusedLines = withoutNumbers(NonDebug(log.Take()));

    Frame passes(67, 0, Motion::Rotate, FlowKind::Smooth);
    const float nan = FloatOf(0x7FC00000u);
    Fill(post->mvRefine.im1Warped, nan);
    Fill(post->mvRefine.iz, nan);
    post->mvRefine.SetPassByPass(true);
    EXPECT_FALSE(post->mvRefine.TakesFusedKernels());
    const int result = post->PostProcessMain(passes.network.data(), passes.in, passes.out);
    // Put back before the ASSERT below, which leaves the test at once on failure and would
    // otherwise keep the shared object in pass-by-pass mode for later tests.
    post->mvRefine.SetPassByPass(false);
    ASSERT_EQ(result, 0);
    EXPECT_EQ(withoutNumbers(NonDebug(log.Take())), fusedLines);
    EXPECT_TRUE(SameBits(fused.host, passes.host));
    const MvRefine &refine = post->mvRefine;
    size_t differing = 0;
    for (size_t i = 0; i < kPlane; ++i) {
        const float difference = refine.im1Warped.data[i] - refine.im0.data[i];
        differing += BitsOf(refine.iz.data[i]) != BitsOf(difference) ? 1 : 0;
    }
    EXPECT_EQ(differing, 0u) << "the passes' temporal difference";
}

// With equal images and no flow the temporal difference is zero, so the solver has nothing to
// correct.
TEST_F(PostProcessTest, IdenticalFramesAndZeroFlowGiveZero)
{
    Frame frame(65, 0, Motion::Same, FlowKind::Zero);
    post->PostProcessMain(frame.network.data(), frame.in, frame.out);
    // ASSERT stops at the first wrong value instead of reporting up to 2 x 442368 = 884736 of
    // them. The comparison takes -0.0f for zero too.
    for (size_t i = 0; i < 2 * kPlane; ++i) {
        ASSERT_EQ(frame.host[i], 0.0f) << i;
    }
}

TEST_F(PostProcessTest, LuminanceOfPrimaryPixels)
{
    struct Case {
        uint8_t r, g, b;
        float expected;
    };
    const Case cases[] = {
        {255, 255, 255, (255.0f * 0.299f + 255.0f * 0.587f) + 255.0f * 0.114f},
        {255, 0, 0, 255.0f * 0.299f},
        {0, 255, 0, 255.0f * 0.587f},
        {0, 0, 0, 0.0f},
    };
    for (const Case &c : cases) {
        // Names the case by its colour packed into one number: 255, 0, 0 gives 255 x 65536 =
        // 16711680.
        SCOPED_TRACE(static_cast<int>(c.r) * 65536 + c.g * 256 + c.b);
        Frame frame(66, 0, Motion::Same, FlowKind::Zero);
        // Only the first frame is painted, since only im0 is read below.
        for (size_t i = 0; i < kPlane; ++i) {
            frame.first[3 * i] = c.r;
            frame.first[3 * i + 1] = c.g;
            frame.first[3 * i + 2] = c.b;
        }
        // The pixel read back afterwards is index 221184 + 384, which is row 288 and column 384,
        // far from the borders.
        post->PostProcessMain(frame.network.data(), frame.in, frame.out);
        // A flat frame is left as it was by the presmoothing, up to rounding.
        EXPECT_NEAR(post->mvRefine.im0.data[kPlane / 2 + W / 2], c.expected, 1e-4);
    }
    // The three weights add up to 1, so white keeps the value 255.
    EXPECT_NEAR((255.0f * 0.299f + 255.0f * 0.587f) + 255.0f * 0.114f, 255.0f, 1e-4);
}

} // namespace
} // namespace mv_refine_test
