// The bits of a float and back, and their hex form, for the tests that
// compare results bit for bit.
#ifndef MV_TESTS_SUPPORT_FLOAT_BITS_H
#define MV_TESTS_SUPPORT_FLOAT_BITS_H

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace mv_test {

inline uint32_t BitsOf(float x)
{
    uint32_t bits;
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
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(bits));
    return text;
}

} // namespace mv_test

#endif
