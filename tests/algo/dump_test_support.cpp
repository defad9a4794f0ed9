#include "dump_test_support.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "algo/mv_dump_writer.h"
#include "npu/npu_host.h"

namespace fs = std::filesystem;

namespace mv_dump_test {

void DumpTest::SetUp()
{
    npu_host::Reset();
    MotionVector::MvResetDumpCountersForTest();
    fs::remove_all(MV_TEST_DUMP_ROOT);
    fs::create_directories(Parent());
    log.Clear();
}

void DumpTest::TearDown()
{
    mv_test::ExpectRuntimeLeftClean();
}

std::string DumpTest::Dir()
{
    return MotionVector::MvDumpDirectory();
}

std::string DumpTest::Parent()
{
    return std::string(MV_TEST_DUMP_ROOT) + "/data/vendor/camera";
}

std::vector<std::string> DumpTest::Files()
{
    return mv_test::EntryNames(Dir());
}

std::vector<uint8_t> DumpTest::Read(const std::string &name)
{
    return mv_test::FileBytes(Dir() + name);
}

Expected DumpTest::CreatingLine()
{
    return {Level::Info, "directory " + Dir() + " is not exist, create ..."};
}

Expected DumpTest::ExistingLine()
{
    return {Level::Info, "directory " + Dir() + " already exist\n"};
}

std::vector<uint8_t> PatternBytes(size_t bytes, uint32_t seed)
{
    std::vector<uint8_t> data(bytes);
    uint32_t state = seed * 2654435761u + 1u;
    for (size_t i = 0; i < bytes; i++) {
        // The arithmetic wraps at 32 bits and the top byte is taken. With seed 0 the state goes
        // from 1 to 1015568748, so the first byte is 60. The same seed gives the same bytes on
        // each run.
        state = state * 1664525u + 1013904223u;
        data[i] = static_cast<uint8_t>(state >> 24);
    }
    return data;
}

::testing::AssertionResult IsPrefixOf(const std::vector<uint8_t> &file, const void *source, size_t sourceBytes)
{
    // This bound also keeps std::mismatch inside the source. An empty file passes as a prefix, so
    // a test that needs a certain length must check the size itself.
    if (file.size() > sourceBytes) {
        return ::testing::AssertionFailure() << "file of " << file.size() << " bytes, source of " << sourceBytes;
    }
    const uint8_t *bytes = static_cast<const uint8_t *>(source);
    const auto mismatch = std::mismatch(file.begin(), file.end(), bytes);
    if (mismatch.first != file.end()) {
        const size_t at = static_cast<size_t>(mismatch.first - file.begin());
        return ::testing::AssertionFailure() << "byte " << at << " is " << int(file[at]) << ", source has "
                                             << int(bytes[at]);
    }
    return ::testing::AssertionSuccess();
}

} // namespace mv_dump_test
