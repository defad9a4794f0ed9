// Writes the refined flows of generated 768 x 576 frame pairs, one raw file
// per case (the u plane, then the v plane, native floats), into the directory
// given as the only argument. Run by the host and the AArch64 builds, whose
// files must then be identical byte for byte.
//
// The frames and flows are generated with integer arithmetic and basic
// single-precision operations only, which both architectures compute alike.
#include <cstdio>
#include <string>

#include "mv_refine.h"
#include "scene_refine.h"

namespace {

using namespace MotionVector;
using mv_synthetic::FlowKind;
using mv_synthetic::Motion;

constexpr int kWidth = 768;
constexpr int kHeight = 576;

struct Case {
    const char *name;
    uint32_t seed;
    Motion motion;
    FlowKind flow;
};

const Case kCases[] = {
    {"translate_zero_flow", 101, Motion::Translate, FlowKind::Zero},
    {"rotate_smooth_flow", 102, Motion::Rotate, FlowKind::Smooth},
    {"translate_leaving_flow", 103, Motion::Translate, FlowKind::Leaving},
    {"same_random_flow", 104, Motion::Same, FlowKind::Random},
};

bool WriteFile(const std::string &path, const float *u, const float *v, size_t count)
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
    for (const Case &c : kCases) {
        mv_synthetic::LoadScene(refine, c.seed, c.motion, c.flow);
        VariationalParam param = mv_synthetic::DefaultParam();
        refine.Process(param);
        if (!WriteFile(directory + "/" + c.name + ".raw", refine.flowU.data, refine.flowV.data, pixels)) {
            return 1;
        }
    }
    std::printf("%zu refined flows written to %s\n", sizeof kCases / sizeof kCases[0], directory.c_str());
    return 0;
}
