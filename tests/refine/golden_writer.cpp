// Refines generated 768 x 576 frame pairs and writes what MvRefine::Process
// leaves behind, into the directory given as the only argument:
//   - <case>.raw for the first four cases: the u plane, then the v plane,
//     native floats;
//   - digests.txt: one line per case, its name and the FNV-1a hash of its
//     refined u and v planes and of the presmoothed im0 and im1;
//   - post_process_digests.txt: one line per refined FOV frame whose network
//     flow holds faulty values (NaN, infinite, beyond the flow limit), or
//     finite values at the limit on extreme images, with the FNV-1a hash of
//     the flow PostProcess::PostProcessMain hands the host; and for the first
//     of them post_process_<case>.raw, the host's buffer.
// The host and the AArch64 builds must write identical files, and digests.txt
// must equal tests/golden/refine/digests.txt, which pins the outputs of every
// case to those of the pass-by-pass refinement they were first made with.
//
// The frames and flows are generated with integer arithmetic and basic
// single-precision operations only, which both architectures compute alike;
// no case makes a NaN, whose bits the two architectures choose differently.
// The faulty values of the network flows never reach the refinement, and the
// writer fails if a refined frame's flow is not finite.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fault_scene.h"
#include "fov_frame.h"
#include "refine/mv_refine.h"
#include "refine/post_process.h"
#include "scene_refine.h"

namespace {

using namespace MotionVector;
using mv_synthetic::FlowKind;
using mv_synthetic::Motion;

constexpr int kWidth = 768;
constexpr int kHeight = 576;

enum class Tweak {
    None,
    Sigma03,        // a three-tap Gaussian
    Sigma1,         // a nine-tap Gaussian (the generic passes)
    Sigma0,         // no Gaussian: the images stay unsmoothed
    TwoWarps,
    ZeroWarps,
    ZeroSweeps,
    OneSweep,
    TwoSweeps,
    EightSweeps,
    TwelveSweeps,
    Weights,        // other smoothness and data weights
    NegativeZeroFlow,
};

struct Case {
    const char *name;
    uint32_t seed;
    Motion motion;
    FlowKind flow;
    Tweak tweak;
    bool raw;
};

const Case kCases[] = {
    {"translate_zero_flow", 101, Motion::Translate, FlowKind::Zero, Tweak::None, true},
    {"rotate_smooth_flow", 102, Motion::Rotate, FlowKind::Smooth, Tweak::None, true},
    {"translate_leaving_flow", 103, Motion::Translate, FlowKind::Leaving, Tweak::None, true},
    {"same_random_flow", 104, Motion::Same, FlowKind::Random, Tweak::None, true},
    {"rotate_smooth_sigma_0.3", 105, Motion::Rotate, FlowKind::Smooth, Tweak::Sigma03, false},
    {"translate_smooth_sigma_1", 106, Motion::Translate, FlowKind::Smooth, Tweak::Sigma1, false},
    {"translate_random_sigma_0", 107, Motion::Translate, FlowKind::Random, Tweak::Sigma0, false},
    {"rotate_smooth_two_warps", 108, Motion::Rotate, FlowKind::Smooth, Tweak::TwoWarps, false},
    {"rotate_smooth_zero_warps", 109, Motion::Rotate, FlowKind::Smooth, Tweak::ZeroWarps, false},
    {"translate_random_zero_sweeps", 110, Motion::Translate, FlowKind::Random, Tweak::ZeroSweeps, false},
    {"rotate_smooth_one_sweep", 111, Motion::Rotate, FlowKind::Smooth, Tweak::OneSweep, false},
    {"translate_leaving_two_sweeps", 112, Motion::Translate, FlowKind::Leaving, Tweak::TwoSweeps, false},
    {"rotate_random_eight_sweeps", 113, Motion::Rotate, FlowKind::Random, Tweak::EightSweeps, false},
    {"translate_smooth_twelve_sweeps", 114, Motion::Translate, FlowKind::Smooth, Tweak::TwelveSweeps, false},
    {"rotate_leaving_weights", 115, Motion::Rotate, FlowKind::Leaving, Tweak::Weights, false},
    {"same_negative_zero_flow", 116, Motion::Same, FlowKind::Zero, Tweak::NegativeZeroFlow, false},
};

VariationalParam ParamOf(Tweak tweak)
{
    VariationalParam param = BuiltInVariationalParam();
    switch (tweak) {
    case Tweak::None: break;
    case Tweak::Sigma03: param.sigma = 0.3f; break;
    case Tweak::Sigma1: param.sigma = 1.0f; break;
    case Tweak::Sigma0: param.sigma = 0.0f; break;
    case Tweak::TwoWarps: param.warpIterations = 2; break;
    case Tweak::ZeroWarps: param.warpIterations = 0; break;
    case Tweak::ZeroSweeps: param.sorIterations = 0; break;
    case Tweak::OneSweep: param.sorIterations = 1; break;
    case Tweak::TwoSweeps: param.sorIterations = 2; break;
    case Tweak::EightSweeps: param.sorIterations = 8; break;
    case Tweak::TwelveSweeps: param.sorIterations = 12; break;
    case Tweak::Weights:
        param.smoothWeight = 2.5f;
        param.dataWeight = 0.3f;
        break;
    case Tweak::NegativeZeroFlow: break;
    }
    return param;
}

// A refined FOV frame through PostProcess: a generated scene with faulty
// values placed into its network flow, or extreme images with a finite flow.
struct FrameCase {
    const char *name;
    uint32_t seed;
    std::vector<float> (*faults)();  // null: extreme images and flow instead
    bool scattered;                  // 2,000 random positions, else a few
    mv_fault::Image first;
    mv_fault::Image second;
    mv_fault::Flow flow;
};

using mv_fault::Flow;
using mv_fault::Image;

const FrameCase kFrameCases[] = {
    {"scattered_mixed_faults", 201, mv_fault::MixedFaults, true, Image::Flat, Image::Flat, Flow::AtLimitRandom},
    {"few_nans", 202, mv_fault::Nans, false, Image::Flat, Image::Flat, Flow::AtLimitRandom},
    {"scattered_infinities", 203, mv_fault::Infinities, true, Image::Flat, Image::Flat, Flow::AtLimitRandom},
    {"few_absurd_values", 204, mv_fault::AbsurdValues, false, Image::Flat, Image::Flat, Flow::AtLimitRandom},
    {"flat_flow_alternating_at_limit", 205, nullptr, false, Image::Flat, Image::Flat, Flow::AtLimitAlternating},
    {"checkerboard_flow_at_limit", 206, nullptr, false, Image::Checkerboard, Image::Checkerboard,
     Flow::AtLimitRandom},
    {"stripes_flow_at_limit_around_still_pixels", 207, nullptr, false, Image::Stripes, Image::Stripes,
     Flow::HoledAtLimit},
    {"black_to_white_flow_within_limit", 208, nullptr, false, Image::Black, Image::White,
     Flow::RandomWithinLimit},
};

uint64_t Fnv1a(uint64_t hash, const float *values, size_t count)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(values);
    for (size_t i = 0; i < count * sizeof(float); ++i) {
        hash = (hash ^ bytes[i]) * 1099511628211ull;
    }
    return hash;
}

bool WriteRaw(const std::string &path, const float *u, const float *v, size_t count)
{
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        std::fprintf(stderr, "cannot create %s\n", path.c_str());
        return false;
    }
    bool ok = std::fwrite(u, sizeof(float), count, file) == count &&
              std::fwrite(v, sizeof(float), count, file) == count;
    ok = std::fclose(file) == 0 && ok;
    if (!ok) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
    }
    return ok;
}

bool AllFinite(const float *values, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        if (!std::isfinite(values[i])) {
            return false;
        }
    }
    return true;
}

bool WriteText(const std::string &path, const std::string &text)
{
    std::FILE *file = std::fopen(path.c_str(), "w");
    if (file == nullptr || std::fputs(text.c_str(), file) < 0 || std::fclose(file) != 0) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

// The refined FOV frames of kFrameCases into post_process_digests.txt.
bool WriteFrameCases(const std::string &directory)
{
    using mv_refine_test::FovFrame;
    MotionVector::PostProcess post(kWidth, kHeight);
    std::string digests;
    bool first = true;
    for (const FrameCase &c : kFrameCases) {
        FovFrame frame(c.seed, 0, Motion::Rotate, FlowKind::Smooth);
        if (c.faults != nullptr) {
            const std::vector<size_t> positions = c.scattered
                                                      ? mv_fault::ScatteredPositions(c.seed, 2000, kWidth, kHeight)
                                                      : mv_fault::FewPositions(kWidth, kHeight);
            mv_fault::Place(frame.network, positions, c.faults());
        } else {
            frame.first = mv_fault::ImageBytes(c.first, kWidth, kHeight);
            frame.second = mv_fault::ImageBytes(c.second, kWidth, kHeight);
            frame.in.imageBuffer[0].data = frame.first.data();
            frame.in.imageBuffer[1].data = frame.second.data();
            frame.network = mv_fault::FlowPlanes(c.flow, c.seed, kWidth, kHeight);
        }
        post.PostProcessMain(frame.network.data(), frame.in, frame.out);
        const float *u = frame.host.data();
        const float *v = u + FovFrame::kPlane;
        if (!AllFinite(u, 2 * FovFrame::kPlane)) {
            std::fprintf(stderr, "%s: the refined flow is not finite\n", c.name);
            return false;
        }
        if (first && !WriteRaw(directory + "/post_process_" + c.name + ".raw", u, v, FovFrame::kPlane)) {
            return false;
        }
        first = false;
        const uint64_t hash = Fnv1a(1469598103934665603ull, u, 2 * FovFrame::kPlane);
        char line[128];
        std::snprintf(line, sizeof line, "%s %016llx\n", c.name, static_cast<unsigned long long>(hash));
        digests += line;
    }
    return WriteText(directory + "/post_process_digests.txt", digests);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIRECTORY\n", argv[0]);
        return 2;
    }
    const std::string directory = argv[1];
    const size_t pixels = static_cast<size_t>(kWidth) * kHeight;
    MvRefine refine(kHeight, kWidth);
    std::string digests;
    for (const Case &c : kCases) {
        mv_synthetic::LoadScene(refine, c.seed, c.motion, c.flow);
        if (c.tweak == Tweak::NegativeZeroFlow) {
            for (size_t i = 0; i < pixels; ++i) {
                refine.flowU.data[i] = -0.0f;
                refine.flowV.data[i] = -0.0f;
            }
        }
        VariationalParam param = ParamOf(c.tweak);
        refine.Process(param);
        if (c.raw && !WriteRaw(directory + "/" + c.name + ".raw", refine.flowU.data, refine.flowV.data, pixels)) {
            return 1;
        }
        uint64_t hash = 1469598103934665603ull;
        for (const MvGrayIm *plane : {&refine.flowU, &refine.flowV, &refine.im0, &refine.im1}) {
            hash = Fnv1a(hash, plane->data, pixels);
        }
        char line[128];
        std::snprintf(line, sizeof line, "%s %016llx\n", c.name, static_cast<unsigned long long>(hash));
        digests += line;
    }
    if (!WriteText(directory + "/digests.txt", digests) || !WriteFrameCases(directory)) {
        return 1;
    }
    std::printf("%zu refinement cases and %zu refined frames written to %s\n", sizeof kCases / sizeof kCases[0],
                sizeof kFrameCases / sizeof kFrameCases[0], directory.c_str());
    return 0;
}
