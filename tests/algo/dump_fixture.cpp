#include "dump_fixture.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "algo/mv_dump_writer.h"
#include "npu/npu_host.h"
#include "syspara/parameter.h"
#include "syspara/parameter_host.h"

namespace fs = std::filesystem;

namespace mv_test {

std::string DumpFolder::Dir()
{
    return std::string(MV_TEST_DUMP_ROOT) + "/data/vendor/camera/motionvector/";
}

std::string DumpFolder::Parent()
{
    return std::string(MV_TEST_DUMP_ROOT) + "/data/vendor/camera";
}

void DumpFolder::MakeParentAfresh()
{
    RemoveTree();
    fs::create_directories(Parent());
}

void DumpFolder::RemoveTree()
{
    fs::remove_all(MV_TEST_DUMP_ROOT);
}

std::vector<std::string> DumpFolder::Files()
{
    return EntryNames(Dir());
}

std::vector<uint8_t> DumpFolder::Read(const std::string &name)
{
    return FileBytes(Dir() + name);
}

std::string DumpFolder::InputName(int count, int index, long long timestamp)
{
    char name[128];
    std::snprintf(name, sizeof(name), "yuv%04d_%d_WHS768x576x768_%lld.yuv", count, index, timestamp);
    return name;
}

std::string DumpFolder::FlowName(int count, long long timestamp)
{
    char name[128];
    std::snprintf(name, sizeof(name), "flow_%04d_%lld.flo", count, timestamp);
    return name;
}

long long DumpFolder::TimestampOf(const std::string &name)
{
    const size_t dot = name.rfind('.');
    const size_t underscore = name.rfind('_', dot);
    if (dot == std::string::npos || underscore == std::string::npos || dot <= underscore + 1) {
        return -1;
    }
    const std::string digits = name.substr(underscore + 1, dot - underscore - 1);
    if (digits.find_first_not_of("0123456789") != std::string::npos) {
        return -1;
    }
    return std::stoll(digits);
}

Expected DumpFolder::CreatingLine()
{
    return {Level::Info, "directory " + Dir() + " is not exist, create ..."};
}

Expected DumpFolder::ExistingLine()
{
    return {Level::Info, "directory " + Dir() + " already exist\n"};
}

Expected DumpFolder::SavePathLine(const std::string &name)
{
    return {Level::Info, "save path:" + Dir() + "/" + name};
}

Expected DumpFolder::SaveFlowPathLine(const std::string &name)
{
    return {Level::Info, "Save flow path:" + Dir() + "/" + name};
}

void DumpTest::SetUp()
{
    npu_host::Reset();
    MotionVector::MvResetDumpCountersForTest();
    MakeParentAfresh();
    log.Clear();
}

void DumpTest::TearDown()
{
    RemoveTree();
    ExpectRuntimeLeftClean();
}

const char *const DUMP_SWITCH = "vendor.camera.motionvector.fov.dump";

void DumpStepTest::SetUp()
{
    FovTest::SetUp();
    // The directory's mode is checked as made: no bits masked off.
    previousUmask_ = umask(022);
    RemoveParameter(DUMP_SWITCH);
    MotionVector::MvResetDumpCountersForTest();
    MakeParentAfresh();
    WriteFovModel();
}

void DumpStepTest::TearDown()
{
    RemoveParameter(DUMP_SWITCH);
    RemoveTree();
    umask(previousUmask_);
    FovTest::TearDown();
}

void DumpStepTest::DumpsOn(const char *value)
{
    ASSERT_EQ(SetParameter(DUMP_SWITCH, value), 0);
}

long long DumpStepTest::FlowTimestamp(const std::vector<Line> &lines, int count)
{
    char name[64];
    std::snprintf(name, sizeof(name), "flow_%04d_%%lld.flo", count);
    const std::vector<long long> numbers = NumbersOf(lines, SaveFlowPathLine(name).pattern);
    return numbers.size() == 1 ? numbers[0] : -1;
}

long long DumpStepTest::InputTimestamp(const std::vector<Line> &lines, int count, int index)
{
    char name[64];
    std::snprintf(name, sizeof(name), "yuv%04d_%d_WHS768x576x768_%%lld.yuv", count, index);
    const std::vector<long long> numbers = NumbersOf(lines, SavePathLine(name).pattern);
    return numbers.size() == 1 ? numbers[0] : -1;
}

std::vector<Expected> DumpStepTest::DumpedFrameLines(int format, const std::vector<Expected> &steps,
                                                     const std::vector<Expected> &dump)
{
    std::vector<Expected> lines = FrameLines(format, steps);
    lines.insert(lines.end() - 2, dump.begin(), dump.end());
    return lines;
}

long long DumpStepTest::NowNs()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

std::vector<uint8_t> PatternBytes(size_t bytes, uint32_t seed)
{
    std::vector<uint8_t> data(bytes);
    uint32_t state = seed * 2654435761u + 1u;
    for (size_t i = 0; i < bytes; i++) {
        state = state * 1664525u + 1013904223u;
        data[i] = static_cast<uint8_t>(state >> 24);
    }
    return data;
}

::testing::AssertionResult HoldsBytes(const std::vector<uint8_t> &file, const void *source, size_t bytes)
{
    if (file.size() != bytes) {
        return ::testing::AssertionFailure() << "the file has " << file.size() << " bytes, " << bytes << " expected";
    }
    return IsPrefixOf(file, source, bytes);
}

::testing::AssertionResult IsPrefixOf(const std::vector<uint8_t> &file, const void *source, size_t sourceBytes)
{
    if (file.size() > sourceBytes) {
        return ::testing::AssertionFailure() << "file of " << file.size() << " bytes, source of " << sourceBytes;
    }
    const uint8_t *bytes = static_cast<const uint8_t *>(source);
    const auto mismatch = std::mismatch(file.begin(), file.end(), bytes);
    if (mismatch.first != file.end()) {
        const size_t at = static_cast<size_t>(mismatch.first - file.begin());
        return ::testing::AssertionFailure() << "first difference at byte " << at << ": " << int(file[at])
                                             << " instead of " << int(bytes[at]);
    }
    return ::testing::AssertionSuccess();
}

} // namespace mv_test
