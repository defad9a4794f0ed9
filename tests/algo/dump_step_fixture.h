// Fixture of the dump step tests: the dump directory's parent made afresh
// under the build's dump root (the directory itself missing), both dump
// counters at 0, the dump switch cleared, and an FOV replay model.
#ifndef MV_DUMP_STEP_FIXTURE_H
#define MV_DUMP_STEP_FIXTURE_H

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fov_fixture.h"

namespace mv_test {

extern const char *const DUMP_SWITCH;

class DumpStepTest : public FovTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The dump directory as the library names it (ending in '/').
    static std::string Dir();
    static std::string Parent();
    // Names of the entries of the dump directory, sorted; none when it is missing.
    static std::vector<std::string> Files();
    static std::vector<uint8_t> Read(const std::string &name);

    static void DumpsOn(const char *value = "1");

    // Expected names of the files of one frame.
    static std::string InputName(int count, int index, long long timestamp);
    static std::string FlowName(int count, long long timestamp);
    // The timestamp in a dump file name, -1 if there is none.
    static long long TimestampOf(const std::string &name);
    // The timestamp of a file of number `count`, from its "Save flow path" or
    // "save path" line; -1 when no such line was logged.
    static long long FlowTimestamp(const std::vector<Line> &lines, int count);
    static long long InputTimestamp(const std::vector<Line> &lines, int count, int index);
    // Lines of the dump step.
    static Expected CreatingLine();
    static Expected ExistingLine();
    static Expected SavePathLine(const std::string &name);
    static Expected SaveFlowPathLine(const std::string &name);

    // A frame's lines with the dump step's lines after "Total process time".
    static std::vector<Expected> DumpedFrameLines(int format, const std::vector<Expected> &steps,
                                                  const std::vector<Expected> &dump);

    // Monotonic nanoseconds, as the dump timestamps count them.
    static long long NowNs();

private:
    mode_t previousUmask_ = 0;
};

// Whether `file` holds exactly `bytes` bytes, equal to those at `source`.
::testing::AssertionResult HoldsBytes(const std::vector<uint8_t> &file, const void *source, size_t bytes);

} // namespace mv_test

#endif
