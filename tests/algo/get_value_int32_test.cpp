/*
 * Checks how GetValueInt32 turns the text of a system parameter into an int, and when it returns
 * the caller's default instead. A test stores a text under KEY with SetParameter and reads it back
 * by the same key. One table covers parsed values and another the preservation of errno, while
 * separate tests cover an absent parameter, a null key and the length limit.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "algo/get_value_int32.h"
#include "syspara/parameter.h"
#include "syspara/parameter_host.h"

namespace {

const char KEY[] = "vendor.camera.motionvector.fov.dump";

// The parameters outlive a single test, so they are cleared on both sides: a leftover value would
// defeat the test for an absent parameter.
class GetValueInt32Test : public ::testing::Test {
protected:
    void SetUp() override { ClearParameters(); }
    void TearDown() override { ClearParameters(); }
};

// A text that starts with a number yields that number, and the default is for texts without one or
// out of range. So {"08", 7, 0} expects 0: the leading 0 selects octal, parsing stops at the 8,
// and the 0 read so far counts.
struct ValueCase {
    const char *text;
    int defaultValue;
    int expected;
};

class GetValueInt32Values : public GetValueInt32Test, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(GetValueInt32Values, ReadsTextAsCIntegerOrDefault)
{
    const ValueCase &c = GetParam();
    ASSERT_EQ(SetParameter(KEY, c.text), 0);
    EXPECT_EQ(GetValueInt32(KEY, c.defaultValue), c.expected) << "value \"" << c.text << "\"";
}

// 4294967296 is 2 to the 32nd, whose low 32 bits are 0. With a default of 0 plain narrowing would
// pass too; the row with default 7 proves the range check. The lowest int is written as a
// subtraction because 2147483648 does not fit an int literal.
INSTANTIATE_TEST_SUITE_P(Texts, GetValueInt32Values,
    ::testing::Values(
        // Switch values of the dump parameter.
        ValueCase {"1", 0, 1}, ValueCase {"-1", 0, -1}, ValueCase {"0x10", 0, 16}, ValueCase {"010", 0, 8},
        ValueCase {"0", 0, 0}, ValueCase {"abc", 0, 0}, ValueCase {"", 0, 0}, ValueCase {"1abc", 0, 1},
        ValueCase {"4294967296", 0, 0}, ValueCase {"2147483648", 0, 0},
        // A default of its own tells a parsed 0 from the default.
        ValueCase {"0", 7, 0}, ValueCase {"abc", 7, 7}, ValueCase {"", 7, 7}, ValueCase {"4294967296", 7, 7},
        ValueCase {"2147483648", 7, 7}, ValueCase {"-2147483649", 7, 7},
        // The int32 limits themselves are values.
        ValueCase {"2147483647", 7, 2147483647}, ValueCase {"-2147483648", 7, -2147483647 - 1},
        // Beyond intmax_t: strtoimax saturates and reports ERANGE.
        ValueCase {"99999999999999999999999", 7, 7}, ValueCase {"-99999999999999999999999", 7, 7},
        // Base 0: blanks and sign, both hex prefixes, octal stops at 8.
        ValueCase {"  \t42", 7, 42}, ValueCase {"+5", 7, 5}, ValueCase {"-0x10", 7, -16}, ValueCase {"0X1f", 7, 31},
        ValueCase {"08", 7, 0}, ValueCase {"0x", 7, 0}, ValueCase {"   ", 7, 7}, ValueCase {"-", 7, 7},
        ValueCase {"12 34", 7, 12}));

TEST_F(GetValueInt32Test, AbsentParameterGivesDefault)
{
    // Zero and a negative default come back as given, so neither is treated as a special mark.
    EXPECT_EQ(GetValueInt32(KEY, 7), 7);
    EXPECT_EQ(GetValueInt32(KEY, 0), 0);
    EXPECT_EQ(GetValueInt32(KEY, -3), -3);
}

TEST_F(GetValueInt32Test, NullKeyGivesDefault)
{
    // A value is stored so that a null key falling through to this parameter would return 1 and
    // not 7.
    ASSERT_EQ(SetParameter(KEY, "1"), 0);
    EXPECT_EQ(GetValueInt32(nullptr, 7), 7);
}

TEST_F(GetValueInt32Test, ValueTooLongForTheBufferGivesDefault)
{
    // 91 characters and the terminator fill the 92-char buffer; one more does not fit.
    const std::string fits = "1" + std::string(90, ' ');
    // The blanks after the 1 do not affect parsing, so the two texts differ only in length.
    ASSERT_EQ(fits.size(), 91u);
    ASSERT_EQ(SetParameter(KEY, fits.c_str()), 0);
    EXPECT_EQ(GetValueInt32(KEY, 7), 1);

    const std::string tooLong = fits + " ";
    ASSERT_EQ(SetParameter(KEY, tooLong.c_str()), 0);
    // Cutting the text to the buffer would still parse as 1; the 7 shows that it is rejected as a
    // whole.
    EXPECT_EQ(GetValueInt32(KEY, 7), 7);
}

struct ErrnoCase {
    const char *text;
    int errnoBefore;
};

class GetValueInt32Errno : public GetValueInt32Test, public ::testing::WithParamInterface<ErrnoCase> {};

TEST_P(GetValueInt32Errno, LeavesErrnoAsItWas)
{
    const ErrnoCase &c = GetParam();
    ASSERT_EQ(SetParameter(KEY, c.text), 0);
    // Set right before the call, since SetParameter may change errno itself.
    errno = c.errnoBefore;
    (void)GetValueInt32(KEY, 7);
    EXPECT_EQ(errno, c.errnoBefore) << "value \"" << c.text << "\"";
}

// The long number makes strtoimax set ERANGE, which must not reach the caller. The row "12" with
// ERANGE covers the reverse: an error from earlier must survive a successful parse.
INSTANTIATE_TEST_SUITE_P(Parses, GetValueInt32Errno,
    ::testing::Values(ErrnoCase {"99999999999999999999999", 0}, ErrnoCase {"99999999999999999999999", EDOM},
                      ErrnoCase {"12", EDOM}, ErrnoCase {"12", ERANGE}, ErrnoCase {"abc", EINVAL},
                      ErrnoCase {"0x10", 0}));

} // namespace
