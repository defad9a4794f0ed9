/*
 * Gives the running test an empty folder named after its suite and name; a second call in the same
 * test empties it again.
 */
#include "scratch_dir.h"

#include <filesystem>

#include <gtest/gtest.h>

namespace mvtool_test {

std::string FreshScratchDir()
{
    // This is null outside a running test, so call it only from within one.
    const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    // Parameterized tests have '/' in their names, which would nest folders.
    for (char &c : name) {
        if (c == '/') {
            c = '_';
        }
    }
    const std::filesystem::path dir = std::filesystem::path(MV_TOOL_SCRATCH) / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string();
}

} // namespace mvtool_test
