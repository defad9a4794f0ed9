#include "frames/picture_end.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>

namespace mvtool {
namespace {

constexpr uint8_t PNG_SIGNATURE[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// The result of walking a file: it ends as its format says, it stops
// before that, or the walk cannot tell (damage the decoder will judge).
enum class Walk { Complete, CutShort, Unknown };

uint32_t BigEndian(const uint8_t *bytes, int count)
{
    uint32_t value = 0;
    for (int i = 0; i < count; ++i) {
        value = value << 8 | bytes[i];
    }
    return value;
}

// Chunks follow the signature: length, type, data, checksum. IEND is last.
Walk WalkPng(std::ifstream &in)
{
    in.seekg(0, std::ios::end);
    const uint64_t fileBytes = static_cast<uint64_t>(in.tellg());
    uint64_t at = sizeof(PNG_SIGNATURE);
    while (at + 12 <= fileBytes) {
        uint8_t head[8];
        in.seekg(static_cast<std::streamoff>(at));
        if (!in.read(reinterpret_cast<char *>(head), sizeof(head))) {
            return Walk::CutShort;
        }
        const uint32_t length = BigEndian(head, 4);
        if (length > 0x7FFFFFFFu) {
            return Walk::Unknown;   // not a length a PNG may have
        }
        if (head[4] == 'I' && head[5] == 'E' && head[6] == 'N' && head[7] == 'D') {
            return Walk::Complete;
        }
        at += 12 + static_cast<uint64_t>(length);
    }
    return Walk::CutShort;
}

bool IsStandalone(int marker)
{
    return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7);   // TEM, RST0-7
}

// Marker segments up to a scan (SOS), the scan's coded data, more segments
// and scans for a progressive picture, then the end-of-image marker (EOI).
// In coded data a 0xFF byte is followed by 0x00 (a stuffed 0xFF) or is a
// restart marker; any other marker ends the scan. Embedded thumbnails sit
// inside segments, which are skipped whole, so their EOI does not count.
Walk WalkJpeg(std::ifstream &in)
{
    std::streambuf &bytes = *in.rdbuf();
    bytes.pubseekpos(2);   // past SOI
    constexpr int END = std::char_traits<char>::eof();
    bool inScan = false;
    for (;;) {
        int byte = bytes.sbumpc();
        if (byte == END) {
            return Walk::CutShort;
        }
        if (inScan && byte != 0xFF) {
            continue;
        }
        if (byte != 0xFF) {
            return Walk::Unknown;   // no marker where one must be: damage
        }
        while (byte == 0xFF) {   // fill bytes
            byte = bytes.sbumpc();
        }
        if (byte == END) {
            return Walk::CutShort;
        }
        if (byte == 0xD9) {
            return Walk::Complete;
        }
        if (inScan && (byte == 0x00 || IsStandalone(byte))) {
            continue;
        }
        if (IsStandalone(byte)) {
            continue;
        }
        uint8_t length[2];
        if (bytes.sgetn(reinterpret_cast<char *>(length), 2) != 2) {
            return Walk::CutShort;
        }
        const uint32_t segment = BigEndian(length, 2);
        if (segment < 2) {
            return Walk::Unknown;
        }
        const std::streamoff next = bytes.pubseekoff(0, std::ios::cur) + static_cast<std::streamoff>(segment - 2);
        if (bytes.pubseekpos(next) != next) {
            return Walk::CutShort;
        }
        inScan = byte == 0xDA;
    }
}

} // namespace

PictureFormat PictureFormatOf(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    uint8_t head[sizeof(PNG_SIGNATURE)] = {};
    in.read(reinterpret_cast<char *>(head), sizeof(head));
    const std::streamsize got = in.gcount();
    if (got == sizeof(head) && std::equal(head, head + sizeof(head), PNG_SIGNATURE)) {
        return PictureFormat::Png;
    }
    if (got >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) {
        return PictureFormat::Jpeg;
    }
    return PictureFormat::Other;
}

bool CheckPictureEnd(const std::string &path, PictureFormat format, std::string *reason)
{
    if (format == PictureFormat::Other) {
        return true;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return true;   // the decoder says why it cannot be read
    }
    const bool png = format == PictureFormat::Png;
    if ((png ? WalkPng(in) : WalkJpeg(in)) != Walk::CutShort) {
        return true;
    }
    *reason = png ? "the file is cut short: its chunks stop before the IEND chunk"
                  : "the file is cut short: its data stops before the end-of-image marker";
    return false;
}

} // namespace mvtool
