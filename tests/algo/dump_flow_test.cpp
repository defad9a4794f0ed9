#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dump_fixture.h"
#include "algo/mv_dump_writer.h"

namespace fs = std::filesystem;

namespace mv_test {
namespace {

using MotionVector::MvDumpCounters;
using MotionVector::MvDumpFlow;
using MotionVector::MvResetDumpCountersForTest;

constexpr size_t FLOW_FILE_BYTES = 3538944;

// A host flow buffer of QBHD size, larger than what a flow file holds, so that
// a file of the wrong length or from the wrong place shows.
struct HostFlow {
    explicit HostFlow(uint32_t seed) : bytes(PatternBytes(mv_test::QBHD_FLOW_BYTES, seed))
    {
        std::memcpy(floats.data(), bytes.data(), bytes.size());
        out.flowImg.flowPtr = floats.data();
        out.flowImg.flowWidth = 1472;
        out.flowImg.flowHeight = 1120;
        out.flowImg.flowChannel = 2;
    }
    std::vector<uint8_t> bytes;
    std::vector<float> floats = std::vector<float>(mv_test::QBHD_FLOW_FLOATS);
    MVFovParamOut out {};
};

class DumpFlowTest : public DumpTest {};

TEST_F(DumpFlowTest, FirstDumpMakesDirectoryAndWritesFlowPrefix)
{
    HostFlow flow(1);
    MvDumpFlow(flow.out, 42);

    EXPECT_TRUE(LinesAre(log.Lines(), {CreatingLine(), SaveFlowPathLine("flow_0000_42.flo")}));
    // The directory's own slash and the name's separator both stay in the path.
    ASSERT_EQ(log.Lines().size(), 2u);
    EXPECT_NE(log.Lines()[1].text.find("/data/vendor/camera/motionvector//flow_0000_42.flo"), std::string::npos);
    ASSERT_EQ(Files(), std::vector<std::string>({"flow_0000_42.flo"}));
    const std::vector<uint8_t> file = Read("flow_0000_42.flo");
    EXPECT_EQ(file.size(), FLOW_FILE_BYTES);
    EXPECT_TRUE(IsPrefixOf(file, flow.bytes.data(), flow.bytes.size()));
    EXPECT_EQ(MvDumpCounters().flow, 1);
    EXPECT_EQ(MvDumpCounters().input, 0);
}

TEST_F(DumpFlowTest, EachCallTakesTheNextNumberAndTheBufferAsItStands)
{
    HostFlow flow(2);
    const std::vector<uint8_t> first = flow.bytes;
    MvDumpFlow(flow.out, 100);
    HostFlow changed(3);
    std::memcpy(flow.floats.data(), changed.bytes.data(), changed.bytes.size());
    MvDumpFlow(flow.out, 200);
    MvDumpFlow(flow.out, 300);

    EXPECT_TRUE(LinesAre(log.Lines(), {CreatingLine(), SaveFlowPathLine("flow_0000_100.flo"), ExistingLine(),
                                       SaveFlowPathLine("flow_0001_200.flo"), ExistingLine(), SaveFlowPathLine("flow_0002_300.flo")}));
    ASSERT_EQ(Files(), std::vector<std::string>({"flow_0000_100.flo", "flow_0001_200.flo", "flow_0002_300.flo"}));
    EXPECT_TRUE(IsPrefixOf(Read("flow_0000_100.flo"), first.data(), first.size()));
    EXPECT_TRUE(IsPrefixOf(Read("flow_0001_200.flo"), changed.bytes.data(), changed.bytes.size()));
    EXPECT_EQ(Read("flow_0002_300.flo").size(), FLOW_FILE_BYTES);
    EXPECT_EQ(MvDumpCounters().flow, 3);
}

TEST_F(DumpFlowTest, CounterGrowsPastFourDigits)
{
    MvResetDumpCountersForTest(0, 9999);
    HostFlow flow(4);
    MvDumpFlow(flow.out, 1);
    MvDumpFlow(flow.out, 2);

    EXPECT_EQ(Files(), std::vector<std::string>({"flow_10000_2.flo", "flow_9999_1.flo"}));
    EXPECT_EQ(MvDumpCounters().flow, 10001);
}

TEST_F(DumpFlowTest, ExistingFileIsTruncatedAndRewritten)
{
    fs::create_directory(Dir());
    {
        std::ofstream stale(Dir() + "flow_0000_5.flo", std::ios::binary);
        const std::vector<char> longer(FLOW_FILE_BYTES + 4096, 'z');
        stale.write(longer.data(), static_cast<std::streamsize>(longer.size()));
    }
    HostFlow flow(5);
    MvDumpFlow(flow.out, 5);

    const std::vector<uint8_t> file = Read("flow_0000_5.flo");
    EXPECT_EQ(file.size(), FLOW_FILE_BYTES);
    EXPECT_TRUE(IsPrefixOf(file, flow.bytes.data(), flow.bytes.size()));
}

TEST_F(DumpFlowTest, FileThatCannotBeOpenedIsSkippedSilentlyButCounted)
{
    // A directory in the file's place: opening it for writing fails.
    fs::create_directories(Dir() + "flow_0000_7.flo");
    HostFlow flow(6);
    MvDumpFlow(flow.out, 7);

    EXPECT_TRUE(LinesAre(log.Lines(), {ExistingLine(), SaveFlowPathLine("flow_0000_7.flo")}));
    EXPECT_TRUE(fs::is_directory(Dir() + "flow_0000_7.flo"));
    EXPECT_EQ(MvDumpCounters().flow, 1);

    MvDumpFlow(flow.out, 7);
    EXPECT_EQ(Read("flow_0001_7.flo").size(), FLOW_FILE_BYTES);
}

TEST_F(DumpFlowTest, NullFlowBufferWritesNoFileAndIsCounted)
{
    MVFovParamOut out {};
    out.flowImg.flowPtr = nullptr;
    MvDumpFlow(out, 9);

    EXPECT_TRUE(LinesAre(log.Lines(), {CreatingLine(),
                                       {Level::Error, "flow buffer is null, " + Dir() + "/flow_0000_9.flo not saved"}}));
    EXPECT_TRUE(Files().empty());
    EXPECT_EQ(MvDumpCounters().flow, 1);

    HostFlow flow(7);
    MvDumpFlow(flow.out, 10);
    EXPECT_EQ(Files(), std::vector<std::string>({"flow_0001_10.flo"}));
}

TEST_F(DumpFlowTest, TimestampIsMonotonicClockInNanoseconds)
{
    timespec before {};
    timespec after {};
    clock_gettime(CLOCK_MONOTONIC, &before);
    const long long stamp = MotionVector::MvDumpTimestamp();
    clock_gettime(CLOCK_MONOTONIC, &after);

    const long long low = static_cast<long long>(before.tv_sec) * 1000000000LL + before.tv_nsec;
    const long long high = static_cast<long long>(after.tv_sec) * 1000000000LL + after.tv_nsec;
    EXPECT_LE(low, stamp);
    EXPECT_LE(stamp, high);
}

} // namespace
} // namespace mv_test
