// Fixture of the dump tests: the dump directory's parent made afresh inside
// the build tree (the directory itself missing), both dump counters at 0 and
// the library's log lines captured; at the end, a check that the runtime
// stand-in was left without live handles or misuse.
#ifndef MV_DUMP_TEST_SUPPORT_H
#define MV_DUMP_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "mv_test_support.h"

namespace mv_dump_test {

using mv_test::Expected;
using mv_test::Level;

class DumpTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The dump directory as the library names it (ending in '/').
    static std::string Dir();
    // The directory above it, present after SetUp.
    static std::string Parent();
    // Names of the entries of the dump directory, sorted; none when it is missing.
    static std::vector<std::string> Files();
    // The whole content of a file of the dump directory.
    static std::vector<uint8_t> Read(const std::string &name);
    // Expected lines of the directory check.
    static Expected CreatingLine();
    static Expected ExistingLine();

    mv_test::LogCapture log;
};

// A buffer of `bytes` bytes, each derived from its position and `seed`.
std::vector<uint8_t> PatternBytes(size_t bytes, uint32_t seed);
// Whether `file` holds exactly the first file.size() bytes of `source`.
::testing::AssertionResult IsPrefixOf(const std::vector<uint8_t> &file, const void *source, size_t sourceBytes);

} // namespace mv_dump_test

#endif
