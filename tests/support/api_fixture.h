// Fixture of the tests through the exported functions: a host root with the
// test's own model files, a clean runtime journal, captured log lines, and a
// check that every runtime handle was released and none misused.
#ifndef MV_API_FIXTURE_H
#define MV_API_FIXTURE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "motion_vector.h"
#include "mv_test_support.h"
#include "npu/npu_host.h"

namespace mv_test {

using npu_host::Op;

class ApiTest : public HostRuntimeTest {
protected:
    // The QBHD model with its real shapes, replaying `flow`.
    void WriteQbhdModel() { root.WriteQbhdReplayModel(flow); }

    // Starts an instance that must start; the journal and log start empty after it.
    MvHandle StartOrFail(const MVFovParamIn &param)
    {
        MvHandle handle = nullptr;
        EXPECT_EQ(StartMotionVector(&handle, &param), 0);
        EXPECT_NE(handle, nullptr);
        npu_host::ClearJournal();
        log.Clear();
        return handle;
    }

    // Whether the buffer holds exactly the replayed flow and the QBHD geometry.
    ::testing::AssertionResult HoldsReplayedFlow(const FlowBuffer &buffer) const;

    const std::vector<float> flow = PatternFlow(3);
};

// The lines of the steps, for comparing whole captures.
std::vector<Expected> QbhdStartLines();
std::vector<Expected> FovStartLines();
std::vector<Expected> StopLines();
// OnCreate failed before a model manager existed.
std::vector<Expected> StopLinesWithoutModelManager();
// A frame's lines between "format" and "Total process time", for the QBHD
// model's first frame (creating the tensors) or a later one.
std::vector<Expected> QbhdFrameSteps(bool firstFrame);
std::vector<Expected> QbhdTensorCreationLines();
// Wraps frame steps in the lines of OnProcess and ProcessMotionVector.
std::vector<Expected> FrameLines(int format, const std::vector<Expected> &steps, bool total = true);

std::vector<Expected> Concat(std::initializer_list<std::vector<Expected>> parts);

} // namespace mv_test

#endif
