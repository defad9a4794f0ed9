#include "frames/picture_header.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <vector>

namespace mvtool {
namespace {

// Enough for a PNG's IHDR and a PNM header with short comments; a JPEG's
// frame header can follow long metadata, so it is read on from the stream.
constexpr size_t HEAD_BYTES = 4096;

int64_t BigEndian(const std::vector<uint8_t> &bytes, size_t offset, int count)
{
    int64_t value = 0;
    for (int i = 0; i < count; ++i) {
        value = value << 8 | bytes[offset + i];
    }
    return value;
}

bool PngSize(const std::vector<uint8_t> &head, DeclaredSize *size)
{
    static const uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (head.size() < 24 || !std::equal(signature, signature + 8, head.begin()) ||
        std::string(head.begin() + 12, head.begin() + 16) != "IHDR") {
        return false;
    }
    size->width = BigEndian(head, 16, 4);
    size->height = BigEndian(head, 20, 4);
    return true;
}

// Walks the marker segments up to the first start-of-frame marker (any of
// C0-CF but C4 (Huffman tables), C8 (reserved) and CC (arithmetic coding)).
bool JpegSize(std::ifstream &in, DeclaredSize *size)
{
    in.clear();
    in.seekg(2);
    for (;;) {
        int byte = in.get();
        if (byte != 0xFF) {
            return false;
        }
        while (byte == 0xFF) {   // fill bytes
            byte = in.get();
        }
        if (byte == EOF) {
            return false;
        }
        const int marker = byte;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            continue;   // markers without a length
        }
        std::vector<uint8_t> length(2);
        if (!in.read(reinterpret_cast<char *>(length.data()), 2)) {
            return false;
        }
        const int64_t segment = BigEndian(length, 0, 2);
        if (segment < 2) {
            return false;
        }
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            std::vector<uint8_t> header(5);
            if (!in.read(reinterpret_cast<char *>(header.data()), 5)) {
                return false;
            }
            size->height = BigEndian(header, 1, 2);
            size->width = BigEndian(header, 3, 2);
            return true;
        }
        in.seekg(segment - 2, std::ios::cur);
    }
}

int64_t LittleEndian(const std::vector<uint8_t> &bytes, size_t offset)
{
    int64_t value = 0;
    for (int i = 3; i >= 0; --i) {
        value = value << 8 | bytes[offset + i];
    }
    return value;
}

// "BM", then a BITMAPINFOHEADER or a later version: 32-bit width and height
// at 18 and 22; a negative height means the rows are stored top down.
bool BmpSize(const std::vector<uint8_t> &head, DeclaredSize *size)
{
    if (head.size() < 26 || head[0] != 'B' || head[1] != 'M' || LittleEndian(head, 14) < 40) {
        return false;
    }
    size->width = static_cast<int32_t>(static_cast<uint32_t>(LittleEndian(head, 18)));
    size->height = static_cast<int32_t>(static_cast<uint32_t>(LittleEndian(head, 22)));
    if (size->width < 0) {
        size->width = -size->width;
    }
    if (size->height < 0) {
        size->height = -size->height;
    }
    return true;
}

// "P1".."P6", then width and height as decimal text; whitespace and '#'
// comments to the end of a line may come between.
bool PnmSize(const std::vector<uint8_t> &head, DeclaredSize *size)
{
    if (head.size() < 3 || head[0] != 'P' || head[1] < '1' || head[1] > '6') {
        return false;
    }
    size_t at = 2;
    int64_t numbers[2];
    for (int64_t &number : numbers) {
        for (;;) {
            while (at < head.size() && std::isspace(head[at])) {
                ++at;
            }
            if (at >= head.size() || head[at] != '#') {
                break;
            }
            while (at < head.size() && head[at] != '\n' && head[at] != '\r') {
                ++at;
            }
        }
        if (at >= head.size() || !std::isdigit(head[at])) {
            return false;
        }
        number = 0;
        while (at < head.size() && std::isdigit(head[at])) {
            // Saturates: any number this large is refused anyway.
            number = std::min(number * 10 + (head[at] - '0'), int64_t{1} << 32);
            ++at;
        }
    }
    size->width = numbers[0];
    size->height = numbers[1];
    return true;
}

} // namespace

bool ReadDeclaredSize(const std::string &path, DeclaredSize *size)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> head(HEAD_BYTES);
    in.read(reinterpret_cast<char *>(head.data()), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<size_t>(in.gcount()));
    if (head.size() >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) {
        return JpegSize(in, size);
    }
    return PngSize(head, size) || BmpSize(head, size) || PnmSize(head, size);
}

} // namespace mvtool
