/*
 * Gives the running test an empty folder named after it and deletes that folder once the test has
 * passed. Both ends get the path from ScratchDirOf, so a change to the naming reaches both.
 */
#include "support/scratch_dir.h"

#include <filesystem>

#include <gtest/gtest.h>

namespace mvtool_test {
namespace {

std::filesystem::path ScratchDirOf(const ::testing::TestInfo &info)
{
    std::string name = std::string(info.test_suite_name()) + "." + info.name();
    // Parameterized tests have '/' in their names, which would make nested folders.
    for (char &c : name) {
        if (c == '/') {
            c = '_';
        }
    }
    return std::filesystem::path(MV_TOOL_SCRATCH) / name;
}

// A passing test's scratch folder goes when it ends; a failing one's stays
// to look at.
class RemoveScratchOfPassedTests : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo &info) override
    {
        if (info.result() != nullptr && info.result()->Passed()) {
            std::error_code ignored;
            std::filesystem::remove_all(ScratchDirOf(info), ignored);
        }
    }
};

// Installed during static initialisation; GoogleTest then owns the listener and deletes it.
const bool REMOVER_INSTALLED = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new RemoveScratchOfPassedTests);
    return true;
}();

} // namespace

std::string FreshScratchDir()
{
    // current_test_info() is null outside a test, so this needs a running one.
    const std::filesystem::path dir = ScratchDirOf(*::testing::UnitTest::GetInstance()->current_test_info());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string();
}

} // namespace mvtool_test
