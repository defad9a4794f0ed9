// The streaming copies of stream_copy.h against their scalar twins, byte for
// byte: lengths that leave every kind of head and tail around the vector
// steps, every alignment of the destination, sources off the destination's
// alignment, and the QBHD sizes themselves. Guard bytes around the
// destination must stay as they were.
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "refine/simd/stream_copy.h"

namespace MotionVector {
namespace simd {
namespace {

constexpr size_t GUARD = 64;
constexpr uint8_t SENTINEL = 0xA5;
constexpr size_t QBHD_PIXELS = 1472 * 1120;

// Bytes in which each position differs from its neighbours, all 256 values
// present; one more than asked, so that even an empty source has an address.
std::vector<uint8_t> PatternBytes(size_t count)
{
    std::vector<uint8_t> bytes(count + 1);
    uint32_t state = 0x12345678u;
    for (uint8_t &byte : bytes) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<uint8_t>(state >> 24);
    }
    return bytes;
}

struct CopyCase {
    size_t bytes;
    size_t dstOffset; // from a 64-byte boundary
    size_t srcOffset;
};

void PrintTo(const CopyCase &c, std::ostream *os)
{
    *os << c.bytes << " bytes, destination +" << c.dstOffset << ", source +" << c.srcOffset;
}

class StreamCopyTest : public ::testing::TestWithParam<CopyCase> {};

TEST_P(StreamCopyTest, GivesTheScalarTwinsBytesAndWritesNothingElse)
{
    const CopyCase c = GetParam();
    const std::vector<uint8_t> source = PatternBytes(c.srcOffset + c.bytes);
    // Room for a 64-byte boundary, the offset, the copy and a guard on each side.
    const size_t room = 2 * GUARD + 64 + c.dstOffset + c.bytes;
    std::vector<uint8_t> streamed(room, SENTINEL);
    std::vector<uint8_t> scalar(room, SENTINEL);
    const size_t start = GUARD + (64 - reinterpret_cast<uintptr_t>(streamed.data() + GUARD) % 64) % 64 + c.dstOffset;
    const size_t scalarStart = GUARD + (64 - reinterpret_cast<uintptr_t>(scalar.data() + GUARD) % 64) % 64 + c.dstOffset;

    StreamCopy(streamed.data() + start, source.data() + c.srcOffset, c.bytes);
    StreamCopyScalar(scalar.data() + scalarStart, source.data() + c.srcOffset, c.bytes);

    ASSERT_EQ(std::memcmp(streamed.data() + start, scalar.data() + scalarStart, c.bytes), 0);
    EXPECT_EQ(std::memcmp(scalar.data() + scalarStart, source.data() + c.srcOffset, c.bytes), 0);
    for (size_t k = 0; k < room; k++) {
        if (k < start || k >= start + c.bytes) {
            ASSERT_EQ(streamed[k], SENTINEL) << "byte " << static_cast<long long>(k - start) << " from the start";
        }
    }
}

const CopyCase COPY_CASES[] = {
    {0, 0, 0},     {1, 0, 0},      {15, 1, 0},    {16, 0, 0},    {17, 15, 3},   {63, 8, 1},
    {64, 0, 0},    {64, 4, 0},     {65, 0, 7},    {127, 13, 5},  {128, 0, 0},   {129, 1, 1},
    {1000, 2, 9},  {4099, 7, 0},   {4096, 0, 13}, {65536, 12, 3},
    {2 * QBHD_PIXELS * sizeof(float), 0, 0}, // a QBHD flow
    {2 * QBHD_PIXELS * sizeof(float), 4, 1},
};
INSTANTIATE_TEST_SUITE_P(Lengths, StreamCopyTest, ::testing::ValuesIn(COPY_CASES));

struct ConvertCase {
    size_t count;
    size_t dstOffset; // floats from a 64-byte boundary
    size_t srcOffset;
};

void PrintTo(const ConvertCase &c, std::ostream *os)
{
    *os << c.count << " values, destination +" << c.dstOffset << " floats, source +" << c.srcOffset;
}

class StreamBytesToFloatsTest : public ::testing::TestWithParam<ConvertCase> {};

TEST_P(StreamBytesToFloatsTest, GivesTheScalarTwinsBitsAndWritesNothingElse)
{
    const ConvertCase c = GetParam();
    const std::vector<uint8_t> source = PatternBytes(c.srcOffset + c.count);
    const size_t guard = GUARD / sizeof(float);
    const size_t room = 2 * guard + 16 + c.dstOffset + c.count;
    const float sentinel = -7.25f;
    std::vector<float> streamed(room, sentinel);
    std::vector<float> scalar(room, sentinel);
    auto startOf = [&](const std::vector<float> &buffer) {
        const uintptr_t address = reinterpret_cast<uintptr_t>(buffer.data() + guard);
        return guard + (64 - address % 64) % 64 / sizeof(float) + c.dstOffset;
    };
    const size_t start = startOf(streamed);
    const size_t scalarStart = startOf(scalar);

    StreamBytesToFloats(streamed.data() + start, source.data() + c.srcOffset, c.count);
    BytesToFloatsScalar(scalar.data() + scalarStart, source.data() + c.srcOffset, c.count);

    ASSERT_EQ(std::memcmp(streamed.data() + start, scalar.data() + scalarStart, c.count * sizeof(float)), 0);
    for (size_t k = 0; k < c.count; k++) {
        ASSERT_EQ(static_cast<int>(scalar[scalarStart + k]), source[c.srcOffset + k]) << "value " << k;
    }
    for (size_t k = 0; k < room; k++) {
        if (k < start || k >= start + c.count) {
            ASSERT_EQ(std::memcmp(&streamed[k], &sentinel, sizeof(float)), 0)
                << "float " << static_cast<long long>(k - start) << " from the start";
        }
    }
}

const ConvertCase CONVERT_CASES[] = {
    {0, 0, 0},    {1, 1, 0},   {3, 1, 0},    {4, 0, 0},     {15, 0, 1},  {16, 0, 0},
    {16, 3, 0},   {17, 2, 5},  {31, 1, 15},  {32, 0, 0},    {33, 3, 8},  {256, 0, 0},
    {1000, 2, 3}, {4097, 1, 0},
    {QBHD_PIXELS, 0, 0}, // a QBHD frame
    {QBHD_PIXELS, 3, 1},
};
INSTANTIATE_TEST_SUITE_P(Lengths, StreamBytesToFloatsTest, ::testing::ValuesIn(CONVERT_CASES));

} // namespace
} // namespace simd
} // namespace MotionVector
