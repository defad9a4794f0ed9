/*
 * Builds a PNG file in memory around a size the caller picks, with no pixel data. PngDeclaringSize
 * adds the chunks in file order through PutChunk, which frames its data with a length and a
 * CRC-32.
 */
#include "support/png_fixture.h"

#include <string>

namespace mvtool_test {
namespace {

uint32_t Crc32(const std::vector<uint8_t> &bytes, size_t begin)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = begin; i < bytes.size(); ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit) {
            // The bracket is all ones when the low bit is set and zero otherwise, so the
            // polynomial is mixed in without a branch.
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

void PutBigEndian(std::vector<uint8_t> &out, uint32_t word)
{
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<uint8_t>(word >> shift));
    }
}

void PutChunk(std::vector<uint8_t> &out, const std::string &type, const std::vector<uint8_t> &data)
{
    PutBigEndian(out, static_cast<uint32_t>(data.size()));
    // The checksum covers the type and the data but not the length, so it starts here.
    const size_t begin = out.size();
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), data.begin(), data.end());
    PutBigEndian(out, Crc32(out, begin));
}

} // namespace

std::vector<uint8_t> PngDeclaringSize(uint32_t width, uint32_t height)
{
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    PutBigEndian(header, width);
    PutBigEndian(header, height);
    header.insert(header.end(), {8, 2, 0, 0, 0});   // 8-bit RGB, no interlace
    PutChunk(png, "IHDR", header);
    PutChunk(png, "IDAT", {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01});   // zlib of nothing
    PutChunk(png, "IEND", {});
    return png;
}

} // namespace mvtool_test
