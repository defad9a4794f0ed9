// What the allocation failure tests share: one model's replay file and frame
// pair with the flow a whole frame must give, and a check for exceptions.
#ifndef MV_ALLOCATION_FAILURE_FIXTURE_H
#define MV_ALLOCATION_FAILURE_FIXTURE_H

#include <cstddef>
#include <vector>

#include "fov_fixture.h"

namespace mv_test {

// Runs `call`, telling whether an exception came out of it.
template <typename Call>
bool Throws(Call call)
{
    try {
        call();
    } catch (...) {
        return true;
    }
    return false;
}

class AllocationFailureTest : public FovTest {
protected:
    // The FOV model (a refined frame of textured frames) or the QBHD one.
    void UseModel(bool fov)
    {
        fov_ = fov;
        if (fov) {
            WriteFovModel();
            frames = TexturedFovFrames(3);
            expected = ReferenceRefinement(frames, networkFlow);
        } else {
            WriteQbhdModel();
            frames = QbhdFrames(3);
        }
    }

    size_t FlowFloats() const { return fov_ ? FOV_FLOW_FLOATS : QBHD_FLOW_FLOATS; }

    // Whether the buffer holds the flow a whole frame of the model gives.
    ::testing::AssertionResult HoldsTheFlow(const FlowBuffer &buffer) const
    {
        return fov_ ? HoldsFlow(buffer, expected) : HoldsReplayedFlow(buffer);
    }

    FramePair frames;
    std::vector<float> expected;

private:
    bool fov_ = true;
};

} // namespace mv_test

#endif
