// The eight-lane vocabulary of every kernel target against scalar
// definitions: the Arm estimates bit for bit over the estimate input sets
// (with special values moved through every lane), the saturating conversion,
// the lane moves, the 8 x 8 turn, the pair loads, masks and integer lanes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "estimate_input_sets.h"
#include "tests/support/float_bits.h"
#include "refine/float_to_int.h"
#include "refine/simd/arm_estimate.h"
#include "vec8_target_ops.h"

namespace MotionVector {
namespace simd {
namespace test {
namespace {

using mv_test::BitsOf;
using mv_test::FloatOf;
using mv_test::Hex;

std::vector<const Vec8Ops *> Targets()
{
    std::vector<const Vec8Ops *> targets{&kPairedOps};
#if defined(__x86_64__)
    if (kAvx2Ops != nullptr && __builtin_cpu_supports("avx2")) {
        targets.push_back(kAvx2Ops);
    }
    if (kAvx512Ops != nullptr && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f") &&
        __builtin_cpu_supports("avx512vl")) {
        targets.push_back(kAvx512Ops);
    }
#endif
    return targets;
}

using EstimatesOverArray = void (*)(const float *in, size_t n, float *recip, float *rsqrt);

// Runs estimates(ops) over the set's patterns, each passed through input(),
// with every 13th lane replaced by one of the specials in turn, so that
// special and ordinary lanes meet in every position. Every lane is compared
// with the scalar Arm functions; the first mismatch is described in *first.
template <class Input>
uint64_t EstimateMismatches(EstimatesOverArray estimates, const InputSet &set, const std::vector<uint32_t> &specials,
                            Input input, std::string *first)
{
    const size_t batch = 1u << 16;
    std::vector<float> in(batch);
    std::vector<float> recip(batch);
    std::vector<float> rsqrt(batch);
    uint32_t bits = set.first;
    uint64_t mismatches = 0;
    for (uint64_t done = 0; done < set.count; done += batch) {
        for (size_t i = 0; i < batch; ++i, bits += set.step) {
            in[i] = FloatOf(i % 13 == 5 ? specials[(i / 13) % specials.size()] : input(bits));
        }
        estimates(in.data(), batch, recip.data(), rsqrt.data());
        for (size_t i = 0; i < batch; ++i) {
            const uint32_t wantRecip = BitsOf(ArmRecipEstimate(in[i]));
            const uint32_t wantRsqrt = BitsOf(ArmRsqrtEstimate(in[i]));
            if ((BitsOf(recip[i]) != wantRecip || BitsOf(rsqrt[i]) != wantRsqrt) && mismatches++ == 0) {
                *first = "input " + Hex(BitsOf(in[i])) + ": recip " + Hex(BitsOf(recip[i])) + " (want " +
                         Hex(wantRecip) + "), rsqrt " + Hex(BitsOf(rsqrt[i])) + " (want " + Hex(wantRsqrt) + ")";
            }
        }
    }
    return mismatches;
}

class Vec8Estimates : public ::testing::TestWithParam<InputSet> {};

TEST_P(Vec8Estimates, MatchTheScalarFunctions)
{
    const std::vector<uint32_t> specials{0x00000000, 0x80000000, 0x7F800000, 0xFF800000, 0x7FC00000, 0x00000001,
                                         0x807FFFFF, 0x7F7FFFFF, 0xBF800000, 0x7E800000, 0xFFC12345};
    for (const Vec8Ops *ops : Targets()) {
        SCOPED_TRACE(ops->name);
        std::string first;
        const auto same = [](uint32_t bits) { return bits; };
        EXPECT_EQ(EstimateMismatches(ops->estimates, GetParam(), specials, same, &first), 0u) << first;
        EXPECT_EQ(EstimateMismatches(ops->groupEstimates, GetParam(), specials, same, &first), 0u) << "group: " << first;
    }
}

// The estimates for operands of at least 2^-126 or not a number: the set's
// patterns with the sign cleared and those below 2^-126 raised into the
// smallest binade, mixed with the special values of that domain.
TEST_P(Vec8Estimates, OfPositiveMatchTheScalarFunctions)
{
    const std::vector<uint32_t> specials{0x7F800000, 0x7FC00000, 0xFFC12345, 0x7F7FFFFF,
                                         0x7E800000, 0x7E7FFFFF, 0x00800000};
    const auto positive = [](uint32_t bits) {
        const uint32_t magnitude = bits & 0x7FFFFFFFu;
        return magnitude < 0x00800000u ? magnitude | 0x00800000u : magnitude;
    };
    for (const Vec8Ops *ops : Targets()) {
        SCOPED_TRACE(ops->name);
        std::string first;
        EXPECT_EQ(EstimateMismatches(ops->positiveEstimates, GetParam(), specials, positive, &first), 0u) << first;
        EXPECT_EQ(EstimateMismatches(ops->groupPositiveEstimates, GetParam(), specials, positive, &first), 0u)
            << "group: " << first;
    }
}

// For ordinary inputs the estimates read sign, exponent and the top bits
// only, which the first sets visit in every combination; the four-lane forms
// the paired target is made of are also tested on every set alone.
INSTANTIATE_TEST_SUITE_P(Sets, Vec8Estimates, ::testing::ValuesIn(kInputSets, kInputSets + 4), InputSetName);

TEST(Vec8, SaturatingConversionMatchesTheScalarOne)
{
    std::vector<float> in;
    for (uint32_t bits : {0x4F000000u, 0xCF000000u, 0x4EFFFFFFu, 0xCEFFFFFFu, 0xCF000001u, 0x7F800000u, 0xFF800000u,
                          0x7FC00000u, 0xFFC00000u, 0x00000001u, 0x80000000u, 0xBF7FFFFFu}) {
        in.push_back(FloatOf(bits));
    }
    for (uint64_t bits = 0; bits <= 0xFFFFFFFFu; bits += 65537) {
        in.push_back(FloatOf(static_cast<uint32_t>(bits)));
    }
    in.resize(in.size() / 8 * 8);
    std::vector<int32_t> out(in.size());
    for (const Vec8Ops *ops : Targets()) {
        SCOPED_TRACE(ops->name);
        ops->saturate(in.data(), in.size(), out.data());
        for (size_t i = 0; i < in.size(); ++i) {
            ASSERT_EQ(out[i], MotionVector::TruncToInt32Saturated(in[i])) << Hex(BitsOf(in[i]));
        }
    }
}

TEST(Vec8, LaneMovesTurnsAndPairs)
{
    const float v[8] = {-0.0f, 1.5f, FloatOf(0x7FC01234), 3.0f, 4.0f, FloatOf(0x00000003), 6.0f, 7.0f};
    float block[8 * 13];
    for (int i = 0; i < 8 * 13; ++i) {
        block[i] = static_cast<float>(i) + 0.25f;
    }
    const int32_t index[8] = {0, 97, 5, 50, 11, 2, 101, 64};
    for (const Vec8Ops *ops : Targets()) {
        SCOPED_TRACE(ops->name);
        float up[8];
        float last[8];
        ops->laneMoves(v, -9.0f, up, last);
        EXPECT_EQ(up[0], -9.0f);
        for (int i = 0; i < 8; ++i) {
            if (i > 0) {
                EXPECT_EQ(BitsOf(up[i]), BitsOf(v[i - 1])) << "shifted lane " << i;
            }
            EXPECT_EQ(BitsOf(last[i]), i == 7 ? BitsOf(-9.0f) : BitsOf(v[i])) << "lane " << i;
        }
        // Rows 13 floats apart, each starting one float further: element j of
        // row i lies at 13i + j.
        float turned[64];
        ops->transpose(block, 13, turned);
        for (int i = 0; i < 8; ++i) {
            for (int j = 0; j < 8; ++j) {
                EXPECT_EQ(turned[8 * j + i], block[13 * i + j]) << "row " << i << " element " << j;
            }
        }
        float a[8];
        float b[8];
        ops->pairs(block, index, a, b);
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(a[i], block[index[i]]);
            EXPECT_EQ(b[i], block[index[i] + 1]);
        }
    }
}

TEST(Vec8, MasksAndIntegerLanes)
{
    const float nan = FloatOf(0x7FC00000);
    const float a[8] = {0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f};
    const float b[8] = {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f};
    const int32_t ints[8] = {-5, 17, 3, 0, 9, 100, -1, 6};
    for (const Vec8Ops *ops : Targets()) {
        SCOPED_TRACE(ops->name);
        float selected[8];
        EXPECT_TRUE(ops->allLess(a, b, selected));
        for (int lane = 0; lane < 8; ++lane) {
            // One lane that fails, or is NaN (an ordered comparison), spoils all.
            float c[8];
            float d[8];
            for (int i = 0; i < 8; ++i) {
                c[i] = a[i];
                d[i] = b[i];
            }
            c[lane] = (lane % 2 == 0) ? 9.0f : nan;
            EXPECT_FALSE(ops->allLess(c, d, selected)) << "lane " << lane;
            EXPECT_EQ(selected[lane], d[lane]);
            EXPECT_EQ(selected[(lane + 1) % 8], c[(lane + 1) % 8]);
        }
        int32_t first = 0;
        int32_t broadcast[8];
        int32_t minusIota[8];
        ops->integers(ints, &first, broadcast, minusIota);
        EXPECT_EQ(first, -5);
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(broadcast[i], -5);
            EXPECT_EQ(minusIota[i], ints[i] - i);
        }
    }
}

TEST(Vec8, MagnitudeCheckHoldsEveryLaneBelowTwoToThe101)
{
    // Each value alone in a lane of three vectors of ones, in every lane.
    const struct {
        uint32_t bits;
        bool below;
    } cases[] = {
        {0x00000000, true},  {0x80000000, true},  {0x00000001, true},  {0x3F800000, true},  {0xBF800000, true},
        {0x71FFFFFF, true},  {0xF1FFFFFF, true},  {0x7100FFFF, true},  {0x72000000, false}, {0xF2000000, false},
        {0x72000001, false}, {0x7F7FFFFF, false}, {0x7F800000, false}, {0xFF800000, false}, {0x7FC00000, false},
        {0xFFC00000, false}, {0x7F800001, false},
    };
    for (const Vec8Ops *ops : Targets()) {
        SCOPED_TRACE(ops->name);
        std::vector<float> lanes(24, 1.0f);
        EXPECT_TRUE(ops->magnitudesBelowLimit(lanes.data(), lanes.size()));
        for (const auto &c : cases) {
            EXPECT_EQ(std::fabs(FloatOf(c.bits)) < 0x1p101f, c.below) << Hex(c.bits);  // the table itself
            for (size_t lane = 0; lane < lanes.size(); ++lane) {
                lanes.assign(24, 1.0f);
                lanes[lane] = FloatOf(c.bits);
                EXPECT_EQ(ops->magnitudesBelowLimit(lanes.data(), lanes.size()), c.below)
                    << Hex(c.bits) << " in lane " << lane;
            }
        }
    }
}

} // namespace
} // namespace test
} // namespace simd
} // namespace MotionVector
