#include "cli/dump_folder.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "support/scratch_dir.h"

namespace mvtool {
namespace {

TEST(DumpFolder, DevicePathUnderAHostPrefix)
{
    EXPECT_EQ(DumpFolder(""), "/data/vendor/camera/motionvector/");
    EXPECT_EQ(DumpFolder("/build/dumproot"), "/build/dumproot/data/vendor/camera/motionvector/");
}

TEST(DumpFolder, CreatesTheFoldersAboveTheDumpFolderOnly)
{
    const std::string root = mvtool_test::FreshScratchDir() + "/root";
    std::string note;
    ASSERT_TRUE(PrepareDumpFolder(root, &note)) << note;
    EXPECT_TRUE(std::filesystem::is_directory(root + "/data/vendor/camera"));
    // The last folder is the library's to make (and to log).
    EXPECT_FALSE(std::filesystem::exists(root + "/data/vendor/camera/motionvector"));
    // Once there, preparing again is fine.
    EXPECT_TRUE(PrepareDumpFolder(root, &note)) << note;
}

TEST(DumpFolder, ReportsAParentThatCannotBeMade)
{
    const std::string dir = mvtool_test::FreshScratchDir();
    // A file where the prefix's folder would go.
    { std::ofstream(dir + "/file") << "x"; }
    std::string note;
    EXPECT_FALSE(PrepareDumpFolder(dir + "/file", &note));
    EXPECT_NE(note.find(dir + "/file/data/vendor/camera is missing"), std::string::npos) << note;
}

} // namespace
} // namespace mvtool
