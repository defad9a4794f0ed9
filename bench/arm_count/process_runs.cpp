// Runs MvRefine::Process N times on one generated 768 x 576 scene, for
// counting the instructions the AArch64 build executes under qemu:
//   process_runs N [--load-only]
// The scene is reloaded before every call, since Process leaves the images
// presmoothed and the flow refined. The difference between the counts of two
// values of N is then the cost of N more loads and calls, without the
// program's start-up and exit; --load-only does the loads without the calls,
// so that the loads' share can be taken out.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "hilog/log_capture.h"
#include "refine/mv_refine.h"
#include "scene_refine.h"

int main(int argc, char **argv)
{
    const bool loadOnly = argc == 3 && std::strcmp(argv[2], "--load-only") == 0;
    char *end = nullptr;
    const long runs = argc >= 2 ? std::strtol(argv[1], &end, 10) : -1;
    if (argc < 2 || argc > 3 || (argc == 3 && !loadOnly) || *end != '\0' || runs < 0) {
        std::fprintf(stderr, "usage: %s N [--load-only]\n", argv[0]);
        return 2;
    }
    // Formatting still happens; only the writes to standard error go.
    OHOS::HiviewDFX::host::SetStderrLevel(OHOS::HiviewDFX::host::Level::None);

    MotionVector::MvRefine refine(576, 768);
    for (long i = 0; i < runs; ++i) {
        mv_synthetic::LoadScene(refine, 201, mv_synthetic::Motion::Rotate, mv_synthetic::FlowKind::Smooth);
        if (!loadOnly) {
            MotionVector::VariationalParam param = MotionVector::BuiltInVariationalParam();
            refine.Process(param);
        }
    }
    // One value of the result, so that the work is visibly used.
    std::printf("flowU[0] = %.9g\n", static_cast<double>(refine.flowU.data[0]));
    return 0;
}
