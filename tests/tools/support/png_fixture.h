// A PNG file that declares a size but holds no pixels, for tests of the
// limits on frame size.
#ifndef MV_TESTS_TOOLS_PNG_FIXTURE_H
#define MV_TESTS_TOOLS_PNG_FIXTURE_H

#include <cstdint>
#include <vector>

namespace mvtool_test {

// The signature, an IHDR chunk (8-bit RGB, width x height) with a correct
// checksum, an empty IDAT chunk and the IEND chunk: a well-formed start that
// a decoder accepts until it allocates for the pixels.
std::vector<uint8_t> PngDeclaringSize(uint32_t width, uint32_t height);

} // namespace mvtool_test

#endif
