/*
 * Prepares the file system, the dump switch and the umask for each dump test, and builds the file
 * names and log lines a test should find. SetUp leaves only the parent directory in place, so the
 * first dump has to create the dump directory itself. A test then calls DumpsOn, runs frames and
 * reads the timestamp back from a file name or a log line, because it cannot be known beforehand.
 * With that timestamp, InputName and FlowName give the complete names to compare with the
 * directory and the log.
 */
#include "dump_step_fixture.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "algo/mv_dump_writer.h"
#include "syspara/parameter.h"
#include "syspara/parameter_host.h"

namespace fs = std::filesystem;

namespace mv_test {

const char *const DUMP_SWITCH = "vendor.camera.motionvector.fov.dump";

void DumpStepTest::SetUp()
{
    FovTest::SetUp();
    // The directory's mode is checked as made: no bits masked off.
    previousUmask_ = umask(022);
    // The switch and the dump counters outlive a single test, so both are put back here; otherwise
    // file numbers would depend on which tests ran before.
    RemoveParameter(DUMP_SWITCH);
    MotionVector::MvResetDumpCountersForTest();
    fs::remove_all(fs::path(MV_TEST_DUMP_ROOT) / "data");
    // Only the parent is made. Creating Dir() here as well would make the library log the "already
    // exist" line where tests expect the "create" one.
    fs::create_directories(Parent());
    WriteFovModel();
}

void DumpStepTest::TearDown()
{
    RemoveParameter(DUMP_SWITCH);
    fs::remove_all(fs::path(MV_TEST_DUMP_ROOT) / "data");
    // The umask belongs to the whole process, so the value saved in SetUp goes back before the
    // base fixture is torn down.
    umask(previousUmask_);
    FovTest::TearDown();
}

std::string DumpStepTest::Dir()
{
    return std::string(MV_TEST_DUMP_ROOT) + "/data/vendor/camera/motionvector/";
}

std::string DumpStepTest::Parent()
{
    return std::string(MV_TEST_DUMP_ROOT) + "/data/vendor/camera";
}

std::vector<std::string> DumpStepTest::Files()
{
    return EntryNames(Dir());
}

std::vector<uint8_t> DumpStepTest::Read(const std::string &name)
{
    return FileBytes(Dir() + name);
}

void DumpStepTest::DumpsOn(const char *value)
{
    // A failing ASSERT here leaves only this helper; the calling test goes on with the switch
    // unset.
    ASSERT_EQ(SetParameter(DUMP_SWITCH, value), 0);
}

std::string DumpStepTest::InputName(int count, int index, long long timestamp)
{
    char name[128];
    std::snprintf(name, sizeof(name), "yuv%04d_%d_WHS768x576x768_%lld.yuv", count, index, timestamp);
    return name;
}

std::string DumpStepTest::FlowName(int count, long long timestamp)
{
    char name[128];
    std::snprintf(name, sizeof(name), "flow_%04d_%lld.flo", count, timestamp);
    return name;
}

long long DumpStepTest::TimestampOf(const std::string &name)
{
    // For "flow_0002_12345.flo" the dot is at 15 and the last underscore before it at 9, so the
    // digits are the five characters from 10 on. An empty or non-numeric part gives -1.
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

long long DumpStepTest::FlowTimestamp(const std::vector<Line> &lines, int count)
{
    char name[64];
    // The doubled percent sign survives snprintf as "%lld", so count 2 gives the pattern
    // "flow_0002_%lld.flo". Exactly one match is accepted: a line logged twice gives -1 just like
    // a missing one.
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
    // The dump lines go in front of the last two lines of FrameLines, which must therefore return
    // at least two.
    lines.insert(lines.end() - 2, dump.begin(), dump.end());
    return lines;
}

Expected DumpStepTest::CreatingLine()
{
    return {Level::Info, "directory " + Dir() + " is not exist, create ..."};
}

Expected DumpStepTest::ExistingLine()
{
    return {Level::Info, "directory " + Dir() + " already exist\n"};
}

Expected DumpStepTest::SavePathLine(const std::string &name)
{
    // Dir() already ends in a slash, so the expected text has two slashes before the name.
    return {Level::Info, "save path:" + Dir() + "/" + name};
}

Expected DumpStepTest::SaveFlowPathLine(const std::string &name)
{
    return {Level::Info, "Save flow path:" + Dir() + "/" + name};
}

long long DumpStepTest::NowNs()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The seconds are widened before the multiplication: 3 s and 5 ns give 3000000005.
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

::testing::AssertionResult HoldsBytes(const std::vector<uint8_t> &file, const void *source, size_t bytes)
{
    // The size is compared first because std::mismatch reads as many bytes from the source as the
    // file has; a longer file would run past its end.
    if (file.size() != bytes) {
        return ::testing::AssertionFailure() << "the file has " << file.size() << " bytes, " << bytes << " expected";
    }
    const uint8_t *expected = static_cast<const uint8_t *>(source);
    const auto mismatch = std::mismatch(file.begin(), file.end(), expected);
    if (mismatch.first != file.end()) {
        const size_t at = static_cast<size_t>(mismatch.first - file.begin());
        return ::testing::AssertionFailure() << "first difference at byte " << at << ": "
                                             << static_cast<int>(*mismatch.first) << " instead of "
                                             << static_cast<int>(expected[at]);
    }
    return ::testing::AssertionSuccess();
}

} // namespace mv_test
