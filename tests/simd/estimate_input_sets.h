// The sets of float bit patterns over which the estimate tests compare two
// codings of the reciprocal and reciprocal square root estimates.
#ifndef MV_TESTS_SIMD_ESTIMATE_INPUT_SETS_H
#define MV_TESTS_SIMD_ESTIMATE_INPUT_SETS_H

#include <cstdint>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace MotionVector {
namespace simd {
namespace test {

// count bit patterns: first, first + step, ... (wrapping at 2^32).
struct InputSet {
    const char *name;
    uint32_t first;
    uint32_t count;
    uint32_t step;
};

// Names the set in test output instead of its bytes.
inline void PrintTo(const InputSet &set, std::ostream *out) { *out << set.name; }

// The test name suffix of a set.
inline std::string InputSetName(const ::testing::TestParamInfo<InputSet> &info)
{
    return info.param.name;
}

// The next four patterns of a set into the lanes, advancing bits.
inline void NextFour(const InputSet &set, uint32_t &bits, uint32_t lanes[4])
{
    for (int lane = 0; lane < 4; ++lane) {
        lanes[lane] = bits;
        bits += set.step;
    }
}

constexpr uint32_t kMantissas = 1u << 23;

// Every mantissa of one exponent for one sign.
constexpr InputSet AllMantissas(const char *name, uint32_t sign, uint32_t exponent)
{
    return InputSet{name, (sign << 31) | (exponent << 23), kMantissas, 1};
}

const InputSet kInputSets[] = {
    // For normal inputs the estimates read only sign, exponent and the top
    // eight fraction bits; stepping by 2^14 visits every combination of sign,
    // exponent and top nine fraction bits, with the low bits clear, set or
    // mixed.
    {"EveryClassLowBitsClear", 0, 1u << 18, 1u << 14},
    {"EveryClassLowBitsSet", 0x3FFF, 1u << 18, 1u << 14},
    {"EveryClassLowBitsMixed", 0x2A55, 1u << 18, 1u << 14},
    // A prime stride visits every exponent and both signs with varied
    // fraction bits: 9.96 million patterns.
    {"Stride431", 0, 0xFFFFFFFFu / 431 + 1, 431},
    // The exponents where a class boundary of either estimate lies.
    AllMantissas("PosDenormals", 0, 0),
    AllMantissas("NegDenormals", 1, 0),
    AllMantissas("PosSmallestNormals", 0, 1),
    AllMantissas("NegSmallestNormals", 1, 1),
    AllMantissas("PosOne", 0, 127),
    AllMantissas("PosTwo", 0, 128),
    AllMantissas("NegOne", 1, 127),
    AllMantissas("PosLastNormalRecip", 0, 252),
    AllMantissas("NegLastNormalRecip", 1, 252),
    AllMantissas("PosDenormalRecip", 0, 253),
    AllMantissas("PosLargest", 0, 254),
    AllMantissas("NegLargest", 1, 254),
    AllMantissas("PosInfAndNans", 0, 255),
    AllMantissas("NegInfAndNans", 1, 255),
};

} // namespace test
} // namespace simd
} // namespace MotionVector

#endif
