// The lane-moving operations of the vector layer: building a vector from four
// values and turning a 4 x 4 block, with every element distinct so that any
// lane mix-up shows.
#include <cstdint>

#include <gtest/gtest.h>

#include "float_bits.h"
#include "simd/vec4.h"

namespace MotionVector {
namespace simd {
namespace {

using test::BitsOf;
using test::FloatOf;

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

} // namespace
} // namespace simd
} // namespace MotionVector
