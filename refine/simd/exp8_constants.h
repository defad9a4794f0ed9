// The constants of the eight-lane expf of exp8_avx2-inl.h and
// exp8_paired-inl.h, which gives the C library's expf bit for bit.
//
// Every lane is computed in double precision:
//   k = round(x * 32/ln2),  r = x - k ln2/32  (|r| <= ln2/64),
//   e^x = 2^(k >> 5) x 2^((k & 31)/32) x p(r),
// with p the Taylor polynomial of e^r to degree 4 and 2^(j/32) from a table;
// k >> 5 is added to the exponent field of the table's entry.
// The relative error of that double is below 2^-39: the remainder of p is
// below 2^-39.4, the reduction (k ln2/32 in two parts, k kStepHigh exact)
// below 2^-58, the rounding of the table and of the double operations below
// 2^-49. For a normal float result that is less than 2^-15 ULP of the float.
//
// Why the result is the C library's: a lane keeps the double rounded to float
// only where the double lies at least 1/256 ULP from every midpoint between
// two floats. Then e^x lies more than 1/256 - 2^-15 > 0.0038 ULP from every
// midpoint, so the float nearest to the double is the correctly rounded e^x,
// and every other float lies more than 0.5038 ULP from e^x. (The float below
// a power of two lies only half an ULP of the power's binade below it, but
// for x in [kFastMin, 0) e^x never lies less than 0.48 ULP above a power of
// two, and exp(+-0) is 1 in every C library.) So any expf with an error below
// 0.5038 ULP, as glibc's (at most 0.502), returns that float. Every other
// lane (near a midpoint; outside [kFastMin, 0], where results may be
// subnormal or above 1; infinite or NaN) is computed by the C library.
#ifndef MV_REFINE_SIMD_EXP8_CONSTANTS_H
#define MV_REFINE_SIMD_EXP8_CONSTANTS_H

#include <cstdint>

namespace MotionVector {
namespace simd {
namespace exp8 {

// The range of x computed here: e^x is a normal float not above 1.
constexpr float kFastMin = -87.0f;
constexpr float kFastMax = 0.0f;

constexpr double kStepsPerUnit = 0x1.71547652b82fep+5;  // 32 / ln 2
// z + 1.5 x 2^52 rounds z to an integer k, to nearest even, for |z| < 2^51:
// the sum's bits are those of 1.5 x 2^52 plus k. Shifted left by 47, they
// hold k x 2^47; bits 52 .. 63 of that are (k >> 5) x 2^52, the amount to add
// to a double's bits to multiply it by 2^(k >> 5).
constexpr double kRoundingShift = 0x1.8p+52;
constexpr int kStepBits = 5;  // 32 steps per power of two
constexpr int kStepMask = (1 << kStepBits) - 1;
constexpr int kExponentShift = 52 - kStepBits;
constexpr uint64_t kExponentField = 0xFFF0000000000000u;
// ln2/32 = kStepHigh + kStepLow. kStepHigh has 39 significant bits, so that
// k kStepHigh is exact for |k| < 2^14 (here |k| <= 4017).
constexpr double kStepHigh = 0x1.62e42fefa4p-6;
constexpr double kStepLow = -0x1.8432a1b0e2634p-48;

// 1/3! and 1/4!, rounded to nearest. p(r) is evaluated as
// (1 + r) + r^2 ((1/2 + r/3!) + r^2/4!), whose chains are shorter than Horner's.
constexpr double kInvFactorial3 = 0x1.5555555555555p-3;
constexpr double kInvFactorial4 = 0x1.5555555555555p-5;

// 2^(j/32) rounded to nearest, j = 0 .. 31 (checked by tests/simd/expf_exact_test.cpp).
alignas(64) inline constexpr double kExp2Steps[32] = {
    0x1.0000000000000p+0, 0x1.059b0d3158574p+0, 0x1.0b5586cf9890fp+0, 0x1.11301d0125b51p+0,
    0x1.172b83c7d517bp+0, 0x1.1d4873168b9aap+0, 0x1.2387a6e756238p+0, 0x1.29e9df51fdee1p+0,
    0x1.306fe0a31b715p+0, 0x1.371a7373aa9cbp+0, 0x1.3dea64c123422p+0, 0x1.44e086061892dp+0,
    0x1.4bfdad5362a27p+0, 0x1.5342b569d4f82p+0, 0x1.5ab07dd485429p+0, 0x1.6247eb03a5585p+0,
    0x1.6a09e667f3bcdp+0, 0x1.71f75e8ec5f74p+0, 0x1.7a11473eb0187p+0, 0x1.82589994cce13p+0,
    0x1.8ace5422aa0dbp+0, 0x1.93737b0cdc5e5p+0, 0x1.9c49182a3f090p+0, 0x1.a5503b23e255dp+0,
    0x1.ae89f995ad3adp+0, 0x1.b7f76f2fb5e47p+0, 0x1.c199bdd85529cp+0, 0x1.cb720dcef9069p+0,
    0x1.d5818dcfba487p+0, 0x1.dfc97337b9b5fp+0, 0x1.ea4afa2a490dap+0, 0x1.f50765b6e4540p+0,
};

// The midpoint test on the low 32 bits of the double. Its lowest 29 fraction
// bits f are those below float precision: the midpoint is f = 2^28, and the
// margin, 2^-kMarginLog2 ULP, is 2^(29 - kMarginLog2). A lane goes to the
// library when f + margin lies in [2^28, 2^28 + 2 margin), that is when bits
// 30 - kMarginLog2 .. 28 of f + margin are 1 followed by zeros.
constexpr int kMarginLog2 = 8;
constexpr uint32_t kMidpointBias = 1u << (29 - kMarginLog2);
constexpr uint32_t kMidpointField = ((1u << 29) - 1) & ~((2u << (29 - kMarginLog2)) - 1);
constexpr uint32_t kMidpointNear = 1u << 28;
static_assert(kMarginLog2 == 8 && kMidpointField == 0x1FC00000u, "the argument above is made for 1/256 ULP");

} // namespace exp8
} // namespace simd
} // namespace MotionVector

#endif
