#include "flow/flo_writer.h"

#include <cstring>

#include "flow/atomic_file.h"

namespace mvtool {
namespace {

// Appends the four bytes of a 32-bit word, least significant first, so the
// file is little-endian whatever the host's byte order.
void PutWord(std::vector<uint8_t> &out, uint32_t word)
{
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<uint8_t>(word >> shift));
    }
}

void PutFloat(std::vector<uint8_t> &out, float value)
{
    uint32_t word;
    std::memcpy(&word, &value, sizeof(word));
    PutWord(out, word);
}

} // namespace

std::vector<uint8_t> EncodeFlo(const float *u, const float *v, int width, int height)
{
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    std::vector<uint8_t> out;
    out.reserve(FLO_HEADER_BYTES + pixels * 8);
    PutFloat(out, FLO_TAG);
    PutWord(out, static_cast<uint32_t>(width));
    PutWord(out, static_cast<uint32_t>(height));
    for (size_t i = 0; i < pixels; ++i) {
        PutFloat(out, u[i]);
        PutFloat(out, v[i]);
    }
    return out;
}

bool WriteFlo(const std::string &path, const float *u, const float *v, int width, int height,
              std::string *error)
{
    return WriteFileAtomically(path, EncodeFlo(u, v, width, height), error);
}

} // namespace mvtool
