// The Arm estimates on inputs whose results the architecture defines exactly:
// special classes, denormal and huge operands, and a few ordinary values.
// Each case is checked against the software functions and against the vector
// layer's lanes and scalar forms (the real instructions on AArch64).
#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/float_bits.h"
#include "refine/simd/arm_estimate.h"
#include "refine/simd/vec4.h"

namespace MotionVector {
namespace simd {
namespace {

using mv_test::BitsOf;
using mv_test::FloatOf;
using mv_test::Hex;

struct EstimateCase {
    const char *what;
    uint32_t input;
    uint32_t expected;
};

const std::vector<EstimateCase> kRecipCases = {
    {"+0 gives +inf", 0x00000000, 0x7F800000},
    {"-0 gives -inf", 0x80000000, 0xFF800000},
    {"+inf gives +0", 0x7F800000, 0x00000000},
    {"-inf gives -0", 0xFF800000, 0x80000000},
    {"quiet NaN unchanged", 0x7FC00000, 0x7FC00000},
    {"quiet NaN payload kept", 0x7FC12345, 0x7FC12345},
    {"negative quiet NaN keeps sign", 0xFFC00001, 0xFFC00001},
    {"signalling NaN quieted", 0x7F800001, 0x7FC00001},
    {"signalling NaN high payload", 0x7FA00000, 0x7FE00000},
    {"negative signalling NaN", 0xFF812345, 0xFFC12345},
    {"smallest denormal overflows", 0x00000001, 0x7F800000},
    {"negative smallest denormal", 0x80000001, 0xFF800000},
    {"largest denormal below 2^-128", 0x001FFFFF, 0x7F800000},
    {"negative denormal below 2^-128", 0x801FFFFF, 0xFF800000},
    {"2^-128 normalised by two places", 0x00200000, 0x7F7F8000},
    {"-2^-128", 0x80200000, 0xFF7F8000},
    {"2^-127 normalised by one place", 0x00400000, 0x7EFF8000},
    {"largest denormal", 0x007FFFFF, 0x7E800000},
    {"smallest normal", 0x00800000, 0x7E7F8000},
    {"1.0", 0x3F800000, 0x3F7F8000},
    {"-1.0", 0xBF800000, 0xBF7F8000},
    {"1.5", 0x3FC00000, 0x3F2A8000},
    {"2.0", 0x40000000, 0x3EFF8000},
    {"below 2^126 stays normal", 0x7E7FFFFF, 0x00800000},
    {"2^126 gives a denormal", 0x7E800000, 0x007FC000},
    {"2^127 gives a denormal", 0x7F000000, 0x003FE000},
    {"largest finite", 0x7F7FFFFF, 0x00200000},
    {"negative largest finite", 0xFF7FFFFF, 0x80200000},
};

const std::vector<EstimateCase> kRsqrtCases = {
    {"+0 gives +inf", 0x00000000, 0x7F800000},
    {"-0 gives -inf", 0x80000000, 0xFF800000},
    {"+inf gives +0", 0x7F800000, 0x00000000},
    {"-inf gives the default NaN", 0xFF800000, 0x7FC00000},
    {"quiet NaN unchanged", 0x7FC00000, 0x7FC00000},
    {"quiet NaN payload kept", 0x7FC12345, 0x7FC12345},
    {"negative quiet NaN propagates", 0xFFC00001, 0xFFC00001},
    {"signalling NaN quieted", 0x7F800001, 0x7FC00001},
    {"negative signalling NaN quieted", 0xFF812345, 0xFFC12345},
    {"-1.0 gives the default NaN", 0xBF800000, 0x7FC00000},
    {"negative denormal gives the default NaN", 0x80000001, 0x7FC00000},
    {"negative largest finite", 0xFF7FFFFF, 0x7FC00000},
    {"smallest denormal (even exponent)", 0x00000001, 0x64B48000},
    {"second denormal (odd exponent)", 0x00000002, 0x647F8000},
    {"2^-128", 0x00200000, 0x5F7F8000},
    {"2^-127", 0x00400000, 0x5F348000},
    {"largest denormal", 0x007FFFFF, 0x5F000000},
    {"smallest normal", 0x00800000, 0x5EFF8000},
    {"1.0", 0x3F800000, 0x3F7F8000},
    {"2.0", 0x40000000, 0x3F348000},
    {"2.0234375: [0.5, 1) operand drops its last bit", 0x40018000, 0x3F340000},
    {"4.0", 0x40800000, 0x3EFF8000},
    {"2^127", 0x7F000000, 0x1FB48000},
    {"largest finite", 0x7F7FFFFF, 0x1F800000},
};

using ScalarFn = float (*)(float);
using VectorFn = Vec4 (*)(Vec4);

// Every case through the software function, the scalar form, and each lane of
// the vector form (the other lanes hold neighbouring cases, so a lane mix-up
// shows as a wrong result).
void CheckTable(const std::vector<EstimateCase> &cases, ScalarFn software, ScalarFn scalarForm,
                VectorFn vectorForm)
{
    const size_t n = cases.size();
    for (size_t i = 0; i < n; ++i) {
        const EstimateCase &c = cases[i];
        SCOPED_TRACE(std::string(c.what) + ", input " + Hex(c.input));
        EXPECT_EQ(Hex(BitsOf(software(FloatOf(c.input)))), Hex(c.expected)) << "software";
        EXPECT_EQ(Hex(BitsOf(scalarForm(FloatOf(c.input)))), Hex(c.expected)) << "scalar form";

        float in[4];
        for (size_t lane = 0; lane < 4; ++lane) {
            in[lane] = FloatOf(cases[(i + lane) % n].input);
        }
        float out[4];
        Store(out, vectorForm(Load(in)));
        for (size_t lane = 0; lane < 4; ++lane) {
            EXPECT_EQ(Hex(BitsOf(out[lane])), Hex(cases[(i + lane) % n].expected))
                << "vector lane " << lane << " of case " << i;
        }
    }
}

TEST(ArmEstimateTest, RecipSpecialClassesAndExtremes)
{
    CheckTable(kRecipCases, ArmRecipEstimate, ScalarRecipEstimate, RecipEstimate);
}

TEST(ArmEstimateTest, RsqrtSpecialClassesAndExtremes)
{
    CheckTable(kRsqrtCases, ArmRsqrtEstimate, ScalarRsqrtEstimate, RsqrtEstimate);
}

// The estimates are about 8 bits good: over every 9-bit operand of the
// estimate tables (the top fraction bits), across the exponent range where
// results stay normal, the relative error stays below 2^-8 and the result
// carries the input's sign (recip) or is positive (rsqrt).
TEST(ArmEstimateTest, NormalResultsAreWithinEightBits)
{
    double worstRecip = 0.0;
    double worstRsqrt = 0.0;
    for (uint32_t exponent = 2; exponent <= 250; exponent += 5) {
        for (uint32_t top = 0; top < 512; ++top) {
            // Bit 0 of top picks the exponent's parity for the rsqrt operand.
            const uint32_t bits = ((exponent + (top & 1)) << 23) | ((top >> 1) << 15) | 0x1234;
            const double x = FloatOf(bits);
            const double recip = ArmRecipEstimate(FloatOf(bits));
            const double rsqrt = ArmRsqrtEstimate(FloatOf(bits));
            ASSERT_GT(recip, 0.0) << Hex(bits);
            ASSERT_GT(rsqrt, 0.0) << Hex(bits);
            ASSERT_LT(ArmRecipEstimate(-FloatOf(bits)), 0.0f) << Hex(bits);
            worstRecip = std::fmax(worstRecip, std::fabs(recip * x - 1.0));
            worstRsqrt = std::fmax(worstRsqrt, std::fabs(rsqrt * std::sqrt(x) - 1.0));
        }
    }
    EXPECT_LT(worstRecip, 1.0 / 256);
    EXPECT_LT(worstRsqrt, 1.0 / 256);
    // Not better than the 8 bits either: a result exact to float precision
    // would mean the tables were bypassed.
    EXPECT_GT(worstRecip, 1.0 / 1024);
    EXPECT_GT(worstRsqrt, 1.0 / 1024);
}

} // namespace
} // namespace simd
} // namespace MotionVector
