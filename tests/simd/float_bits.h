// Bit-level helpers for the vector-layer tests.
#ifndef MV_TESTS_SIMD_FLOAT_BITS_H
#define MV_TESTS_SIMD_FLOAT_BITS_H

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace MotionVector {
namespace simd {
namespace test {

inline uint32_t BitsOf(float x)
{
    uint32_t bits;
    // Copying the bytes avoids the aliasing violation of a pointer cast. -0.0f gives 0x80000000,
    // which a float == cannot tell from +0.
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

inline float FloatOf(uint32_t bits)
{
    float x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

inline std::string Hex(uint32_t bits)
{
    char text[16];
    // Prefix, eight digits and terminator take 11 of the 16 bytes.
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(bits));
    return text;
}

} // namespace test
} // namespace simd
} // namespace MotionVector

#endif
