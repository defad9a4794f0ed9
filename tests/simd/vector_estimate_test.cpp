// The four-lane estimates of the vector layer against the scalar reference
// functions, bit for bit, over large input sets: on x86-64 the SSE2 forms
// (integer operations and a refined hardware approximation rounded to the
// nine-bit value, with a lane-by-lane path for special classes), on AArch64 the instructions. Lanes of one vector hold different
// inputs, and special values are mixed into ordinary vectors in every lane
// position, so that one special lane must not disturb the others.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "estimate_input_sets.h"
#include "tests/support/float_bits.h"
#include "refine/simd/arm_estimate.h"
#include "refine/simd/vec4.h"

namespace MotionVector {
namespace simd {
namespace {

using mv_test::BitsOf;
using mv_test::FloatOf;
using mv_test::Hex;
using test::InputSet;
using test::InputSetName;
using test::kInputSets;
using test::NextFour;

// One special value of each class, for the mixed vectors.
const uint32_t kSpecials[] = {
    0x00000000, 0x80000000, 0x7F800000, 0xFF800000, 0x7FC00000, 0x7F800001, 0xFFC12345,
    0x00000001, 0x001FFFFF, 0x00400000, 0x807FFFFF, 0x7E800000, 0x7F7FFFFF, 0xFF7FFFFF,
    0xBF800000,
};

struct Mismatch {
    uint64_t count = 0;
    std::string first;

    void Note(const char *form, const uint32_t in[4], int lane, uint32_t vector, uint32_t reference)
    {
        if (count++ == 0) {
            first = std::string(form) + " lane " + std::to_string(lane) + ": input " + Hex(in[lane]) +
                    " vector " + Hex(vector) + " reference " + Hex(reference) + " (lanes " + Hex(in[0]) +
                    " " + Hex(in[1]) + " " + Hex(in[2]) + " " + Hex(in[3]) + ")";
        }
    }
};

void CheckVector(const uint32_t in[4], Mismatch &mismatch)
{
    float x[4];
    for (int lane = 0; lane < 4; ++lane) {
        x[lane] = FloatOf(in[lane]);
    }
    float recip[4];
    float rsqrt[4];
    Store(recip, RecipEstimate(Load(x)));
    Store(rsqrt, RsqrtEstimate(Load(x)));
    for (int lane = 0; lane < 4; ++lane) {
        const uint32_t refRecip = BitsOf(ArmRecipEstimate(x[lane]));
        const uint32_t refRsqrt = BitsOf(ArmRsqrtEstimate(x[lane]));
        if (BitsOf(recip[lane]) != refRecip) {
            mismatch.Note("RecipEstimate", in, lane, BitsOf(recip[lane]), refRecip);
        }
        if (BitsOf(rsqrt[lane]) != refRsqrt) {
            mismatch.Note("RsqrtEstimate", in, lane, BitsOf(rsqrt[lane]), refRsqrt);
        }
    }
}

class VectorEstimateTest : public ::testing::TestWithParam<InputSet> {};

// Four consecutive patterns of the set per vector.
TEST_P(VectorEstimateTest, LanesMatchReference)
{
    const InputSet set = GetParam();
    Mismatch mismatch;
    uint32_t bits = set.first;
    for (uint32_t done = 0; done < set.count; done += 4) {
        uint32_t in[4];
        NextFour(set, bits, in);
        CheckVector(in, mismatch);
    }
    EXPECT_EQ(mismatch.count, 0u) << "first mismatch, " << mismatch.first;
}

// Every 61st pattern of the set with a special value planted in one lane, the
// lane and the value rotating.
TEST_P(VectorEstimateTest, SpecialLaneLeavesOthersIntact)
{
    const InputSet set = GetParam();
    const uint32_t specials = sizeof kSpecials / sizeof kSpecials[0];
    Mismatch mismatch;
    uint32_t bits = set.first;
    uint32_t turn = 0;
    for (uint32_t done = 0; done < set.count; done += 4 * 61, ++turn) {
        uint32_t in[4];
        NextFour(set, bits, in);
        bits += 4 * 60 * set.step;
        in[turn % 4] = kSpecials[turn % specials];
        CheckVector(in, mismatch);
    }
    EXPECT_EQ(mismatch.count, 0u) << "first mismatch, " << mismatch.first;
}

INSTANTIATE_TEST_SUITE_P(InputSets, VectorEstimateTest, ::testing::ValuesIn(kInputSets), InputSetName);

// A vector of ordinary values in every lane but one special value: every
// special value in every lane position, beside ordinary neighbours whose
// results are known.
TEST(VectorEstimateSpecials, EveryLanePosition)
{
    Mismatch mismatch;
    for (uint32_t special : kSpecials) {
        for (int lane = 0; lane < 4; ++lane) {
            uint32_t in[4] = {0x3F800000, 0x40000000, 0x3FC00000, 0x40018000};
            in[lane] = special;
            CheckVector(in, mismatch);
        }
    }
    EXPECT_EQ(mismatch.count, 0u) << "first mismatch, " << mismatch.first;
    // The neighbours' values themselves: 1.0, 2.0, 1.5 and 2.0234375.
    float x[4] = {1.0f, 2.0f, 1.5f, FloatOf(0x40018000)};
    float recip[4];
    float rsqrt[4];
    Store(recip, RecipEstimate(Load(x)));
    Store(rsqrt, RsqrtEstimate(Load(x)));
    const uint32_t expectedRecip[4] = {0x3F7F8000, 0x3EFF8000, 0x3F2A8000, 0x3EFC8000};
    const uint32_t expectedRsqrt[4] = {0x3F7F8000, 0x3F348000, 0x3F510000, 0x3F340000};
    for (int lane = 0; lane < 4; ++lane) {
        EXPECT_EQ(Hex(BitsOf(recip[lane])), Hex(expectedRecip[lane])) << "recip lane " << lane;
        EXPECT_EQ(Hex(BitsOf(rsqrt[lane])), Hex(expectedRsqrt[lane])) << "rsqrt lane " << lane;
    }
}

} // namespace
} // namespace simd
} // namespace MotionVector
