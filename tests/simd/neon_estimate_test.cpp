// On AArch64: the software estimates against the real FRECPE and FRSQRTE,
// bit for bit, in their vector and scalar forms, over large input sets.
#include "simd/simd_config.h"

#if MV_SIMD_NEON

#include <arm_neon.h>

#include <cstdint>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "float_bits.h"
#include "simd/arm_estimate.h"

namespace MotionVector {
namespace simd {
namespace {

using test::BitsOf;
using test::FloatOf;
using test::Hex;

// A set of bit patterns: count patterns first, first + step, ... (wrapping).
struct InputSet {
    const char *name;
    uint32_t first;
    uint32_t count;
    uint32_t step;
};

// Names the set in test output instead of its bytes.
void PrintTo(const InputSet &set, std::ostream *out) { *out << set.name; }

constexpr uint32_t kMantissas = 1u << 23;

// Every mantissa of one exponent for one sign.
constexpr InputSet AllMantissas(const char *name, uint32_t sign, uint32_t exponent)
{
    return InputSet{name, (sign << 31) | (exponent << 23), kMantissas, 1};
}

const InputSet kInputSets[] = {
    // For normal inputs the estimates read only sign, exponent and the top
    // eight fraction bits; stepping by 2^14 visits every combination of sign,
    // exponent and top nine fraction bits, with the low bits all clear or
    // all set.
    {"EveryClassLowBitsClear", 0, 1u << 18, 1u << 14},
    {"EveryClassLowBitsSet", 0x3FFF, 1u << 18, 1u << 14},
    // A prime stride visits every exponent and both signs with varied
    // fraction bits: 9.96 million patterns.
    {"Stride431", 0, 0xFFFFFFFFu / 431 + 1, 431},
    AllMantissas("PosDenormals", 0, 0),
    AllMantissas("NegDenormals", 1, 0),
    AllMantissas("PosSmallestNormals", 0, 1),
    AllMantissas("NegSmallestNormals", 1, 1),
    AllMantissas("PosOne", 0, 127),
    AllMantissas("NegOne", 1, 127),
    AllMantissas("PosUnderflowingRecip", 0, 253),
    AllMantissas("PosLargest", 0, 254),
    AllMantissas("NegLargest", 1, 254),
    AllMantissas("PosInfAndNans", 0, 255),
    AllMantissas("NegInfAndNans", 1, 255),
};

// The first disagreement between software and an instruction form.
struct Mismatch {
    uint64_t count = 0;
    std::string first;

    void Note(const char *form, uint32_t input, uint32_t software, uint32_t hardware)
    {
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
    for (uint32_t done = 0; done < set.count; done += 4) {
        uint32_t in[4];
        for (uint32_t &lane : in) {
            lane = bits;
            bits += set.step;
        }
        uint32_t recip[4];
        uint32_t rsqrt[4];
        const float32x4_t x = vreinterpretq_f32_u32(vld1q_u32(in));
        vst1q_u32(recip, vreinterpretq_u32_f32(vrecpeq_f32(x)));
        vst1q_u32(rsqrt, vreinterpretq_u32_f32(vrsqrteq_f32(x)));
        for (int lane = 0; lane < 4; ++lane) {
            const float input = FloatOf(in[lane]);
            const uint32_t softRecip = BitsOf(ArmRecipEstimate(input));
            const uint32_t softRsqrt = BitsOf(ArmRsqrtEstimate(input));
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
    EXPECT_EQ(mismatch.count, 0u) << "first mismatch, " << mismatch.first;
}

INSTANTIATE_TEST_SUITE_P(InputSets, NeonEstimateTest, ::testing::ValuesIn(kInputSets),
                         [](const ::testing::TestParamInfo<InputSet> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace simd
} // namespace MotionVector

#endif
