// Runs N FOV frames through the exported functions, for counting the
// instructions the AArch64 build executes under qemu:
//   api_frames HOST_ROOT FRAMES MODE N
// HOST_ROOT holds the FOV model file (a replayed network flow), FRAMES the two
// 768 x 576 RGB frames one after the other (make_fov_scene writes both). One
// instance processes the pair N times in flowMode MODE. The difference between
// the counts of two values of N is the cost of that many more frames, without
// the program's start-up, the model's loading and the first frame's tensors.
// Prints the load address of every module, so that the counts of the
// plugin's blocks can be charged to the modules' functions.
#include <link.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "hilog/log_capture.h"
#include "motion_vector.h"
#include "npu/npu_host.h"

namespace {

constexpr int kWidth = 768;
constexpr int kHeight = 576;
constexpr size_t kFrameBytes = static_cast<size_t>(kWidth) * kHeight * 3;
constexpr size_t kFlowFloats = 2 * static_cast<size_t>(kWidth) * kHeight;

int PrintModule(dl_phdr_info *info, size_t, void *program)
{
    const char *name = info->dlpi_name != nullptr && info->dlpi_name[0] != '\0' ? info->dlpi_name
                                                                                 : static_cast<const char *>(program);
    std::printf("module: %s %llx\n", name, static_cast<unsigned long long>(info->dlpi_addr));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    char *end = nullptr;
    const long frames = argc == 5 ? std::strtol(argv[4], &end, 10) : -1;
    if (argc != 5 || *end != '\0' || frames < 0) {
        std::fprintf(stderr, "usage: %s HOST_ROOT FRAMES MODE N\n", argv[0]);
        return 2;
    }
    const int mode = std::atoi(argv[3]);
    std::vector<uint8_t> pair(2 * kFrameBytes);
    FILE *file = std::fopen(argv[2], "rb");
    if (file == nullptr || std::fread(pair.data(), 1, pair.size(), file) != pair.size()) {
        std::fprintf(stderr, "cannot read two 768 x 576 RGB frames from %s\n", argv[2]);
        return 1;
    }
    std::fclose(file);
    npu_host::SetHostRoot(argv[1]);
    // Formatting still happens; only the writes to standard error go.
    OHOS::HiviewDFX::host::SetStderrLevel(OHOS::HiviewDFX::host::Level::None);

    MVFovParamIn in{};
    in.frameWidth = kWidth;
    in.frameHeight = kHeight;
    in.frameStride = kWidth;
    in.imageBuffer[0].data = pair.data();
    in.imageBuffer[1].data = pair.data() + kFrameBytes;
    in.AlgoStat = MV_ALGO_FOV;
    in.flowMode = mode;
    std::vector<float> flow(kFlowFloats);
    MVFovParamOut out{};
    out.flowImg.flowPtr = flow.data();

    MvHandle handle = nullptr;
    if (StartMotionVector(&handle, &in) != 0) {
        std::fprintf(stderr, "StartMotionVector failed\n");
        return 1;
    }
    for (long i = 0; i < frames; ++i) {
        if (ProcessMotionVector(handle, &in, &out) != 0) {
            std::fprintf(stderr, "ProcessMotionVector failed\n");
            return 1;
        }
    }
    StopMotionVector(&handle);
    dl_iterate_phdr(PrintModule, argv[0]);
    // One value of the result, so that the work is visibly used.
    std::printf("flow[0] = %.9g\n", static_cast<double>(flow[0]));
    return 0;
}
