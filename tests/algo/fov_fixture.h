// Fixture of the FOV path tests: a replay FOV model with a smooth network
// flow, a textured frame pair with a small motion, the refinement the library
// must reproduce, and the log lines of a frame's FOV steps.
#ifndef MV_FOV_FIXTURE_H
#define MV_FOV_FIXTURE_H

#include <cstdint>
#include <string>
#include <vector>

#include "api_fixture.h"

namespace mv_test {

// A network flow of FOV size: smooth, different in both planes and nowhere zero.
std::vector<float> FovNetworkFlow(uint32_t seed);
// Two 768 x 576 RGB frames of a smooth texture, the second moved by about
// (1.3, 0.7) pixels; `seed` varies the texture.
FramePair TexturedFovFrames(uint32_t seed);

// What MvRefine::Process makes of the network flow on the luminance of the
// frames, with the post-processing's parameters: both planes, u then v. With
// a capture, the refinement's own log lines go to `lines` and the capture is
// left empty.
std::vector<float> ReferenceRefinement(const FramePair &frames, const std::vector<float> &networkFlow,
                                       LogCapture *capture = nullptr, std::vector<Line> *lines = nullptr);
// The refinement's lines as patterns: the milliseconds of its timing lines
// become "%lld", everything else stays as it was logged.
std::vector<Expected> AsPatterns(const std::vector<Line> &lines);

// Lines of an FOV frame between "format" and "Total process time": the
// tensors are made on the first frame; `postProcess` comes between the
// post-processing's geometry line and its timing line.
std::vector<Expected> FovInputCreationLines();
std::vector<Expected> FovFrameSteps(bool firstFrame, const std::vector<Expected> &postProcess = {});
const Expected &FovGeometryLine();

class FovTest : public ApiTest {
protected:
    void WriteFovModel() { root.WriteFovReplayModel(networkFlow); }

    // Whether the buffer holds exactly `expected` (bit for bit), the FOV
    // geometry, and nothing written past the flow.
    static ::testing::AssertionResult HoldsFlow(const FlowBuffer &buffer, const std::vector<float> &expected);

    const std::vector<float> networkFlow = FovNetworkFlow(1);
};

} // namespace mv_test

#endif
