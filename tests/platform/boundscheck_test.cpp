// The bounds-checked functions: result codes and what is left in the
// destination on every failure.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "securec.h"

namespace {

// Calls memcpy_s, memset_s and snprintf_s with good, rejected and truncating arguments, and
// compares the result code as well as the bytes afterwards. The table cases each build a fresh
// Buffers, call the function on its dest, and compare Dest() with an expected picture of eight
// characters. The overlap and adjacency tests use local arrays instead and render them through the
// same Show, so one notation serves all memcpy_s and memset_s checks.
constexpr size_t kSize = 8;

// A destination filled with a marker, with a source pattern beside it.
struct Buffers {
    unsigned char dest[kSize];
    unsigned char src[kSize];
    Buffers()
    {
        std::memset(dest, 0x5a, sizeof(dest));
        for (size_t i = 0; i < kSize; ++i) {
            // Source bytes start at 1, so a zero in the destination can only come from a reset,
            // not from a copy.
            src[i] = static_cast<unsigned char>(i + 1);
        }
    }
    std::string Dest() const { return Show(dest, kSize); }
    static std::string Show(const unsigned char *bytes, size_t count)
    {
        std::string shown;
        for (size_t i = 0; i < count; ++i) {
            // A byte b becomes the character b places after '0', modulo 64: 0 shows as '0', 10 as
            // ':', 12 as '<'. The dot sorts before '0', so a written byte cannot look like an
            // untouched one.
            shown += bytes[i] == 0x5a ? '.' : static_cast<char>('0' + bytes[i] % 64);
        }
        return shown;
    }
};

enum class Src { Pattern, Null };

struct CopyCase {
    const char *name;
    // The call gets null, while the real buffer is still compared and has to stay all dots.
    bool nullDest;
    // The size the function is told, which may differ from the real kSize; a smaller one shows
    // whether bytes past it are left alone.
    size_t destMax;
    Src src;
    size_t count;
    int result;
    std::string dest;   // '.' untouched, digits the bytes
};

// GoogleTest finds this by argument lookup and prints the case name instead of the raw bytes of
// the struct.
void PrintTo(const CopyCase &c, std::ostream *os)
{
    *os << c.name;
}

class MemcpyS : public testing::TestWithParam<CopyCase> {};

TEST_P(MemcpyS, ReturnsItsCodeAndLeavesTheDestinationAsDocumented)
{
    const CopyCase &c = GetParam();
    Buffers b;
    void *dest = c.nullDest ? nullptr : b.dest;
    const void *src = c.src == Src::Null ? nullptr : b.src;
    EXPECT_EQ(memcpy_s(dest, c.destMax, src, c.count), c.result);
    EXPECT_EQ(b.Dest(), c.dest);
}

// A reset covers destMax bytes, not count: with destMax 6 and count 7 six bytes turn zero and two
// keep the marker. A destMax of 0 is a range error even when count is 0. The names become test
// name suffixes, so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, MemcpyS,
    testing::Values(CopyCase{"copies", false, kSize, Src::Pattern, 5, EOK, "12345..."},
                    CopyCase{"copies_whole_destination", false, kSize, Src::Pattern, kSize, EOK, "12345678"},
                    CopyCase{"count_zero", false, kSize, Src::Pattern, 0, EOK, "........"},
                    CopyCase{"dest_max_zero", false, 0, Src::Pattern, 0, SECUREC_ERANGE, "........"},
                    CopyCase{"dest_max_too_large", false, SECUREC_MEM_MAX_LEN + 1, Src::Pattern, 1, SECUREC_ERANGE,
                             "........"},
                    CopyCase{"null_dest", true, kSize, Src::Pattern, 1, SECUREC_EINVAL, "........"},
                    CopyCase{"null_src_resets", false, kSize, Src::Null, 1, SECUREC_EINVAL_AND_RESET, "00000000"},
                    CopyCase{"count_over_dest_max_resets", false, 6, Src::Pattern, 7, SECUREC_ERANGE_AND_RESET,
                             "000000.."}),
    [](const testing::TestParamInfo<CopyCase> &info) { return info.param.name; });

TEST(MemcpyS, OverlapResetsTheDestination)
{
    unsigned char buffer[12];
    for (int i = 0; i < 12; ++i) {
        buffer[i] = static_cast<unsigned char>(i + 1);
    }
    // Destination starts inside the source.
    EXPECT_EQ(memcpy_s(buffer + 2, 6, buffer, 4), SECUREC_EOVERLAP_AND_RESET);
    // Source is bytes 0 to 3 and destination bytes 2 to 5, so 2 and 3 are shared. All 6 bytes of
    // destMax are zeroed, indexes 2 to 7, though count was 4.
    EXPECT_EQ(Buffers::Show(buffer, 12), std::string("12") + "000000" + "9:;<");
    // The first call zeroed part of the array, so it is filled again.
    for (int i = 0; i < 12; ++i) {
        buffer[i] = static_cast<unsigned char>(i + 1);
    }
    // Source starts inside the destination.
    EXPECT_EQ(memcpy_s(buffer, 6, buffer + 3, 4), SECUREC_EOVERLAP_AND_RESET);
    // Here only index 3 is shared, and that one byte is enough for the overlap result.
    EXPECT_EQ(Buffers::Show(buffer, 12), std::string("000000") + "789:;<");
}

TEST(MemcpyS, AdjacentRegionsAndTheSameRegionAreNoOverlap)
{
    unsigned char buffer[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // The destination ends at index 3 and the source starts at index 4, so touching ranges still
    // copy.
    EXPECT_EQ(memcpy_s(buffer, 4, buffer + 4, 4), EOK);
    EXPECT_EQ(Buffers::Show(buffer, 8), "56785678");
    // Identical pointers are accepted, and the content stays as it was.
    EXPECT_EQ(memcpy_s(buffer, 8, buffer, 8), EOK);
    EXPECT_EQ(Buffers::Show(buffer, 8), "56785678");
}

struct SetCase {
    const char *name;
    bool nullDest;
    size_t destMax;
    size_t count;
    int result;
    std::string dest;
};

void PrintTo(const SetCase &c, std::ostream *os)
{
    *os << c.name;
}

class MemsetS : public testing::TestWithParam<SetCase> {};

TEST_P(MemsetS, ReturnsItsCodeAndFillsAsDocumented)
{
    const SetCase &c = GetParam();
    Buffers b;
    void *dest = c.nullDest ? nullptr : b.dest;
    // The fill value 3 shows as '3', distinct from both the marker and a zeroed byte.
    EXPECT_EQ(memset_s(dest, c.destMax, 3, c.count), c.result);
    EXPECT_EQ(b.Dest(), c.dest);
}

// Where memcpy_s zeroes the destination on a too large count, memset_s writes its fill value up to
// destMax: 5 of the 8 bytes here.
INSTANTIATE_TEST_SUITE_P(
    Cases, MemsetS,
    testing::Values(SetCase{"fills", false, kSize, 3, EOK, "333....."},
                    SetCase{"fills_whole_destination", false, kSize, kSize, EOK, "33333333"},
                    SetCase{"count_zero", false, kSize, 0, EOK, "........"},
                    SetCase{"dest_max_zero", false, 0, 0, SECUREC_ERANGE, "........"},
                    SetCase{"dest_max_too_large", false, SECUREC_MEM_MAX_LEN + 1, 1, SECUREC_ERANGE, "........"},
                    SetCase{"null_dest", true, kSize, 1, SECUREC_EINVAL, "........"},
                    // Too many: the whole destination is filled, and the call reports it.
                    SetCase{"count_over_dest_max", false, 5, 6, SECUREC_ERANGE_AND_RESET, "33333..."}),
    [](const testing::TestParamInfo<SetCase> &info) { return info.param.name; });

TEST(SnprintfS, WritesTheTextAndReturnsItsLength)
{
    char text[16];
    // The length excludes the terminator: 4 for "dir/", 5 for "flow_" and 4 digits make 13.
    EXPECT_EQ(snprintf_s(text, sizeof(text), sizeof(text) - 1, "%s/flow_%04d", "dir", 7), 13);
    EXPECT_STREQ(text, "dir/flow_0007");
    // Exactly as long as the destination allows.
    EXPECT_EQ(snprintf_s(text, sizeof(text), sizeof(text) - 1, "%015d", 1), 15);
    EXPECT_STREQ(text, "000000000000001");
}

TEST(SnprintfS, TruncationWithACountOfAtLeastTheDestinationLeavesAnEmptyString)
{
    char text[8];
    for (size_t count : {sizeof(text), sizeof(text) + 1, size_t{100}}) {
        // Refilled each round, so the empty string must come from this call.
        std::memset(text, 'x', sizeof(text));
        EXPECT_EQ(snprintf_s(text, sizeof(text), count, "%s", "far too long"), -1) << count;
        EXPECT_STREQ(text, "") << count;
    }
}

TEST(SnprintfS, TruncationAtACountBelowTheDestinationKeepsTheFirstCountCharacters)
{
    char text[8];
    // The result is -1 although four characters and a terminator were stored, so a caller cannot
    // take -1 to mean an empty text.
    EXPECT_EQ(snprintf_s(text, sizeof(text), 4, "%s", "abcdefgh"), -1);
    EXPECT_STREQ(text, "abcd");
    EXPECT_EQ(snprintf_s(text, sizeof(text), sizeof(text) - 1, "%s", "far too long"), -1);
    EXPECT_STREQ(text, "far too");
}

TEST(SnprintfS, InvalidArgumentsFail)
{
    char text[8] = "keep";
    EXPECT_EQ(snprintf_s(nullptr, sizeof(text), 7, "%d", 1), -1);
    EXPECT_EQ(snprintf_s(text, 0, 7, "%d", 1), -1);
    // A destMax of 0 leaves no room even for a terminator, so the text has to be unchanged.
    EXPECT_STREQ(text, "keep");
    const char *noFormat = nullptr;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-security"
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    EXPECT_EQ(snprintf_s(text, sizeof(text), 7, noFormat), -1);
#pragma GCC diagnostic pop
    // With a usable destination, a null format does empty the text, unlike the two calls before.
    EXPECT_STREQ(text, "");
}

} // namespace
