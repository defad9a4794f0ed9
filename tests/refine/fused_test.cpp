// The fused refinement against the pass-by-pass one, on every kernel target
// the build and the processor have: the refined flow, the presmoothed images
// and the edge weight bit for bit, and the same log lines in the same order
// (timings aside), for inputs and parameters that take every path of the
// fused kernels and of the fallbacks to the passes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "refine/fast/fast_kernels.h"
#include "refine/flow_copy.h"
#include "refine/mv_refine.h"
#include "refine_test_util.h"
#include "synthetic_scene.h"

namespace mv_refine_test {
namespace {

constexpr size_t kPixels = static_cast<size_t>(W) * H;

std::vector<fast::KernelTarget> AvailableTargets()
{
    std::vector<fast::KernelTarget> targets;
    for (fast::KernelTarget target :
         {fast::KernelTarget::kPaired, fast::KernelTarget::kAvx2, fast::KernelTarget::kAvx512}) {
        if (fast::KernelTargetAvailable(target)) {
            targets.push_back(target);
        }
    }
    return targets;
}

std::string TargetName(fast::KernelTarget target) { return fast::KernelsFor(target).name; }

struct Case {
    const char *name;
    uint32_t seed;
    Motion motion;
    FlowKind flow;
    void (*tweak)(VariationalParam &);
};

const Case kCases[] = {
    {"defaults, rotated scene, smooth flow", 301, Motion::Rotate, FlowKind::Smooth, [](VariationalParam &) {}},
    {"defaults, flow leaving the image", 302, Motion::Translate, FlowKind::Leaving, [](VariationalParam &) {}},
    {"defaults, random flow", 303, Motion::Same, FlowKind::Random, [](VariationalParam &) {}},
    {"three-tap Gaussian", 304, Motion::Rotate, FlowKind::Smooth, [](VariationalParam &p) { p.sigma = 0.3f; }},
    {"nine-tap Gaussian", 305, Motion::Translate, FlowKind::Random, [](VariationalParam &p) { p.sigma = 1.0f; }},
    {"no Gaussian", 306, Motion::Translate, FlowKind::Smooth, [](VariationalParam &p) { p.sigma = 0.0f; }},
    {"two outer iterations", 307, Motion::Rotate, FlowKind::Leaving, [](VariationalParam &p) { p.warpIterations = 2; }},
    {"no outer iteration", 308, Motion::Rotate, FlowKind::Smooth, [](VariationalParam &p) { p.warpIterations = 0; }},
    {"no sweep", 309, Motion::Translate, FlowKind::Random, [](VariationalParam &p) { p.sorIterations = 0; }},
    {"negative sweeps", 310, Motion::Translate, FlowKind::Smooth, [](VariationalParam &p) { p.sorIterations = -3; }},
    {"one sweep", 311, Motion::Rotate, FlowKind::Smooth, [](VariationalParam &p) { p.sorIterations = 1; }},
    {"two sweeps", 312, Motion::Translate, FlowKind::Leaving, [](VariationalParam &p) { p.sorIterations = 2; }},
    {"three sweeps", 313, Motion::Rotate, FlowKind::Random, [](VariationalParam &p) { p.sorIterations = 3; }},
    {"four sweeps", 322, Motion::Translate, FlowKind::Smooth, [](VariationalParam &p) { p.sorIterations = 4; }},
    {"eight sweeps", 314, Motion::Rotate, FlowKind::Smooth, [](VariationalParam &p) { p.sorIterations = 8; }},
    {"nine sweeps, pass by pass", 315, Motion::Translate, FlowKind::Smooth,
     [](VariationalParam &p) { p.sorIterations = 9; }},
    {"other weights", 316, Motion::Rotate, FlowKind::Leaving,
     [](VariationalParam &p) {
         p.smoothWeight = 2.5f;
         p.dataWeight = 0.3f;
     }},
    {"negative smoothness weight", 317, Motion::Translate, FlowKind::Smooth,
     [](VariationalParam &p) { p.smoothWeight = -1.0f; }},
    {"negative data weight", 320, Motion::Rotate, FlowKind::Leaving, [](VariationalParam &p) { p.dataWeight = -0.5f; }},
    {"sub-pixel shift", 321, Motion::Rotate, FlowKind::SubpixelShift, [](VariationalParam &) {}},
    {"sheared rows", 323, Motion::Translate, FlowKind::Sheared, [](VariationalParam &) {}},
};

// The same timing line whatever the milliseconds: every run of digits
// becomes one '#'.
std::vector<std::string> Masked(const std::vector<Line> &lines)
{
    std::vector<std::string> out;
    for (const Line &line : lines) {
        std::string text = std::string(OHOS::HiviewDFX::host::LevelName(line.level)) + " ";
        for (char c : line.text) {
            const bool digit = c >= '0' && c <= '9';
            if (!digit) {
                text += c;
            } else if (text.back() != '#') {
                text += '#';
            }
        }
        out.push_back(text);
    }
    return out;
}

class Fused : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        fused = new MvRefine(H, W);
        reference = new MvRefine(H, W);
    }
    static void TearDownTestSuite()
    {
        delete fused;
        delete reference;
    }

    // Both workspaces with the same inputs; the scratch planes start out
    // different, so that a fused result cannot lean on what the reference
    // left behind.
    static void Load(uint32_t seed, Motion motion, FlowKind flow)
    {
        mv_synthetic::LoadScene(*fused, seed, motion, flow);
        mv_synthetic::LoadScene(*reference, seed, motion, flow);
        for (MvGrayIm *plane : {&fused->du, &fused->ix, &fused->iyz, &fused->a11, &fused->smoothVert}) {
            Fill(*plane, std::numeric_limits<float>::quiet_NaN());
        }
    }

    static MvRefine *fused;
    static MvRefine *reference;
};
MvRefine *Fused::fused = nullptr;
MvRefine *Fused::reference = nullptr;

TEST_F(Fused, TakesTheFusedKernelsForTheFovWorkspace)
{
    EXPECT_TRUE(fused->RunsFused());
    EXPECT_EQ(fused->KernelTargetInUse(), fast::BestKernelTarget());
    MvRefine small(8, 16);
    EXPECT_FALSE(small.RunsFused());
    std::printf("fused kernel targets here:");
    for (fast::KernelTarget target : AvailableTargets()) {
        std::printf(" %s", TargetName(target).c_str());
    }
    std::printf("\n");
}

// Names the case in test output instead of its bytes.
void PrintTo(const Case &c, std::ostream *out) { *out << c.name; }

// One case of the table per test, so that the cases run side by side.
class FusedCase : public Fused, public ::testing::WithParamInterface<Case> {};

TEST_P(FusedCase, SameBitsAndLinesAsPassByPass)
{
    const Case &c = GetParam();
    for (fast::KernelTarget target : AvailableTargets()) {
        ASSERT_TRUE(fused->SetKernelTarget(target));
        SCOPED_TRACE(TargetName(target) + ": " + c.name);
        Load(c.seed, c.motion, c.flow);
        VariationalParam param = BuiltInVariationalParam();
        c.tweak(param);
        LogLines log;
        reference->ProcessReference(param);
        const std::vector<Line> referenceLines = log.Take();
        // With the flow copied out as PostProcess hands it over: by the last
        // flow update, or after the passes where an iteration runs by them.
        std::vector<float> outU(kPixels, -1.0f);
        std::vector<float> outV(kPixels, -1.0f);
        fused->ProcessAndCopyOut(param, outU.data(), outV.data());
        const std::vector<Line> fusedLines = log.Take();
        EXPECT_TRUE(SamePlaneBits(reference->flowU, fused->flowU));
        EXPECT_TRUE(SamePlaneBits(reference->flowV, fused->flowV));
        EXPECT_TRUE(SamePlaneBits(reference->im0, fused->im0));
        EXPECT_TRUE(SamePlaneBits(reference->im1, fused->im1));
        EXPECT_TRUE(SamePlaneBits(reference->dpsisWeight, fused->dpsisWeight));
        EXPECT_TRUE(SameBits(reference->flowU.data, outU.data(), kPixels));
        EXPECT_TRUE(SameBits(reference->flowV.data, outV.data(), kPixels));
        EXPECT_EQ(Masked(referenceLines), Masked(fusedLines));
    }
    fused->SetKernelTarget(fast::BestKernelTarget());
}

// The test name of a case: its name with every character that is not a
// letter or a digit dropped.
std::string CaseName(const ::testing::TestParamInfo<Case> &info)
{
    std::string name;
    for (const char *p = info.param.name; *p != '\0'; ++p) {
        if ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9')) {
            name += *p;
        }
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Table, FusedCase, ::testing::ValuesIn(kCases), CaseName);

TEST_F(Fused, NegativeZeroFlowBecomesPositiveZero)
{
    // Identical images: the increment is +0 everywhere, and -0 + +0 is +0.
    for (fast::KernelTarget target : AvailableTargets()) {
        ASSERT_TRUE(fused->SetKernelTarget(target));
        SCOPED_TRACE(TargetName(target));
        Load(318, Motion::Same, FlowKind::Zero);
        Fill(fused->flowU, -0.0f);
        Fill(fused->flowV, -0.0f);
        VariationalParam param = BuiltInVariationalParam();
        fused->Process(param);
        const std::vector<float> zeros(kPixels, 0.0f);
        EXPECT_TRUE(SameBits(zeros, Contents(fused->flowU)));
        EXPECT_TRUE(SameBits(zeros, Contents(fused->flowV)));
    }
    fused->SetKernelTarget(fast::BestKernelTarget());
}

// Values that are not finite take the same operations on both sides; only
// which NaN an operation returns may differ (the compiler may swap the
// operands of a commutative vector operation), so NaNs match NaNs.
::testing::AssertionResult SameValues(const MvGrayIm &expected, const MvGrayIm &actual)
{
    for (size_t i = 0; i < kPixels; ++i) {
        const float e = expected.data[i];
        const float a = actual.data[i];
        if (std::isnan(e) && std::isnan(a)) {
            continue;
        }
        if (BitsOf(e) != BitsOf(a)) {
            return ::testing::AssertionFailure() << "index " << i << ": expected " << e << ", actual " << a;
        }
    }
    return ::testing::AssertionSuccess();
}

// Wild values in the flow, in the images or in both. Finite images below
// 2^101 let the derivatives' filters leave out their zero middle products
// on the rows whose flow is bounded too; the others must take every product.
// A finite flow beyond the warp's position bound keeps the refinement finite
// but leaves the link weights of its bands not known to be finite, so that
// their first sweeps take every neighbour's term.
enum class Wild { FlowAndImages, FlowOnly, LargeImageValues, HugeImageValues, BeyondPositionBound };

void MakeWild(MvRefine &r, Wild wild)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    if (wild == Wild::FlowAndImages || wild == Wild::FlowOnly) {
        // A few wild values in the flow, in the first and last rows and
        // columns and inside.
        const size_t positions[] = {0, 5, W - 1, 3 * W + 400, 200 * W + 1, 300 * W + W - 2, kPixels - 1};
        for (size_t k = 0; k < sizeof positions / sizeof positions[0]; ++k) {
            r.flowU.data[positions[k]] = (k % 3 == 0) ? nan : (k % 3 == 1 ? inf : -1e30f);
            r.flowV.data[positions[k] + (k < 3 ? W : 0) - (k == 6 ? W : 0)] = (k % 2 == 0) ? -inf : 3e37f;
        }
        // A run of NaN in v along a row, under a smooth u: vectors whose
        // columns are consecutive cells but whose row is not a number.
        for (size_t x = 64; x < 80; ++x) {
            r.flowV.data[250 * W + x] = nan;
        }
    }
    if (wild == Wild::FlowAndImages) {
        r.im1.data[100 * W + 100] = nan;
        r.im1.data[400 * W + 700] = -inf;
        r.im0.data[500 * W + 300] = nan;  // met by the edge weight and by the warp
    }
    // Finite values, just inside the bound in both images or beyond it in im1.
    for (size_t x = 300; x < 340 && wild == Wild::LargeImageValues; ++x) {
        r.im1.data[150 * W + x] = 2e30f;
        r.im0.data[450 * W + x] = -2e30f;
    }
    for (size_t x = 300; x < 340 && wild == Wild::HugeImageValues; ++x) {
        r.im1.data[150 * W + x] = 1e38f;
    }
    for (size_t x = 200; x < 204 && wild == Wild::BeyondPositionBound; ++x) {
        r.flowU.data[100 * W + x] = 3e9f;
        r.flowV.data[420 * W + x + 300] = -3e9f;
    }
}

TEST_F(Fused, WildInputs)
{
    const struct {
        const char *name;
        Wild wild;
    } scenes[] = {{"flow and images", Wild::FlowAndImages},
                  {"flow only", Wild::FlowOnly},
                  {"large image values", Wild::LargeImageValues},
                  {"huge image values", Wild::HugeImageValues},
                  {"flow beyond the position bound", Wild::BeyondPositionBound}};
    for (fast::KernelTarget target : AvailableTargets()) {
        ASSERT_TRUE(fused->SetKernelTarget(target));
        for (const auto &scene : scenes) {
            SCOPED_TRACE(TargetName(target) + ": " + scene.name);
            Load(319, Motion::Translate, FlowKind::Smooth);
            MakeWild(*fused, scene.wild);
            MakeWild(*reference, scene.wild);
            VariationalParam param = BuiltInVariationalParam();
            reference->ProcessReference(param);
            // The copy-out that the last flow update writes, against the
            // copy of the reference's flow: every NaN with one bit pattern.
            std::vector<float> outU(kPixels, -1.0f);
            std::vector<float> outV(kPixels, -1.0f);
            fused->ProcessAndCopyOut(param, outU.data(), outV.data());
            EXPECT_TRUE(SameValues(reference->flowU, fused->flowU));
            EXPECT_TRUE(SameValues(reference->flowV, fused->flowV));
            EXPECT_TRUE(SameValues(reference->im1, fused->im1));
            EXPECT_TRUE(SameValues(reference->dpsisWeight, fused->dpsisWeight));
            std::vector<float> expectedU(kPixels);
            std::vector<float> expectedV(kPixels);
            CopyCanonicalNanScalar(expectedU.data(), reference->flowU.data, kPixels);
            CopyCanonicalNanScalar(expectedV.data(), reference->flowV.data, kPixels);
            EXPECT_TRUE(SameBits(expectedU, outU));
            EXPECT_TRUE(SameBits(expectedV, outV));
            if (scene.wild == Wild::FlowAndImages) {
                size_t nans = 0;
                for (size_t i = 0; i < kPixels; ++i) {
                    nans += std::isnan(reference->flowU.data[i]) ? 1 : 0;
                }
                EXPECT_GT(nans, 0u) << "a scene whose refined flow holds NaNs";
            }
            if (scene.wild == Wild::BeyondPositionBound) {
                size_t finite = 0;
                for (size_t i = 0; i < kPixels; ++i) {
                    finite += std::isfinite(reference->flowU.data[i]) && std::isfinite(reference->flowV.data[i]) ? 1 : 0;
                }
                EXPECT_EQ(finite, kPixels) << "a scene whose refined flow stays finite";
            }
        }
    }
    fused->SetKernelTarget(fast::BestKernelTarget());
}

TEST(FusedLuminance, EveryColourAsOneByOne)
{
    // Every triple of bytes, one frame of them at a time.
    std::vector<uint8_t> rgb(3 * kPixels);
    std::vector<float> plane(kPixels);
    for (fast::KernelTarget target : AvailableTargets()) {
        SCOPED_TRACE(TargetName(target));
        uint32_t colour = 0;
        while (colour < (1u << 24)) {
            const uint32_t first = colour;
            for (size_t i = 0; i < kPixels; ++i, ++colour) {
                const uint32_t c = colour & 0xFFFFFF;
                rgb[3 * i] = static_cast<uint8_t>(c >> 16);
                rgb[3 * i + 1] = static_cast<uint8_t>(c >> 8);
                rgb[3 * i + 2] = static_cast<uint8_t>(c);
            }
            fast::KernelsFor(target).luminance(rgb.data(), plane.data());
            for (size_t i = 0; i < kPixels; ++i) {
                const float red = static_cast<float>(rgb[3 * i]);
                const float green = static_cast<float>(rgb[3 * i + 1]);
                const float blue = static_cast<float>(rgb[3 * i + 2]);
                const float expected = (red * 0.299f + green * 0.587f) + blue * 0.114f;
                ASSERT_EQ(BitsOf(plane[i]), BitsOf(expected)) << "colour " << ((first + i) & 0xFFFFFF);
            }
        }
    }
}

} // namespace
} // namespace mv_refine_test
