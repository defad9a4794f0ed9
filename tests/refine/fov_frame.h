// One FOV frame as PostProcess receives it: two generated 768 x 576 RGB
// frames, the network's flow and the host's records, whose buffer holds a
// sentinel and whose geometry fields hold values PostProcess never writes.
#ifndef MV_TESTS_REFINE_FOV_FRAME_H
#define MV_TESTS_REFINE_FOV_FRAME_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "include/motion_vector.h"
#include "synthetic_scene.h"

namespace mv_refine_test {

struct FovFrame {
    static constexpr int kWidth = 768;
    static constexpr int kHeight = 576;
    static constexpr size_t kPlane = static_cast<size_t>(kWidth) * kHeight;
    static constexpr float kSentinel = -4242.5f;

    std::vector<uint8_t> first;
    std::vector<uint8_t> second;
    std::vector<float> network;  // u plane, then v plane
    MVFovParamIn in{};
    std::vector<float> host;
    MVFovParamOut out{};

    FovFrame(uint32_t seed, int flowMode, mv_synthetic::Motion motion = mv_synthetic::Motion::Translate,
             mv_synthetic::FlowKind flow = mv_synthetic::FlowKind::Smooth)
        : first(mv_synthetic::SceneBytes(seed, kWidth, kHeight, mv_synthetic::Motion::Same, 3)),
          second(mv_synthetic::SceneBytes(seed, kWidth, kHeight, motion, 3)),
          network(mv_synthetic::InitialFlow(seed, kWidth, kHeight, flow)),
          host(2 * kPlane, kSentinel)
    {
        in.frameWidth = kWidth;
        in.frameHeight = kHeight;
        in.frameStride = kWidth;
        in.imageBuffer[0].data = first.data();
        in.imageBuffer[1].data = second.data();
        in.AlgoStat = 0;
        in.flowMode = flowMode;
        out.flowImg.flowPtr = host.data();
        out.flowImg.flowWidth = -1;
        out.flowImg.flowHeight = -2;
        out.flowImg.flowChannel = -3;
    }
    FovFrame(const FovFrame &) = delete;
    FovFrame &operator=(const FovFrame &) = delete;
};

} // namespace mv_refine_test

#endif
