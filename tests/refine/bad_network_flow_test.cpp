// A refined FOV frame whose network flow holds a few values that are no
// displacement (NaN, infinite, or beyond MV_NETWORK_FLOW_LIMIT_PX): they are
// refined as zeros, with one Error line, instead of spreading over the frame;
// the copy and skip modes hand the network's values over as they are. Finite
// flows at the limit on extreme images refine to a finite flow, fused and
// pass by pass alike.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "fault_scene.h"
#include "refine/flow_copy.h"
#include "fov_frame.h"
#include "refine/post_process.h"
#include "refine_test_util.h"
#include "synthetic_scene.h"

namespace mv_refine_test {
namespace {

constexpr size_t kPlane = FovFrame::kPlane;
constexpr float kLimit = static_cast<float>(MV_NETWORK_FLOW_LIMIT_PX);

const char *const kRefinedLine = "VariationalRefine Time_Cost(%lld)ms";

std::string ReplacedLine(size_t count)
{
    return "network flow has " + std::to_string(count) + " values that are not finite or above 4096 px in " +
           "magnitude, replaced by 0";
}

size_t ErrorLines(const std::vector<Line> &lines)
{
    size_t errors = 0;
    for (const Line &line : lines) {
        errors += line.level == Level::Error ? 1 : 0;
    }
    return errors;
}

size_t NonFinite(const std::vector<float> &values)
{
    size_t count = 0;
    for (float x : values) {
        count += std::isfinite(x) ? 0 : 1;
    }
    return count;
}

class BadNetworkFlow : public ::testing::Test {
protected:
    static void SetUpTestSuite() { post = new PostProcess(W, H); }
    static void TearDownTestSuite() { delete post; }
    static PostProcess *post;
};
PostProcess *BadNetworkFlow::post = nullptr;

struct BadCase {
    const char *name;
    std::vector<float> values;  // taken in turn at the positions
    bool scattered;             // 2,000 random positions (the amount), else a few
};

std::vector<BadCase> BadCases()
{
    return {
        {"NaN", mv_fault::Nans(), false},
        {"infinities", mv_fault::Infinities(), false},
        {"absurd finite values", mv_fault::AbsurdValues(), false},
        {"just beyond the limit", mv_fault::BeyondLimit(), false},
        {"2000 scattered NaN", mv_fault::Nans(), true},
        {"2000 scattered infinities", mv_fault::Infinities(), true},
        {"2000 scattered absurd finite values", mv_fault::AbsurdValues(), true},
        {"2000 scattered mixed faults", mv_fault::MixedFaults(), true},
    };
}

std::vector<size_t> PositionsOf(const BadCase &c, uint32_t seed)
{
    return c.scattered ? mv_fault::ScatteredPositions(seed, 2000, W, H) : mv_fault::FewPositions(W, H);
}

// The host receives what the refinement of the flow with every faulty value
// replaced by 0 gives: a finite flow, bit for bit that of the clean frame.
TEST_F(BadNetworkFlow, FaultyValuesAreRefinedAsZeros)
{
    uint32_t seed = 80;
    for (const BadCase &c : BadCases()) {
        SCOPED_TRACE(c.name);
        FovFrame faulty(++seed, 0, Motion::Rotate, FlowKind::Smooth);
        FovFrame sanitised(seed, 0, Motion::Rotate, FlowKind::Smooth);
        const std::vector<size_t> positions = PositionsOf(c, seed);
        mv_fault::Place(faulty.network, positions, c.values);
        mv_fault::Place(sanitised.network, positions, {0.0f});
        const std::vector<float> network = faulty.network;

        LogLines log;
        post->PostProcessMain(faulty.network.data(), faulty.in, faulty.out);
        const std::vector<Line> lines = log.Take();
        EXPECT_EQ(CountMatching(lines, Level::Error, ReplacedLine(positions.size())), 1u);
        EXPECT_EQ(ErrorLines(lines), 1u);
        EXPECT_EQ(CountMatching(lines, Level::Info, kRefinedLine), 1u);
        EXPECT_TRUE(SameBits(network, faulty.network)) << "the network's buffer was written";
        EXPECT_EQ(NonFinite(faulty.host), 0u);

        post->PostProcessMain(sanitised.network.data(), sanitised.in, sanitised.out);
        EXPECT_EQ(ErrorLines(log.Take()), 0u) << "a clean frame logs no Error line";
        EXPECT_TRUE(SameBits(sanitised.host, faulty.host));
    }
}

// Values at the limit itself are displacements like any other.
TEST_F(BadNetworkFlow, ValuesAtTheLimitAreKept)
{
    FovFrame frame(90, 0, Motion::Translate, FlowKind::Smooth);
    FovFrame zeroed(90, 0, Motion::Translate, FlowKind::Smooth);
    const std::vector<size_t> positions = mv_fault::FewPositions(W, H);
    mv_fault::Place(frame.network, positions, {kLimit, -kLimit});
    mv_fault::Place(zeroed.network, positions, {0.0f});
    LogLines log;
    post->PostProcessMain(frame.network.data(), frame.in, frame.out);
    EXPECT_EQ(ErrorLines(log.Take()), 0u);
    EXPECT_EQ(NonFinite(frame.host), 0u);
    post->PostProcessMain(zeroed.network.data(), zeroed.in, zeroed.out);
    EXPECT_FALSE(SameBits(zeroed.host, frame.host)) << "values at the limit were replaced";
}

// Modes 1 and 2 do not refine, so they leave the network's values alone:
// mode 1 hands them over bit for bit, NaN payloads included.
TEST_F(BadNetworkFlow, CopyAndSkipModesKeepTheNetworkValues)
{
    for (int mode : {1, 2}) {
        SCOPED_TRACE(mode);
        FovFrame frame(91, mode);
        mv_fault::Place(frame.network, mv_fault::ScatteredPositions(91, 2000, W, H), mv_fault::MixedFaults());
        const std::vector<float> network = frame.network;
        LogLines log;
        post->PostProcessMain(frame.network.data(), frame.in, frame.out);
        EXPECT_EQ(ErrorLines(log.Take()), 0u);
        EXPECT_TRUE(SameBits(network, frame.network));
        if (mode == 1) {
            EXPECT_TRUE(SameBits(network, frame.host));
        } else {
            EXPECT_EQ(frame.host, std::vector<float>(2 * kPlane, FovFrame::kSentinel));
        }
    }
}

// Finite network flows up to the limit on extreme images: nothing is
// replaced, and the refinement, fused and pass by pass, stays finite and the
// same bit for bit. (PostProcess still canonicalises any NaN, should a pixel's
// system round to a zero determinant; no such input is known.)
TEST_F(BadNetworkFlow, BoundedFlowsOnExtremeImagesRefineToFiniteFlows)
{
    using mv_fault::Flow;
    using mv_fault::Image;
    struct Case {
        const char *name;
        Image first;
        Image second;
        Flow flow;
    };
    const Case cases[] = {
        {"flat image, flow alternating at the limit", Image::Flat, Image::Flat, Flow::AtLimitAlternating},
        {"flat image, random flow at the limit", Image::Flat, Image::Flat, Flow::AtLimitRandom},
        {"black to white, flow alternating at the limit", Image::Black, Image::White, Flow::AtLimitAlternating},
        {"checkerboard, random flow at the limit", Image::Checkerboard, Image::Checkerboard,
         Flow::AtLimitRandom},
        {"checkerboard to white, random flow within the limit", Image::Checkerboard, Image::White,
         Flow::RandomWithinLimit},
        {"stripes, flow at the limit around still pixels", Image::Stripes, Image::Stripes, Flow::HoledAtLimit},
        {"stripes to checkerboard, random flow at the limit", Image::Stripes, Image::Checkerboard,
         Flow::AtLimitRandom},
    };
    MvRefine reference(H, W);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FovFrame frame(92, 0);
        frame.first = mv_fault::ImageBytes(c.first, W, H);
        frame.second = mv_fault::ImageBytes(c.second, W, H);
        frame.in.imageBuffer[0].data = frame.first.data();
        frame.in.imageBuffer[1].data = frame.second.data();
        frame.network = mv_fault::FlowPlanes(c.flow, 92, W, H);
        LogLines log;
        post->PostProcessMain(frame.network.data(), frame.in, frame.out);
        EXPECT_EQ(ErrorLines(log.Take()), 0u);
        EXPECT_EQ(NonFinite(frame.host), 0u);

        // Three equal bytes have the luminance of their gray value through the
        // same weights; the flow goes in as it is.
        for (size_t i = 0; i < kPlane; ++i) {
            const float g0 = static_cast<float>(frame.first[3 * i]);
            const float g1 = static_cast<float>(frame.second[3 * i]);
            reference.im0.data[i] = (g0 * 0.299f + g0 * 0.587f) + g0 * 0.114f;
            reference.im1.data[i] = (g1 * 0.299f + g1 * 0.587f) + g1 * 0.114f;
        }
        std::memcpy(reference.flowU.data, frame.network.data(), kPlane * sizeof(float));
        std::memcpy(reference.flowV.data, frame.network.data() + kPlane, kPlane * sizeof(float));
        VariationalParam param = BuiltInVariationalParam();
        reference.ProcessReference(param);
        EXPECT_TRUE(SameBits(reference.flowU.data, frame.host.data(), kPlane)) << "first plane";
        EXPECT_TRUE(SameBits(reference.flowV.data, frame.host.data() + kPlane, kPlane)) << "second plane";
    }
}

} // namespace
} // namespace mv_refine_test
