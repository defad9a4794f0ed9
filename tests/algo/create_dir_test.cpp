#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dump_fixture.h"
#include "algo/mv_dump_writer.h"

namespace fs = std::filesystem;

namespace mv_test {
namespace {

using MotionVector::MvCreateDir;

class CreateDirTest : public DumpTest {
protected:
    const std::string base = std::string(MV_TEST_DUMP_ROOT) + "/createdir";

    void SetUp() override
    {
        DumpTest::SetUp();
        fs::create_directories(base);
    }
};

TEST_F(CreateDirTest, NullPathFailsWithoutLog)
{
    EXPECT_EQ(MvCreateDir(nullptr), -1);
    EXPECT_TRUE(LinesAre(log.Lines(), {}));
}

TEST_F(CreateDirTest, ExistingDirectoryIsKept)
{
    const std::string path = base + "/present";
    fs::create_directory(path);
    std::ofstream(path + "/kept") << "x";

    EXPECT_EQ(MvCreateDir(path.c_str()), 0);
    EXPECT_TRUE(LinesAre(log.Lines(), {{Level::Info, "directory " + path + " already exist\n"}}));
    EXPECT_TRUE(fs::exists(path + "/kept"));
}

TEST_F(CreateDirTest, MissingDirectoryIsCreatedWithMode0755)
{
    const std::string path = base + "/made";
    const mode_t mask = umask(0);
    umask(mask);

    EXPECT_EQ(MvCreateDir(path.c_str()), 0);
    EXPECT_TRUE(LinesAre(log.Lines(), {{Level::Info, "directory " + path + " is not exist, create ..."}}));
    struct stat status {};
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    EXPECT_EQ(status.st_mode & 07777, 0755u & ~mask);

    // Once made, it is found.
    log.Clear();
    EXPECT_EQ(MvCreateDir(path.c_str()), 0);
    EXPECT_TRUE(LinesAre(log.Lines(), {{Level::Info, "directory " + path + " already exist\n"}}));
}

// Another dump may create the directory between the look and the mkdir; then
// it opens on a second look. A directory that exists but still cannot be
// opened is a failure like any other, and no file may be written into it.
TEST_F(CreateDirTest, ExistingDirectoryThatCannotBeOpenedFails)
{
    const std::string path = base + "/unopenable";
    fs::create_directory(path);
    // No descriptor left for opendir: it fails even where permissions would
    // not stop this process (root).
    rlimit previous {};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &previous), 0);
    const int lowestFree = dup(0);
    ASSERT_GE(lowestFree, 0);
    close(lowestFree);
    rlimit exhausted = previous;
    exhausted.rlim_cur = static_cast<rlim_t>(lowestFree);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &exhausted), 0);
    const int result = MvCreateDir(path.c_str());
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &previous), 0);

    EXPECT_EQ(result, -1);
    EXPECT_TRUE(LinesAre(log.Lines(), {{Level::Info, "directory " + path + " is not exist, create ..."},
                                       {Level::Error, "create dir " + path + " failed."}}));
}

struct UncreatableCase {
    const char *name;
    const char *relativePath;
    bool regularFileInPlace;
};

class CreateDirFailure : public CreateDirTest, public ::testing::WithParamInterface<UncreatableCase> {};

TEST_P(CreateDirFailure, LogsAndFails)
{
    const UncreatableCase &c = GetParam();
    const std::string path = base + "/" + c.relativePath;
    if (c.regularFileInPlace) {
        std::ofstream(path) << "not a directory";
    }

    EXPECT_EQ(MvCreateDir(path.c_str()), -1);
    EXPECT_TRUE(LinesAre(log.Lines(), {{Level::Info, "directory " + path + " is not exist, create ..."},
                                       {Level::Error, "create dir " + path + " failed."}}));
    EXPECT_FALSE(fs::is_directory(path));
    EXPECT_EQ(fs::exists(path), c.regularFileInPlace);
}

INSTANTIATE_TEST_SUITE_P(Paths, CreateDirFailure,
    ::testing::Values(UncreatableCase {"ParentMissing", "missing/child", false},
                      UncreatableCase {"RegularFileOfThatName", "file", true}),
    [](const ::testing::TestParamInfo<UncreatableCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace mv_test
