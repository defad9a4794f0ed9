// Pictures cut or damaged as decoders meet them, made from encoded noise.
#ifndef MV_TESTS_TOOLS_DAMAGED_PICTURES_H
#define MV_TESTS_TOOLS_DAMAGED_PICTURES_H

#include <cstdint>
#include <string>
#include <vector>

namespace mvtool_test {

// 256 x 192 of noise, encoded as `extension` (".png", ".jpg") says.
std::vector<uint8_t> EncodedNoise(const std::string &extension);

// The first half of a file, as a cut download leaves it.
std::vector<uint8_t> FirstHalf(const std::vector<uint8_t> &bytes);

// The first half of a JPEG, then its end-of-image marker: libjpeg warns
// ("Corrupt JPEG data: premature end of data segment") and fills the rest.
std::vector<uint8_t> FirstHalfEnded(const std::vector<uint8_t> &jpeg);

// A byte in the middle of a PNG's image data changed, its checksum not:
// libpng's error "IDAT: CRC error".
std::vector<uint8_t> ImageDataChanged(const std::vector<uint8_t> &png);

// A text chunk with a wrong checksum after the IHDR chunk: libpng warns
// ("tEXt: CRC error"), the pixels are whole.
std::vector<uint8_t> BadTextChunk(const std::vector<uint8_t> &png);

} // namespace mvtool_test

#endif
