/*
 * Checks what the input writer leaves behind: its log lines, the files, their bytes and the
 * counters. The usual path is to load a model, create its input tensors, fill them with known
 * bytes that are also kept for comparison, clear the log and call the writer with the number that
 * ends the file names. Filling has to follow tensor creation, and clearing has to come last
 * because logs are compared line by line. The input counter rises once per call that runs to its
 * end, not once per file; a call that stops early leaves it alone, so its number is used again.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "dump_fixture.h"
#include "algo/mv_dump_writer.h"
#include "model/mv_model_manager.h"
#include "npu/npu_host.h"

namespace fs = std::filesystem;

namespace mv_test {
namespace {

using MotionVector::MvDumpCounters;
using MotionVector::MvDumpFlow;
using MotionVector::MvDumpPreProcess;
using MotionVector::MvModelManager;

// 768 x 576 pixels x 3 bytes = 1,327,104, the size of one RGB888 input of the FOV model.
constexpr size_t INPUT_FILE_BYTES = 1327104;

class DumpPreProcessTest : public DumpTest {
protected:
    const std::string modelPath = "/vendor/etc/camera/cnnmodel/test/dump.om";

    void SetUp() override
    {
        DumpTest::SetUp();
        npu_host::Reset();
    }

    void TearDown() override
    {
        // Still null if the test ended before Load made a manager.
        if (manager != nullptr) {
            manager->UnloadModel();
        }
        DumpTest::TearDown();
    }

    // A loaded manager on a model with these inputs and one FOV flow output.
    void Load(const std::vector<ORNU_TensorShape> &inputs)
    {
        root.WriteModel(modelPath, inputs, mv_test::FovOutputs(), "zero");
        manager = std::make_unique<MvModelManager>(modelPath.c_str(), "MvModel", nullptr);
        ASSERT_EQ(manager->LoadModel(), 0);
    }

    // The FOV model's two image-buffer inputs, filled with distinct bytes.
    void LoadFovInputs()
    {
        Load(mv_test::FovInputs());
        ASSERT_EQ(manager->CreateInputTensorAipp(768, 576, 3, ORNU_IMAGE_FORMAT_RGB888), 0);
        FillInputs();
    }

    // Call it after the input tensors are created. The seed follows the index, 10 for tensor 0 and
    // 11 for tensor 1, so a file written from the wrong tensor fails the comparison.
    void FillInputs()
    {
        contents.clear();
        for (uint64_t i = 0; i < manager->GetInputTensorsSize(); i++) {
            const int index = static_cast<int>(i);
            contents.push_back(PatternBytes(manager->GetNthInputTensorSize(index), 10 + index));
            void *buffer = manager->GetNthInputTensorBuffer(index);
            ASSERT_NE(buffer, nullptr);
            std::memcpy(buffer, contents.back().data(), contents.back().size());
        }
        log.Clear();
    }

    // Declared before manager, so it is destroyed after it.
    mv_test::HostRoot root;
    std::unique_ptr<MvModelManager> manager;
    std::vector<std::vector<uint8_t>> contents;  // what each input tensor was filled with
};

TEST_F(DumpPreProcessTest, FovInputsAreWrittenWholeUnderOneNumber)
{
    LoadFovInputs();
    MvDumpPreProcess(*manager, 42);

    EXPECT_TRUE(LinesAre(log.Lines(), {CreatingLine(), SavePathLine("yuv0000_0_WHS768x576x768_42.yuv"),
                                       SavePathLine("yuv0000_1_WHS768x576x768_42.yuv")}));
    ASSERT_EQ(Files(), std::vector<std::string>(
                           {"yuv0000_0_WHS768x576x768_42.yuv", "yuv0000_1_WHS768x576x768_42.yuv"}));
    for (int i = 0; i < 2; i++) {
        const std::vector<uint8_t> file = Read("yuv0000_" + std::to_string(i) + "_WHS768x576x768_42.yuv");
        ASSERT_EQ(contents[i].size(), INPUT_FILE_BYTES);
        EXPECT_EQ(file, contents[i]) << "tensor " << i;
    }
    // Two files came from one call, so the count is 1.
    EXPECT_EQ(MvDumpCounters().input, 1);
    EXPECT_EQ(MvDumpCounters().flow, 0);
}

TEST_F(DumpPreProcessTest, QbhdInputsGiveTheirFirstBytes)
{
    Load(mv_test::QbhdInputs());
    // 1472 x 1120 floats take 6,594,560 bytes, more than a file holds. The writer keeps the first
    // 1,327,104 and uses the same size text in the name as for an FOV input.
    ASSERT_EQ(manager->CreateInputTensor(1472, 1120, 1), 0);
    FillInputs();
    MvDumpPreProcess(*manager, 3);

    ASSERT_EQ(Files(), std::vector<std::string>(
                           {"yuv0000_0_WHS768x576x768_3.yuv", "yuv0000_1_WHS768x576x768_3.yuv"}));
    for (int i = 0; i < 2; i++) {
        const std::vector<uint8_t> file = Read("yuv0000_" + std::to_string(i) + "_WHS768x576x768_3.yuv");
        EXPECT_EQ(file.size(), INPUT_FILE_BYTES);
        ASSERT_EQ(contents[i].size(), mv_test::QBHD_PIXELS * sizeof(float));
        EXPECT_TRUE(IsPrefixOf(file, contents[i].data(), contents[i].size())) << "tensor " << i;
    }
}

TEST_F(DumpPreProcessTest, FramesShareNumberAndTimestampAcrossInputAndFlowFiles)
{
    LoadFovInputs();
    std::vector<float> flow(2 * 768 * 576, 0.25f);
    MVFovParamOut out {};
    out.flowImg.flowPtr = flow.data();

    const long long first = MotionVector::MvDumpTimestamp();
    MvDumpPreProcess(*manager, first);
    MvDumpFlow(out, first);
    // The writers put the number they are given into the name, so adding 1000 makes a second frame
    // without waiting for the clock.
    const long long second = first + 1000;
    MvDumpPreProcess(*manager, second);
    MvDumpFlow(out, second);

    const std::string a = std::to_string(first);
    const std::string b = std::to_string(second);
    // The list is in name order, not in the order of writing: the flow files come first although
    // each frame's inputs were written before its flow.
    EXPECT_EQ(Files(), std::vector<std::string>({"flow_0000_" + a + ".flo", "flow_0001_" + b + ".flo",
                                                 "yuv0000_0_WHS768x576x768_" + a + ".yuv",
                                                 "yuv0000_1_WHS768x576x768_" + a + ".yuv",
                                                 "yuv0001_0_WHS768x576x768_" + b + ".yuv",
                                                 "yuv0001_1_WHS768x576x768_" + b + ".yuv"}));
    EXPECT_EQ(MvDumpCounters().input, 2);
    EXPECT_EQ(MvDumpCounters().flow, 2);
}

TEST_F(DumpPreProcessTest, TensorWithoutMemoryIsSkippedAndTheCallCounted)
{
    LoadFovInputs();
    // Set after the fill, which asks for the same buffers and would otherwise use up the fault.
    // The writer's request for tensor 0 then fails; tensor 1 is still saved and keeps index 1 in
    // its name.
    npu_host::InjectFault(npu_host::Op::TensorBufferGetRawBuffer);
    MvDumpPreProcess(*manager, 8);

    EXPECT_TRUE(LinesAre(log.Lines(), {CreatingLine(), {Level::Error, "get tensor buffer failed\n"},
                                       SavePathLine("yuv0000_1_WHS768x576x768_8.yuv")}));
    ASSERT_EQ(Files(), std::vector<std::string>({"yuv0000_1_WHS768x576x768_8.yuv"}));
    EXPECT_EQ(Read("yuv0000_1_WHS768x576x768_8.yuv"), contents[1]);
    EXPECT_EQ(MvDumpCounters().input, 1);
}

TEST_F(DumpPreProcessTest, TensorSmallerThanAFileIsNotReadPastItsEnd)
{
    // 10 x 10 floats are 400 bytes, far below the 1,327,104 of a file. Each tensor is refused on
    // its own, so the first refusal does not end the loop, and the call still counts.
    Load({Shape(1, 1, 10, 10), Shape(1, 1, 10, 10)});
    ASSERT_EQ(manager->CreateInputTensor(10, 10, 1), 0);
    FillInputs();
    MvDumpPreProcess(*manager, 4);

    EXPECT_TRUE(LinesAre(log.Lines(),
                         {CreatingLine(),
                          {Level::Error, "input tensor 0 holds 400 bytes, less than 1327104, not saved"},
                          {Level::Error, "input tensor 1 holds 400 bytes, less than 1327104, not saved"}}));
    EXPECT_TRUE(Files().empty());
    EXPECT_EQ(MvDumpCounters().input, 1);
}

TEST_F(DumpPreProcessTest, NoInputTensorsWritesNothingAndIsCounted)
{
    Load(mv_test::FovInputs());
    // Load creates no input tensors, so the writer has nothing to go through; it still makes the
    // directory.
    log.Clear();
    MvDumpPreProcess(*manager, 1);

    EXPECT_TRUE(LinesAre(log.Lines(), {CreatingLine()}));
    EXPECT_TRUE(Files().empty());
    EXPECT_EQ(MvDumpCounters().input, 1);
}

TEST_F(DumpPreProcessTest, FileThatCannotBeOpenedEndsTheCallUncounted)
{
    LoadFovInputs();
    // A directory with the second file's name makes opening that file fail. It also brings the
    // dump directory into being, which is why the log starts with the existing-directory line.
    fs::create_directories(Dir() + "yuv0000_1_WHS768x576x768_42.yuv");
    MvDumpPreProcess(*manager, 42);

    // The save path is logged before the file is opened, so the file that fails has its line too.
    EXPECT_TRUE(LinesAre(log.Lines(), {ExistingLine(), SavePathLine("yuv0000_0_WHS768x576x768_42.yuv"),
                                       SavePathLine("yuv0000_1_WHS768x576x768_42.yuv"),
                                       {Level::Error, "pInFile is null!"}}));
    EXPECT_EQ(Read("yuv0000_0_WHS768x576x768_42.yuv"), contents[0]);
    EXPECT_EQ(MvDumpCounters().input, 0);

    // The number is used again by the next call.
    MvDumpPreProcess(*manager, 43);
    // The new number 43 avoids the blocked name, while the count in the name is still 0000 because
    // the failed call did not advance it.
    EXPECT_EQ(Read("yuv0000_1_WHS768x576x768_43.yuv"), contents[1]);
    EXPECT_EQ(MvDumpCounters().input, 1);
}

struct UnusableDirectoryCase {
    // Becomes the end of the test's name, so it must be unique and made of characters gtest
    // accepts there.
    const char *name;
    bool regularFileInPlace;  // otherwise the parent is missing
};

// WithParamInterface adds GetParam() without a second Test base, which the fixture already brings.
class DumpDirectoryFailure : public DumpPreProcessTest,
                             public ::testing::WithParamInterface<UnusableDirectoryCase> {};

TEST_P(DumpDirectoryFailure, BothWritersStopAndKeepTheirCounters)
{
    LoadFovInputs();
    std::string noDirectory = Dir();
    // Dir() ends in a separator; without it the path can name a regular file.
    noDirectory.pop_back();
    if (GetParam().regularFileInPlace) {
        // The temporary stream closes at the end of this statement, so the file is in place before
        // the writers run.
        std::ofstream(noDirectory) << "not a directory";
    } else {
        fs::remove_all(Parent());
    }
    std::vector<float> flow(2 * 768 * 576, 1.0f);
    MVFovParamOut out {};
    out.flowImg.flowPtr = flow.data();

    MvDumpPreProcess(*manager, 6);
    MvDumpFlow(out, 6);

    const Expected failed {Level::Error, "create dir " + Dir() + " failed."};
    // Each writer tries to make the directory for itself, so the failure of the first does not
    // spare the second its attempt.
    EXPECT_TRUE(LinesAre(log.Lines(), {CreatingLine(), failed, CreatingLine(), failed}));
    EXPECT_FALSE(fs::is_directory(Dir()));
    // The regular file must survive the attempt, and a missing parent must not be created on the
    // way.
    EXPECT_EQ(fs::exists(noDirectory), GetParam().regularFileInPlace);
    EXPECT_EQ(MvDumpCounters().input, 0);
    EXPECT_EQ(MvDumpCounters().flow, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, DumpDirectoryFailure,
    ::testing::Values(UnusableDirectoryCase {"ParentMissing", false},
                      UnusableDirectoryCase {"RegularFileOfThatName", true}),
    [](const ::testing::TestParamInfo<UnusableDirectoryCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace mv_test
