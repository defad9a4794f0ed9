// The fixtures of the dump tests. The dump directory lies below the root the
// tested writer was compiled with (MV_TEST_DUMP_ROOT). Both fixtures start
// with its parent made afresh (the directory itself missing) and both dump
// counters at 0, and remove the directory's tree at the end:
//   DumpTest      the writer's functions called directly, with the library's
//                 log lines captured and a check that the runtime stand-in
//                 was left without live handles or misuse;
//   DumpStepTest  the dump step of an FOV instance's frames, the dump switch
//                 cleared and an FOV replay model written.
#ifndef MV_DUMP_FIXTURE_H
#define MV_DUMP_FIXTURE_H

#include <sys/types.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fov_fixture.h"

namespace mv_test {

// The dump directory and what the writer makes in it.
struct DumpFolder {
    // The dump directory as the library names it (ending in '/').
    static std::string Dir();
    // The directory above it, present after SetUp.
    static std::string Parent();
    // Removes the root, which is the tests' own, and makes Parent() again.
    static void MakeParentAfresh();
    static void RemoveTree();
    // Names of the entries of the dump directory, sorted; none when it is missing.
    static std::vector<std::string> Files();
    // The whole content of a file of the dump directory.
    static std::vector<uint8_t> Read(const std::string &name);

    // Expected names of the files of one frame.
    static std::string InputName(int count, int index, long long timestamp);
    static std::string FlowName(int count, long long timestamp);
    // The timestamp in a dump file name, -1 if there is none.
    static long long TimestampOf(const std::string &name);

    // Lines of the directory check and of each file written.
    static Expected CreatingLine();
    static Expected ExistingLine();
    static Expected SavePathLine(const std::string &name);
    static Expected SaveFlowPathLine(const std::string &name);
};

class DumpTest : public ::testing::Test, protected DumpFolder {
protected:
    void SetUp() override;
    void TearDown() override;

    LogCapture log;
};

extern const char *const DUMP_SWITCH;

class DumpStepTest : public FovTest, protected DumpFolder {
protected:
    void SetUp() override;
    void TearDown() override;

    static void DumpsOn(const char *value = "1");

    // The timestamp of a file of number `count`, from its "Save flow path" or
    // "save path" line; -1 when no such line was logged.
    static long long FlowTimestamp(const std::vector<Line> &lines, int count);
    static long long InputTimestamp(const std::vector<Line> &lines, int count, int index);

    // A frame's lines with the dump step's lines after "Total process time".
    static std::vector<Expected> DumpedFrameLines(int format, const std::vector<Expected> &steps,
                                                  const std::vector<Expected> &dump);

    // Monotonic nanoseconds, as the dump timestamps count them.
    static long long NowNs();

private:
    mode_t previousUmask_ = 0;
};

// A buffer of `bytes` bytes, each derived from its position and `seed`.
std::vector<uint8_t> PatternBytes(size_t bytes, uint32_t seed);
// Whether `file` holds exactly `bytes` bytes, equal to those at `source`.
::testing::AssertionResult HoldsBytes(const std::vector<uint8_t> &file, const void *source, size_t bytes);
// Whether `file` holds exactly the first file.size() bytes of `source`.
::testing::AssertionResult IsPrefixOf(const std::vector<uint8_t> &file, const void *source, size_t sourceBytes);

} // namespace mv_test

#endif
