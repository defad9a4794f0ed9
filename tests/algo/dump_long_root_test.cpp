// Built with a dump root so long that no file name fits the 255-char path
// buffer: the name-formatting failures of both writers.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dump_fixture.h"
#include "algo/mv_dump_writer.h"
#include "model/mv_model_manager.h"
#include "npu/npu_host.h"

namespace mv_test {
namespace {

using MotionVector::MvDumpCounters;
using MotionVector::MvDumpFlow;
using MotionVector::MvDumpPreProcess;

class DumpLongRootTest : public DumpTest {
protected:
    void SetUp() override
    {
        // The name measured below has 16 characters, so the check passes once Dir() has 239 or
        // more (239 + 16 = 255). With a shorter root a name could fit, and the failures expected
        // here would not happen.
        DumpTest::SetUp();
        // Even the shortest name of either kind overflows the buffer.
        ASSERT_GT(Dir().size() + std::strlen("/flow_0000_1.flo"), 254u);
    }
};

TEST_F(DumpLongRootTest, FlowNameThatDoesNotFitEndsTheCallUncounted)
{
    std::vector<float> flow(2 * 768 * 576, 2.0f);
    MVFovParamOut out {};
    out.flowImg.flowPtr = flow.data();
    MvDumpFlow(out, 1);
    // The first call made the directory before its name failed, so this one logs the
    // existing-directory line and then fails in the same way.
    MvDumpFlow(out, 2);

    const Expected failed {Level::Error, "Fail to snprintf_s flowPath"};
    EXPECT_TRUE(LinesAre(log.Lines(), {CreatingLine(), failed, ExistingLine(), failed}));
    EXPECT_TRUE(Files().empty());
    EXPECT_EQ(MvDumpCounters().flow, 0);
}

TEST_F(DumpLongRootTest, InputNameThatDoesNotFitEndsTheCallUncounted)
{
    mv_test::HostRoot root;
    const std::string modelPath = "/vendor/etc/camera/cnnmodel/test/dump.om";
    root.WriteModel(modelPath, mv_test::FovInputs(), mv_test::FovOutputs(), "zero");
    MotionVector::MvModelManager manager(modelPath.c_str(), "MvModel", nullptr);
    ASSERT_EQ(manager.LoadModel(), 0);
    ASSERT_EQ(manager.CreateInputTensorAipp(768, 576, 3, ORNU_IMAGE_FORMAT_RGB888), 0);
    // Drops what loading and tensor creation logged, so the list below holds the writer's own
    // lines.
    log.Clear();

    MvDumpPreProcess(manager, 1);
    manager.UnloadModel();

    // There is one error for two inputs: the first name that fails ends the call, and input 1 is
    // not tried.
    EXPECT_TRUE(LinesAre(log.Lines(), {CreatingLine(), {Level::Error, "Fail to snprintf_s inPath\n"}}));
    EXPECT_TRUE(Files().empty());
    EXPECT_EQ(MvDumpCounters().input, 0);
}

} // namespace
} // namespace mv_test
