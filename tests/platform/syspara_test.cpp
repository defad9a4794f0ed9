// The system parameter stand-in: Get, Set, Remove and the result convention
// (length of the value, negative on error, the default when absent).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "syspara/parameter.h"
#include "syspara/parameter_host.h"

namespace {

const char kKey[] = "vendor.camera.motionvector.fov.dump";

class SysParaTest : public testing::Test {
protected:
    void SetUp() override
    {
        ClearParameters();
        // The filler makes a write visible: a '#' still at index 0 means that the call left the
        // buffer alone.
        std::memset(buffer_, '#', sizeof(buffer_));
    }
    void TearDown() override { ClearParameters(); }
    // Needs a terminator in the buffer, which the filler lacks, so call it only after a
    // GetParameter that succeeded.
    std::string Read() const { return std::string(buffer_); }
    char buffer_[16];
};

TEST_F(SysParaTest, AbsentKeyGivesTheDefault)
{
    EXPECT_EQ(GetParameter(kKey, "0", buffer_, sizeof(buffer_)), 1);
    EXPECT_EQ(Read(), "0");
    // An empty default is a success of length 0, so 0 must not be taken for an error.
    EXPECT_EQ(GetParameter(kKey, "", buffer_, sizeof(buffer_)), 0);
    EXPECT_EQ(Read(), "");
}

TEST_F(SysParaTest, SetValueIsReadBackAndOverwritten)
{
    EXPECT_EQ(SetParameter(kKey, "1"), 0);
    EXPECT_EQ(GetParameter(kKey, "0", buffer_, sizeof(buffer_)), 1);
    EXPECT_EQ(Read(), "1");
    EXPECT_EQ(SetParameter(kKey, "12345"), 0);
    // A null default is accepted as long as the key is set; with an absent key it is an error, as
    // InvalidArgumentsAreNegative shows.
    EXPECT_EQ(GetParameter(kKey, nullptr, buffer_, sizeof(buffer_)), 5);
    EXPECT_EQ(Read(), "12345");
    EXPECT_EQ(SetParameter(kKey, ""), 0);
    // A key set to an empty value is present, so the default "x" is not used.
    EXPECT_EQ(GetParameter(kKey, "x", buffer_, sizeof(buffer_)), 0);
    EXPECT_EQ(Read(), "");
}

TEST_F(SysParaTest, KeysAreIndependent)
{
    EXPECT_EQ(SetParameter("a.b", "1"), 0);
    EXPECT_EQ(SetParameter("a.b.c", "2"), 0);
    EXPECT_EQ(GetParameter("a.b", "", buffer_, sizeof(buffer_)), 1);
    EXPECT_EQ(Read(), "1");
    // "a" is merely a prefix of the two keys that are set, so it counts as absent and gives the
    // four letters of "none".
    EXPECT_EQ(GetParameter("a", "none", buffer_, sizeof(buffer_)), 4);
    EXPECT_EQ(Read(), "none");
}

TEST_F(SysParaTest, RemoveAndClearBringTheDefaultBack)
{
    SetParameter(kKey, "1");
    SetParameter("other", "2");
    RemoveParameter(kKey);
    EXPECT_EQ(GetParameter(kKey, "d", buffer_, sizeof(buffer_)), 1);
    EXPECT_EQ(Read(), "d");
    EXPECT_EQ(GetParameter("other", "d", buffer_, sizeof(buffer_)), 1);
    EXPECT_EQ(Read(), "2");
    // Null and a key that was never set have to be tolerated.
    RemoveParameter(nullptr);
    RemoveParameter("never.set");
    ClearParameters();
    EXPECT_EQ(GetParameter("other", "d", buffer_, sizeof(buffer_)), 1);
    EXPECT_EQ(Read(), "d");
}

TEST_F(SysParaTest, ValueMustFitWithItsTerminator)
{
    SetParameter(kKey, "abcd");
    // Four characters and the terminator fill 5 bytes exactly; with 4 bytes the same value is
    // refused below.
    EXPECT_EQ(GetParameter(kKey, "", buffer_, 5), 4);
    EXPECT_EQ(Read(), "abcd");
    std::memset(buffer_, '#', sizeof(buffer_));
    EXPECT_LT(GetParameter(kKey, "", buffer_, 4), 0);
    EXPECT_EQ(buffer_[0], '#') << "a value that does not fit is not written";
    // The default obeys the same limit as a stored value.
    EXPECT_LT(GetParameter("absent", "long default", buffer_, 4), 0);
    EXPECT_EQ(buffer_[0], '#');
}

TEST_F(SysParaTest, InvalidArgumentsAreNegative)
{
    SetParameter(kKey, "1");
    EXPECT_LT(GetParameter(nullptr, "0", buffer_, sizeof(buffer_)), 0);
    EXPECT_LT(GetParameter(kKey, "0", nullptr, sizeof(buffer_)), 0);
    EXPECT_LT(GetParameter(kKey, "0", buffer_, 0), 0);
    EXPECT_LT(GetParameter("absent", nullptr, buffer_, sizeof(buffer_)), 0);
    // None of the four failed reads above has touched the buffer.
    EXPECT_EQ(buffer_[0], '#');
    EXPECT_LT(SetParameter(nullptr, "1"), 0);
    EXPECT_LT(SetParameter("", "1"), 0);
    EXPECT_LT(SetParameter("k", nullptr), 0);
    // An empty key can be read but not set. Getting "unset" for both keys shows that the refused
    // calls stored nothing.
    EXPECT_EQ(GetParameter("", "unset", buffer_, sizeof(buffer_)), 5);
    EXPECT_EQ(GetParameter("k", "unset", buffer_, sizeof(buffer_)), 5);
}

} // namespace
