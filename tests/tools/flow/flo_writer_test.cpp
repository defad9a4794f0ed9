/*
 * Checks the byte layout of an encoded flow field and how it gets to disk. The layout tests call
 * EncodeFlo and pick the result apart through FloatAt and WordAt, which rebuild values from single
 * bytes. The file tests then take EncodeFlo as the yardstick for what WriteFlo puts into a fresh
 * scratch folder, and look at the error text or the folder's contents after failures. One test
 * forks, because the file-size limit it needs would otherwise hold for the whole test process.
 */
#include "flow/flo_writer.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>

#include <gtest/gtest.h>

#include "support/files.h"
#include "support/scratch_dir.h"

namespace mvtool {
namespace {

uint32_t WordAt(const std::vector<uint8_t> &bytes, size_t offset)
{
    // Built from shifts, so the result does not depend on the byte order of the machine running
    // the test. The offset is not checked: callers assert the size of the buffer first.
    return static_cast<uint32_t>(bytes[offset]) | static_cast<uint32_t>(bytes[offset + 1]) << 8 |
           static_cast<uint32_t>(bytes[offset + 2]) << 16 | static_cast<uint32_t>(bytes[offset + 3]) << 24;
}

float FloatAt(const std::vector<uint8_t> &bytes, size_t offset)
{
    const uint32_t word = WordAt(bytes, offset);
    float value;
    // Copies the bit pattern; a cast would convert the number, and reading through a float pointer
    // would break the aliasing rules.
    std::memcpy(&value, &word, sizeof(value));
    return value;
}

TEST(FloWriter, HeaderIsTagWidthHeightLittleEndian)
{
    // 300 x 2 puts a non-zero second byte into the width, so a byte-order
    // mistake shows.
    const int width = 300;
    const int height = 2;
    const std::vector<float> u(width * height, 0.0f);
    const std::vector<float> v(width * height, 0.0f);
    const std::vector<uint8_t> bytes = EncodeFlo(u.data(), v.data(), width, height);

    ASSERT_EQ(bytes.size(), FLO_HEADER_BYTES + static_cast<size_t>(width) * height * 8);
    const std::vector<uint8_t> header(bytes.begin(), bytes.begin() + 12);
    // The width 300 is 0x012C, stored as 2C 01 00 00. The four letters are also the bytes of the
    // float 202021.25, which the last check reads back.
    const std::vector<uint8_t> expected = {'P', 'I', 'E', 'H', 0x2C, 0x01, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00};
    EXPECT_EQ(header, expected);
    EXPECT_EQ(FloatAt(bytes, 0), 202021.25f);
}

TEST(FloWriter, PlanesAreInterleavedPerPixelInRowOrder)
{
    const int width = 3;
    const int height = 2;
    std::vector<float> u(width * height);
    std::vector<float> v(width * height);
    for (int i = 0; i < width * height; ++i) {
        // Each sample has a value of its own, so a swapped plane or pixel shows. Pixel 4 has u =
        // 40.5 at byte 12 + 32 = 44 and v = -40.25 at byte 48. The values are exact in binary, so
        // they can be compared for equality.
        u[i] = 10.0f * i + 0.5f;
        v[i] = -10.0f * i - 0.25f;
    }
    const std::vector<uint8_t> bytes = EncodeFlo(u.data(), v.data(), width, height);
    ASSERT_EQ(bytes.size(), 12u + 6u * 8u);
    for (int i = 0; i < width * height; ++i) {
        EXPECT_EQ(FloatAt(bytes, 12 + 8 * i), u[i]) << "u of pixel " << i;
        EXPECT_EQ(FloatAt(bytes, 16 + 8 * i), v[i]) << "v of pixel " << i;
    }
}

TEST(FloWriter, FloatsAreStoredLeastSignificantByteFirst)
{
    const float u[] = {1.0f};    // 0x3F800000
    const float v[] = {-2.5f};   // 0xC0200000
    const std::vector<uint8_t> bytes = EncodeFlo(u, v, 1, 1);
    const std::vector<uint8_t> payload(bytes.begin() + 12, bytes.end());
    const std::vector<uint8_t> expected = {0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x20, 0xC0};
    EXPECT_EQ(payload, expected);
}

TEST(FloWriter, WritesExactlyTheEncodedBytes)
{
    const std::string dir = mvtool_test::FreshScratchDir();
    const float u[] = {1.5f, -3.0f, 0.0f, 7.25f};
    const float v[] = {0.125f, 2.0f, -0.0f, -9.5f};
    const std::string path = dir + "/four.flo";
    std::string error;
    ASSERT_TRUE(WriteFlo(path, u, v, 2, 2, &error)) << error;
    EXPECT_EQ(mvtool_test::ReadBytes(path), EncodeFlo(u, v, 2, 2));
}

TEST(FloWriter, ReportsAFolderThatDoesNotExist)
{
    const std::string dir = mvtool_test::FreshScratchDir();
    const float u[] = {0.0f};
    const std::string path = dir + "/missing/one.flo";
    std::string error;
    EXPECT_FALSE(WriteFlo(path, u, u, 1, 1, &error));
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(path));
}

// A write that stops part way (here at a file-size limit, which holds for
// root too) leaves neither a truncated file nor a temporary one.
TEST(FloWriter, WriteFailingPartWayLeavesNothing)
{
    const std::string dir = mvtool_test::FreshScratchDir();
    const std::string path = dir + "/full.flo";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The signal's default action would kill the child before WriteFlo could return an error
        // or tidy up.
        std::signal(SIGXFSZ, SIG_IGN);   // the write then fails with EFBIG
        const struct rlimit limit = {4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        // The encoded field takes 12 + 768 * 576 * 8 = 3538956 bytes, far above the limit of 4096.
        const std::vector<float> u(768 * 576, 1.0f);
        std::string error;
        bool written = true;
        try {
            written = WriteFlo(path, u.data(), u.data(), 768, 576, &error);
        } catch (...) {
            // An exception let out of here would carry the child back into the test runner as a
            // second copy of it.
            _exit(2);
        }
        // The child reports through its exit code alone, 0 for the expected failure, since a gtest
        // failure recorded in it would not reach the parent.
        _exit(!written && error.find("cannot write " + path) != std::string::npos ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    EXPECT_EQ(mvtool_test::NamesIn(dir), std::vector<std::string>{});
}

TEST(FloWriter, ReplacesAnOlderFileOnlyWhenComplete)
{
    const std::string dir = mvtool_test::FreshScratchDir();
    const float one[] = {1.0f};
    const float two[] = {2.0f};
    const std::string path = dir + "/a.flo";
    std::string error;
    ASSERT_TRUE(WriteFlo(path, one, one, 1, 1, &error)) << error;
    ASSERT_TRUE(WriteFlo(path, two, two, 1, 1, &error)) << error;
    EXPECT_EQ(mvtool_test::ReadBytes(path), EncodeFlo(two, two, 1, 1));
    EXPECT_EQ(mvtool_test::NamesIn(dir), std::vector<std::string>{"a.flo"});
}

} // namespace
} // namespace mvtool
