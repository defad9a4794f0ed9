// The lane operations of lanes.h: building a vector from four values,
// turning a 4 x 4 block (every element distinct so that any lane mix-up
// shows), comparisons and selection, and the integer lanes of the warp.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/float_bits.h"
#include "refine/float_to_int.h"
#include "refine/simd/lanes.h"

namespace MotionVector {
namespace simd {
namespace {

using mv_test::BitsOf;
using mv_test::FloatOf;

TEST(Vec4LanesTest, FromLanesKeepsOrderAndBits)
{
    // Negative zero, a denormal and a NaN payload must come through unchanged.
    const float in[4] = {-0.0f, FloatOf(0x00000003), 7.5f, FloatOf(0x7FC01234)};
    float out[4];
    Store(out, FromLanes(in[0], in[1], in[2], in[3]));
    for (int lane = 0; lane < 4; ++lane) {
        EXPECT_EQ(BitsOf(out[lane]), BitsOf(in[lane])) << "lane " << lane;
    }
}

TEST(Vec4LanesTest, Transpose4TurnsRowsIntoColumns)
{
    float block[4][4];
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            block[r][c] = static_cast<float>(10 * r + c) + 0.25f;
        }
    }
    Vec4 r0 = Load(block[0]);
    Vec4 r1 = Load(block[1]);
    Vec4 r2 = Load(block[2]);
    Vec4 r3 = Load(block[3]);
    Transpose4(r0, r1, r2, r3);
    float turned[4][4];
    Store(turned[0], r0);
    Store(turned[1], r1);
    Store(turned[2], r2);
    Store(turned[3], r3);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(turned[r][c], block[c][r]) << "row " << r << " column " << c;
        }
    }
    // Turning twice gives the block back.
    Transpose4(r0, r1, r2, r3);
    Store(turned[0], r0);
    Store(turned[3], r3);
    EXPECT_EQ(turned[0][3], block[0][3]);
    EXPECT_EQ(turned[3][0], block[3][0]);
}

// The four-lane conversion against the scalar one over a prime stride of all
// bit patterns (every class: NaNs, infinities, values beyond the int range,
// denormals) and the exact borders of the range.
TEST(Vec4LanesTest, TruncToInt32SaturatedMatchesScalarConversion)
{
    std::vector<uint32_t> patterns = {0x4F000000, 0xCF000000, 0x4EFFFFFF, 0xCEFFFFFF, 0xCF000001, 0x7F800000,
                                      0xFF800000, 0x7FC00000, 0xFFC00000, 0x7F800001, 0x00000001, 0x80000000};
    for (uint64_t bits = 0; bits <= 0xFFFFFFFFu; bits += 863) {
        patterns.push_back(static_cast<uint32_t>(bits));
    }
    uint64_t mismatches = 0;
    std::string first;
    for (size_t i = 0; i + 4 <= patterns.size(); ++i) {
        float in[4];
        for (int lane = 0; lane < 4; ++lane) {
            in[lane] = FloatOf(patterns[i + lane]);
        }
        int32_t out[4];
        Store(out, TruncToInt32Saturated(Load(in)));
        for (int lane = 0; lane < 4; ++lane) {
            const int32_t expected = MotionVector::TruncToInt32Saturated(in[lane]);
            if (out[lane] != expected && mismatches++ == 0) {
                first = mv_test::Hex(patterns[i + lane]) + " gives " + std::to_string(out[lane]) + ", not " +
                        std::to_string(expected);
            }
        }
    }
    EXPECT_EQ(mismatches, 0u) << first;
}

TEST(Vec4LanesTest, ComparisonsSelectAndIntegerLanes)
{
    const float nan = FloatOf(0x7FC00000);
    const Vec4 a = FromLanes(1.0f, nan, -0.0f, 5.0f);
    const Vec4 b = FromLanes(1.0f, 0.0f, 0.0f, 6.0f);
    float out[4];
    // a >= b: equal, NaN (false), -0 >= +0 (true), smaller (false).
    Store(out, Select(GreaterEqual(a, b), Set1(1.0f), Set1(2.0f)));
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_EQ(out[1], 2.0f);
    EXPECT_EQ(out[2], 1.0f);
    EXPECT_EQ(out[3], 2.0f);
    Store(out, Select(And(LessEqual(a, b), GreaterEqual(a, Set1(1.0f))), Set1(1.0f), Zero()));
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_EQ(out[1], 0.0f);
    EXPECT_EQ(out[2], 0.0f);
    EXPECT_EQ(out[3], 1.0f);
    // a > 2 or not a <= 1: false, true (NaN is not <= 1), false, true.
    Store(out, Select(OrNot(Greater(a, Set1(2.0f)), LessEqual(a, Set1(1.0f))), Set1(1.0f), Zero()));
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[1], 1.0f);
    EXPECT_EQ(out[2], 0.0f);
    EXPECT_EQ(out[3], 1.0f);
    // AnyTrue and AllTrue of a mask set in one lane, in every lane, in none.
    for (int lane = 0; lane < 4; ++lane) {
        const float one[4] = {lane == 0 ? 1.0f : 0.0f, lane == 1 ? 1.0f : 0.0f, lane == 2 ? 1.0f : 0.0f,
                              lane == 3 ? 1.0f : 0.0f};
        const Mask4 m = Greater(Load(one), Zero());
        EXPECT_TRUE(AnyTrue(m)) << "lane " << lane;
        EXPECT_FALSE(AllTrue(m)) << "lane " << lane;
    }
    EXPECT_TRUE(AnyTrue(GreaterEqual(Set1(1.0f), Zero())));
    EXPECT_TRUE(AllTrue(GreaterEqual(Set1(1.0f), Zero())));
    EXPECT_FALSE(AnyTrue(Less(Set1(1.0f), Zero())));

    int32_t values[4] = {-2147483647 - 1, -1, 3, 2147483647};
    int32_t result[4];
    const Int4 v = TruncToInt32Saturated(FromLanes(-3e9f, -1.5f, 3.75f, 3e9f));
    Store(result, v);
    for (int lane = 0; lane < 4; ++lane) {
        EXPECT_EQ(result[lane], values[lane]) << "lane " << lane;
    }
    Store(result, Clamp(v, -1, 766));
    EXPECT_EQ(result[0], -1);
    EXPECT_EQ(result[1], -1);
    EXPECT_EQ(result[2], 3);
    EXPECT_EQ(result[3], 766);
    Store(result, Add(Clamp(v, -1, 766), 1));
    EXPECT_EQ(result[0], 0);
    EXPECT_EQ(result[3], 767);
    // Rounded to nearest like the scalar conversion: 2^31 - 1 becomes 2^31.
    Store(out, ToFloat(v));
    EXPECT_EQ(out[0], -2147483648.0f);
    EXPECT_EQ(out[1], -1.0f);
    EXPECT_EQ(out[2], 3.0f);
    EXPECT_EQ(out[3], static_cast<float>(values[3]));
    EXPECT_EQ(out[3], 2147483648.0f);
}

// |a| <= limit for every class of a: the limits themselves of either sign
// are inside, the next floats beyond them, infinities and NaNs of either sign
// outside; IfThenElseZero keeps the bits of the lanes inside (a -0 too) and
// gives +0 in the others.
TEST(Vec4LanesTest, MagnitudeAtMostAndIfThenElseZero)
{
    struct Lane {
        uint32_t bits;
        bool inside;
    };
    const Lane lanes[] = {
        {0x45800000, true},  {0xC5800000, true},  {0x45800001, false}, {0xC5800001, false},  // +-4096 and beyond
        {0x00000000, true},  {0x80000000, true},  {0x00000001, true},  {0xBF800000, true},   // zeros, denormal, -1
        {0x7F800000, false}, {0xFF800000, false}, {0x7FC00000, false}, {0xFFC01234, false},  // infinities, NaNs
    };
    const Vec4 limit = Set1(4096.0f);
    for (size_t i = 0; i < sizeof lanes / sizeof lanes[0]; i += 4) {
        const Vec4 a = FromLanes(FloatOf(lanes[i].bits), FloatOf(lanes[i + 1].bits), FloatOf(lanes[i + 2].bits),
                                 FloatOf(lanes[i + 3].bits));
        float out[4];
        Store(out, IfThenElseZero(MagnitudeAtMost(a, limit), a));
        for (int lane = 0; lane < 4; ++lane) {
            const Lane &l = lanes[i + lane];
            EXPECT_EQ(BitsOf(out[lane]), l.inside ? l.bits : 0u) << mv_test::Hex(l.bits);
        }
    }
}

#if MV_SIMD_NEON
// Lane i of four vectors loaded from four rows is column i of the block they
// make: StoreLaneOfFour<i> writes it as one row of four, touching nothing
// around it.
TEST(Vec4LanesTest, StoreLaneOfFourWritesOneColumnOfTheBlock)
{
    float rows[4][4];
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            rows[r][c] = static_cast<float>(10 * r + c) + 0.5f;
        }
    }
    const Vec4x4 block = LoadFour(rows[0], rows[1], rows[2], rows[3]);
    float out[4][6];
    for (auto &row : out) {
        for (float &x : row) {
            x = -1.0f;
        }
    }
    StoreLaneOfFour<0>(out[0] + 1, block);
    StoreLaneOfFour<1>(out[1] + 1, block);
    StoreLaneOfFour<2>(out[2] + 1, block);
    StoreLaneOfFour<3>(out[3] + 1, block);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(out[i][0], -1.0f) << "before column " << i;
        EXPECT_EQ(out[i][5], -1.0f) << "after column " << i;
        for (int r = 0; r < 4; ++r) {
            EXPECT_EQ(out[i][1 + r], rows[r][i]) << "column " << i << ", row " << r;
        }
    }
}
#endif

} // namespace
} // namespace simd
} // namespace MotionVector
