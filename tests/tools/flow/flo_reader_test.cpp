/*
 * Tests reading .flo files: a 12-byte header of tag, width and height, then one pair of floats per
 * vector. OpenCV serves as the independent second party, writing a file for ReadFlo and reading
 * one made by WriteFlo, so that an error shared by the tool's reader and writer cannot hide.
 * Damaged files are built from Header and must each be refused with their own message. The last
 * test runs the reader in a child process with little memory, to prove that the file's length is
 * checked before space is allocated.
 */
#include "flow/flo_reader.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include <gtest/gtest.h>
#include <opencv2/video/tracking.hpp>

#include "flow/flo_writer.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace mvtool {
namespace {

namespace fs = std::filesystem;

using mvtool_test::WriteBytes;

// 300 columns put a non-zero second byte into the width; the values mix
// signs, fractions, large magnitudes and the unknown-flow marker.
cv::Mat PatternFlow(int width, int height)
{
    cv::Mat flow(height, width, CV_32FC2);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The comparison counts as 0 or 1, so only column 7 gets the large v: at (7, 0) the
            // vector is (-5.75, 30000).
            flow.at<cv::Vec2f>(y, x) = cv::Vec2f(0.25f * x - 7.5f + 1e-3f * y, -0.125f * y + 3e4f * (x == 7));
        }
    }
    // Row 1, column 2 must exist, so the pattern needs at least 3 columns and 2 rows.
    flow.at<cv::Vec2f>(1, 2) = cv::Vec2f(1e9f, 1e9f);
    return flow;
}

// Compares the separate u and v planes with OpenCV's interleaved pairs. Equality is exact because
// the floats are stored as they are, with no rounding on the way. A failed ASSERT leaves only this
// helper; the calling test goes on.
void ExpectSameFlow(const Flow &flow, const cv::Mat &expected)
{
    ASSERT_EQ(flow.width, expected.cols);
    ASSERT_EQ(flow.height, expected.rows);
    for (int y = 0; y < expected.rows; ++y) {
        for (int x = 0; x < expected.cols; ++x) {
            const size_t i = static_cast<size_t>(y) * expected.cols + x;
            const cv::Vec2f uv = expected.at<cv::Vec2f>(y, x);
            ASSERT_EQ(flow.U()[i], uv[0]) << x << "," << y;
            ASSERT_EQ(flow.V()[i], uv[1]) << x << "," << y;
        }
    }
}

// The fields are copied in the machine's byte order, which matches the file format on a
// little-endian machine: a width of 300 becomes 2C 01 00 00.
std::vector<uint8_t> Header(float tag, int32_t width, int32_t height)
{
    std::vector<uint8_t> bytes(12);
    std::memcpy(bytes.data(), &tag, 4);
    std::memcpy(bytes.data() + 4, &width, 4);
    std::memcpy(bytes.data() + 8, &height, 4);
    return bytes;
}

TEST(FloReader, ReadsWhatOpenCvWrites)
{
    const std::string path = mvtool_test::FreshScratchDir() + "/opencv.flo";
    const cv::Mat expected = PatternFlow(300, 3);
    ASSERT_TRUE(cv::writeOpticalFlow(path, expected));
    Flow flow;
    std::string error;
    ASSERT_TRUE(ReadFlo(path, &flow, &error)) << error;
    ExpectSameFlow(flow, expected);
}

TEST(FloReader, ReadsWhatTheToolWritesAsOpenCvDoes)
{
    const std::string path = mvtool_test::FreshScratchDir() + "/tool.flo";
    const cv::Mat interleaved = PatternFlow(300, 3);
    cv::Mat planes[2];
    cv::split(interleaved, planes);
    std::string error;
    // WriteFlo receives bare pointers and no row stride, so each plane must lie in memory without
    // gaps, as the ones that split allocates do.
    ASSERT_TRUE(WriteFlo(path, planes[0].ptr<float>(), planes[1].ptr<float>(), 300, 3, &error)) << error;
    Flow flow;
    ASSERT_TRUE(ReadFlo(path, &flow, &error)) << error;
    ExpectSameFlow(flow, interleaved);
    ExpectSameFlow(flow, cv::readOpticalFlow(path));
}

TEST(FloReader, RefusesFilesThatAreNotACompleteFlow)
{
    const std::string dir = mvtool_test::FreshScratchDir();
    std::vector<uint8_t> complete = Header(FLO_TAG, 4, 3);
    // 12 bytes of header and 4 * 3 vectors of 8 bytes make 108. The cut and longer variants differ
    // from it by one byte each way, so the length must match exactly.
    complete.resize(12 + 4 * 3 * 8, 0);
    const std::vector<uint8_t> cut(complete.begin(), complete.end() - 1);
    std::vector<uint8_t> longer = complete;
    longer.push_back(0);
    // These 16 bytes are long enough for a header, so the refusal must come from the tag and not
    // from the length.
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    struct Case {
        const char *name;
        std::vector<uint8_t> bytes;
        const char *message;
    };
    // The overflow case declares about 2^62 vectors. At 8 bytes each that is about 2^65, too much
    // for 64 bits, so the limit has to be applied before a byte size is worked out.
    const Case cases[] = {
        {"empty.flo", {}, "too short for a .flo header (0 bytes)"},
        {"header.flo", {'P', 'I', 'E', 'H', 4, 0}, "too short for a .flo header (6 bytes)"},
        {"picture.flo", png, "not a .flo file (it does not start with the tag PIEH)"},
        {"big_endian.flo", {'H', 'E', 'I', 'P', 0, 0, 0, 4, 0, 0, 0, 3},
         "not a .flo file (it does not start with the tag PIEH)"},
        {"zero.flo", Header(FLO_TAG, 0, 3), "declares an empty flow of 0x3"},
        {"negative.flo", Header(FLO_TAG, 4, -3), "declares an empty flow of 4x-3"},
        {"huge.flo", Header(FLO_TAG, 100000, 100000),
         "declares 100000x100000 vectors, above the limit of 64 million"},
        {"overflow.flo", Header(FLO_TAG, 2147483647, 2147483647),
         "declares 2147483647x2147483647 vectors, above the limit of 64 million"},
        {"cut.flo", cut, "holds 107 bytes, a 4x3 flow takes 108 (the file is cut short)"},
        {"longer.flo", longer, "holds 109 bytes, a 4x3 flow takes 108"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir + "/" + c.name;
        WriteBytes(path, c.bytes);
        Flow flow;
        std::string error;
        EXPECT_FALSE(ReadFlo(path, &flow, &error));
        EXPECT_EQ(error, path + ": " + c.message);
        // A refused file leaves no vectors behind that a caller could take for a result.
        EXPECT_TRUE(flow.planes.empty());
    }
    // The complete file of the same size is read, so the cases above fail for
    // their own reason.
    WriteBytes(dir + "/complete.flo", complete);
    Flow flow;
    std::string error;
    EXPECT_TRUE(ReadFlo(dir + "/complete.flo", &flow, &error)) << error;
    EXPECT_EQ(flow.planes, std::vector<float>(24, 0.0f));
}

TEST(FloReader, NamesMissingFilesAndDirectories)
{
    const std::string dir = mvtool_test::FreshScratchDir();
    // On Linux a directory can be opened for reading and fails only later, so it needs a check and
    // a message of its own.
    fs::create_directories(dir + "/folder.flo");
    Flow flow;
    std::string error;
    EXPECT_FALSE(ReadFlo(dir + "/absent.flo", &flow, &error));
    EXPECT_EQ(error, dir + "/absent.flo: no such file");
    EXPECT_FALSE(ReadFlo(dir + "/folder.flo", &flow, &error));
    EXPECT_EQ(error, dir + "/folder.flo: a directory, not a .flo file");
}

TEST(FloReader, LargeDeclaredSizeOfAShortFileAllocatesNothing)
{
    // 8000 x 8000 is within the limit, but the vectors would take 512 MB:
    // under a 256 MB address-space limit the length check must come first.
    const std::string path = mvtool_test::FreshScratchDir() + "/short.flo";
    // 8000 * 8000 * 8 + 12 = 512000012 bytes are declared, and the file is then filled up to only
    // 4096.
    std::vector<uint8_t> bytes = Header(FLO_TAG, 8000, 8000);
    bytes.resize(4096, 0);
    WriteBytes(path, bytes);
    // The memory limit cannot be confined to one call, so it is set in a child and the test
    // process keeps its own.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const struct rlimit limit = {256u << 20, 256u << 20};
        setrlimit(RLIMIT_AS, &limit);
        Flow flow;
        std::string error;
        bool read = true;
        // A failed allocation would throw here; it becomes exit code 2 instead of running on into
        // the test framework's copy in the child.
        try {
            read = ReadFlo(path, &flow, &error);
        } catch (...) {
            _exit(2);
        }
        // _exit ends the child at once, without exit handlers or a second flush of output buffered
        // before the fork. The result travels in the exit code alone.
        _exit(!read && error.find("holds 4096 bytes, a 8000x8000 flow takes 512000012") != std::string::npos ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit code, so this must hold before WEXITSTATUS means
    // anything.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: wrong error, 2: it allocated for the declared size";
}

} // namespace
} // namespace mvtool
