// On AArch64: the software estimates against the real FRECPE and FRSQRTE,
// bit for bit, in their vector and scalar forms, over large input sets.
#include "refine/simd/simd_config.h"

#if MV_SIMD_NEON

#include <arm_neon.h>

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "estimate_input_sets.h"
#include "tests/support/float_bits.h"
#include "refine/simd/arm_estimate.h"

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

// The first disagreement between software and an instruction form.
struct Mismatch {
    // Counts disagreements, not inputs: one input can add up to four, from two estimates in two
    // instruction forms each.
    uint64_t count = 0;
    std::string first;

    void Note(const char *form, uint32_t input, uint32_t software, uint32_t hardware)
    {
        // The post-increment tests the old count, so the strings are built for the first
        // disagreement only and later ones just add to the count.
        if (count++ == 0) {
            first = std::string(form) + ": input " + Hex(input) + " software " + Hex(software) +
                    " hardware " + Hex(hardware);
        }
    }
};

class NeonEstimateTest : public ::testing::TestWithParam<InputSet> {};

TEST_P(NeonEstimateTest, SoftwareMatchesInstructions)
{
    const InputSet set = GetParam();
    Mismatch mismatch;
    uint32_t bits = set.first;
    // Steps by whole vectors, so a count that is no multiple of four is rounded up. Stride431 has
    // 9965122 patterns, two over a multiple of four, and its last pass wraps past 2^32 to take 286
    // and 717 as well.
    for (uint32_t done = 0; done < set.count; done += 4) {
        uint32_t in[4];
        NextFour(set, bits, in);
        uint32_t recip[4];
        uint32_t rsqrt[4];
        // Loaded as integers and reinterpreted, so NaN payloads and denormals enter the vector
        // with their exact bits.
        const float32x4_t x = vreinterpretq_f32_u32(vld1q_u32(in));
        vst1q_u32(recip, vreinterpretq_u32_f32(vrecpeq_f32(x)));
        vst1q_u32(rsqrt, vreinterpretq_u32_f32(vrsqrteq_f32(x)));
        for (int lane = 0; lane < 4; ++lane) {
            const float input = FloatOf(in[lane]);
            const uint32_t softRecip = BitsOf(ArmRecipEstimate(input));
            const uint32_t softRsqrt = BitsOf(ArmRsqrtEstimate(input));
            // Compared as bit patterns because float comparison would accept -0 for +0 and reject
            // equal NaNs.
            if (softRecip != recip[lane]) {
                mismatch.Note("FRECPE vector", in[lane], softRecip, recip[lane]);
            }
            if (softRsqrt != rsqrt[lane]) {
                mismatch.Note("FRSQRTE vector", in[lane], softRsqrt, rsqrt[lane]);
            }
            const uint32_t scalarRecip = BitsOf(vrecpes_f32(input));
            const uint32_t scalarRsqrt = BitsOf(vrsqrtes_f32(input));
            if (softRecip != scalarRecip) {
                mismatch.Note("FRECPE scalar", in[lane], softRecip, scalarRecip);
            }
            if (softRsqrt != scalarRsqrt) {
                mismatch.Note("FRSQRTE scalar", in[lane], softRsqrt, scalarRsqrt);
            }
        }
    }
    // One expectation per set keeps gtest out of the loop over millions of lanes.
    EXPECT_EQ(mismatch.count, 0u) << "first mismatch, " << mismatch.first;
}

// Each set becomes its own test, with a name ending such as PosOne.
INSTANTIATE_TEST_SUITE_P(InputSets, NeonEstimateTest, ::testing::ValuesIn(kInputSets), InputSetName);

} // namespace
} // namespace simd
} // namespace MotionVector

#endif
