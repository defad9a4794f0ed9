// Middlebury .flo files: the float tag 202021.25 ("PIEH"), int32 width, int32
// height, then u,v interleaved per pixel in row-major order, all little-endian.
#ifndef MV_TOOLS_FLO_WRITER_H
#define MV_TOOLS_FLO_WRITER_H

#include <cstdint>
#include <string>
#include <vector>

namespace mvtool {

constexpr float FLO_TAG = 202021.25f;
constexpr size_t FLO_HEADER_BYTES = 12;

// Bytes of a .flo file for a flow given as two planes (u, then v) of
// width x height floats each.
std::vector<uint8_t> EncodeFlo(const float *u, const float *v, int width, int height);

// Writes EncodeFlo's bytes to `path` through a temporary file, so `path` is
// either complete or untouched. False with `error` set when the file cannot be
// written completely.
bool WriteFlo(const std::string &path, const float *u, const float *v, int width, int height,
              std::string *error);

} // namespace mvtool

#endif
