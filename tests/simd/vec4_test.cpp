// The vector layer's arithmetic: every lane equals the scalar IEEE result,
// lanes stay in place, zero signs survive, and nothing is fused.
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/float_bits.h"
#include "refine/simd/vec4.h"

namespace MotionVector {
namespace simd {
namespace {

using mv_test::BitsOf;
using mv_test::FloatOf;
using mv_test::Hex;

// Operands that reach every rounding and special path: exact and inexact
// results, denormals in and out, overflow, zeros of both signs, infinities.
// Invalid operations (inf - inf, 0 * inf, 0 / 0) give the processor's default
// NaN in scalar and vector form alike, so they are compared bit for bit too.
// NaN operands are left out: which one propagates is no concern of the
// kernels, whose inputs never hold one.
const std::vector<float> kOperands = {
    0.0f,
    -0.0f,
    1.0f,
    -1.0f,
    3.0f,
    0.1f,
    -7.25f,
    1.0f / 3.0f,
    1.9f,
    0.9f,
    1.0000001e-6f,
    0.010000001f,
    12345.678f,
    -98765.4f,
    FloatOf(0x00000001),  // smallest denormal
    FloatOf(0x807FFFFF),  // largest negative denormal
    std::numeric_limits<float>::min(),
    std::numeric_limits<float>::max(),
    -std::numeric_limits<float>::max(),
    std::numeric_limits<float>::infinity(),
    -std::numeric_limits<float>::infinity(),
};

// The scalar operations go through volatile so that the compiler computes
// them at run time with the target's own instructions, not by folding.
float ScalarAdd(volatile float a, volatile float b) { return a + b; }
float ScalarSub(volatile float a, volatile float b) { return a - b; }
float ScalarMul(volatile float a, volatile float b) { return a * b; }
float ScalarDiv(volatile float a, volatile float b) { return a / b; }

struct BinaryOp {
    const char *name;
    Vec4 (*vector)(Vec4, Vec4);
    float (*scalar)(volatile float, volatile float);
};

const BinaryOp kBinaryOps[] = {
    {"Add", Add, ScalarAdd},
    {"Sub", Sub, ScalarSub},
    {"Mul", Mul, ScalarMul},
    {"Div", Div, ScalarDiv},
};

// Every pair of operands; the four lanes carry four different pairs so that a
// lane that reads or writes its neighbour is caught.
TEST(Vec4Test, BinaryOpsMatchScalarInEveryLane)
{
    const size_t n = kOperands.size();
    for (const BinaryOp &op : kBinaryOps) {
        SCOPED_TRACE(op.name);
        for (size_t i = 0; i < n; ++i) {
            for (size_t j = 0; j < n; ++j) {
                float a[4];
                float b[4];
                for (size_t lane = 0; lane < 4; ++lane) {
                    a[lane] = kOperands[(i + lane) % n];
                    b[lane] = kOperands[(j + 3 * lane) % n];
                }
                float out[4];
                Store(out, op.vector(Load(a), Load(b)));
                for (size_t lane = 0; lane < 4; ++lane) {
                    const float want = op.scalar(a[lane], b[lane]);
                    EXPECT_EQ(Hex(BitsOf(out[lane])), Hex(BitsOf(want)))
                        << "lane " << lane << ": " << Hex(BitsOf(a[lane])) << " "
                        << Hex(BitsOf(b[lane]));
                }
            }
        }
    }
}

TEST(Vec4Test, SqrtMatchesScalarInEveryLane)
{
    const size_t n = kOperands.size();
    for (size_t i = 0; i < n; ++i) {
        float a[4];
        for (size_t lane = 0; lane < 4; ++lane) {
            a[lane] = std::fabs(kOperands[(i + lane) % n]);
        }
        a[1] = -0.0f;  // sqrt(-0) is -0
        float out[4];
        Store(out, Sqrt(Load(a)));
        for (size_t lane = 0; lane < 4; ++lane) {
            volatile float x = a[lane];
            EXPECT_EQ(Hex(BitsOf(out[lane])), Hex(BitsOf(std::sqrt(x))))
                << "lane " << lane << ": " << Hex(BitsOf(a[lane]));
        }
    }
}

TEST(Vec4Test, LoadStoreSetAndLanesKeepPositions)
{
    const float in[4] = {1.5f, -2.0f, 0.25f, 8.0f};
    const Vec4 v = Load(in);
    EXPECT_EQ(GetLane<0>(v), 1.5f);
    EXPECT_EQ(GetLane<1>(v), -2.0f);
    EXPECT_EQ(GetLane<2>(v), 0.25f);
    EXPECT_EQ(GetLane<3>(v), 8.0f);

    // Unaligned addresses are allowed for Load and Store.
    float buffer[6] = {9.0f, 9.0f, 9.0f, 9.0f, 9.0f, 9.0f};
    Store(buffer + 1, v);
    EXPECT_EQ(buffer[0], 9.0f);
    EXPECT_EQ(buffer[1], 1.5f);
    EXPECT_EQ(buffer[4], 8.0f);
    EXPECT_EQ(buffer[5], 9.0f);
    const Vec4 shifted = Load(buffer + 2);
    EXPECT_EQ(GetLane<0>(shifted), -2.0f);
    EXPECT_EQ(GetLane<3>(shifted), 9.0f);

    float out[4];
    Store(out, Set1(-3.5f));
    for (float lane : out) {
        EXPECT_EQ(lane, -3.5f);
    }
    Store(out, Zero());
    for (float lane : out) {
        EXPECT_EQ(BitsOf(lane), 0u) << "Zero() must be +0";
    }
}

// 0 - x and -x differ when x is +0: the first is +0, the second -0. Kernels
// whose scalar twin negates must not be paired with a vector Sub from Zero().
TEST(Vec4Test, SubtractingFromZeroKeepsTheSignOfZero)
{
    const float in[4] = {0.0f, -0.0f, 2.0f, -2.0f};
    float out[4];
    Store(out, Sub(Zero(), Load(in)));
    EXPECT_EQ(Hex(BitsOf(out[0])), Hex(0x00000000)) << "0 - (+0)";
    EXPECT_EQ(Hex(BitsOf(out[1])), Hex(0x00000000)) << "0 - (-0)";
    EXPECT_EQ(out[2], -2.0f);
    EXPECT_EQ(out[3], 2.0f);

    volatile float positiveZero = 0.0f;
    EXPECT_EQ(Hex(BitsOf(-positiveZero)), Hex(0x80000000)) << "-(+0)";

    // -0 - (+0) is -0, and -0 + -0 is -0: the sign goes through both ops.
    const float negZero[4] = {-0.0f, -0.0f, -0.0f, -0.0f};
    const float posZero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    Store(out, Sub(Load(negZero), Load(posZero)));
    EXPECT_EQ(Hex(BitsOf(out[0])), Hex(0x80000000));
    Store(out, Add(Load(negZero), Load(negZero)));
    EXPECT_EQ(Hex(BitsOf(out[3])), Hex(0x80000000));
    // A zero product keeps the sign rule of multiplication.
    Store(out, Mul(Load(negZero), Set1(3.0f)));
    EXPECT_EQ(Hex(BitsOf(out[2])), Hex(0x80000000));
}

// a * b + c with a = b = 1 + 2^-12 and c = -(1 + 2^-11): the exact product is
// 1 + 2^-11 + 2^-24, which rounds (a tie, to even) to 1 + 2^-11, so the
// unfused result is 0 while a fused multiply-add would give 2^-24.
struct FusionCase {
    volatile float a = FloatOf(0x3F800800);  // 1 + 2^-12
    volatile float b = FloatOf(0x3F800800);
    volatile float c = FloatOf(0xBF801000);  // -(1 + 2^-11)
};

TEST(Vec4Test, MultiplyThenAddIsNotFused)
{
    FusionCase values;
    const float a = values.a;
    const float b = values.b;
    const float c = values.c;
    ASSERT_EQ(BitsOf(std::fma(a, b, c)), BitsOf(std::ldexp(1.0f, -24)))
        << "the case must tell fused from unfused";

    const float scalar = a * b + c;
    EXPECT_EQ(Hex(BitsOf(scalar)), Hex(0x00000000)) << "scalar a * b + c was fused";

    float out[4];
    Store(out, Add(Mul(Set1(a), Set1(b)), Set1(c)));
    for (float lane : out) {
        EXPECT_EQ(Hex(BitsOf(lane)), Hex(0x00000000)) << "Add(Mul(a, b), c) was fused";
    }
    // The subtracting form: (1 + 2^-11) - a * b is +0 unfused, -2^-24 fused.
    Store(out, Sub(Set1(-c), Mul(Set1(a), Set1(b))));
    for (float lane : out) {
        EXPECT_EQ(Hex(BitsOf(lane)), Hex(0x00000000)) << "Sub(-c, Mul(a, b)) was fused";
    }
}

} // namespace
} // namespace simd
} // namespace MotionVector
