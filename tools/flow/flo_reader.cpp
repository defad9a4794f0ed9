/*
 * Loads a .flo file into separate u and v planes, trusting the header only once it agrees with the
 * file's real length. The checks run from cheap to costly: kind of file, size, tag, dimensions,
 * exact length, and only then the allocation and the read. The small helpers decode little-endian
 * words byte by byte, so neither host byte order nor buffer alignment matters.
 */
#include "flow/flo_reader.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "flow/flo_writer.h"

namespace mvtool {
namespace {

uint32_t WordAt(const uint8_t *bytes)
{
    // Each byte is widened before its shift; a promoted int could not hold a top byte of 128 or
    // more shifted by 24.
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

float FloatAt(const uint8_t *bytes)
{
    const uint32_t word = WordAt(bytes);
    float value;
    std::memcpy(&value, &word, sizeof(value));
    return value;
}

int32_t IntAt(const uint8_t *bytes)
{
    // A header word with its top bit set comes out negative, which ReadFlo's test for dimensions
    // below 1 then catches.
    const uint32_t word = WordAt(bytes);
    int32_t value;
    std::memcpy(&value, &word, sizeof(value));
    return value;
}

} // namespace

bool ReadFlo(const std::string &path, Flow *flow, std::string *error)
{
    namespace fs = std::filesystem;
    std::error_code failure;
    const fs::file_status status = fs::status(path, failure);
    if (fs::is_directory(status)) {
        *error = path + ": a directory, not a .flo file";
        return false;
    }
    // Tested before opening, because fopen on a named pipe can block until a writer appears. The
    // status follows symlinks, so a link to a regular file is accepted.
    if (!fs::is_regular_file(status)) {
        *error = path + (fs::exists(status) ? ": not a regular file" : ": no such file");
        return false;
    }
    const uintmax_t fileBytes = fs::file_size(path, failure);
    if (failure) {
        *error = path + ": cannot read its size: " + failure.message();
        return false;
    }
    std::unique_ptr<FILE, int (*)(FILE *)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) {
        *error = path + ": cannot open: " + std::strerror(errno);
        return false;
    }
    uint8_t header[FLO_HEADER_BYTES];
    if (fileBytes < FLO_HEADER_BYTES || std::fread(header, 1, sizeof(header), file.get()) != sizeof(header)) {
        *error = path + ": too short for a .flo header (" + std::to_string(fileBytes) + " bytes)";
        return false;
    }
    // Exact comparison is right here: 202021.25 has an exact float representation.
    if (FloatAt(header) != FLO_TAG) {
        *error = path + ": not a .flo file (it does not start with the tag PIEH)";
        return false;
    }
    const int64_t width = IntAt(header + 4);
    const int64_t height = IntAt(header + 8);
    const std::string declared = std::to_string(width) + "x" + std::to_string(height);
    if (width < 1 || height < 1) {
        *error = path + ": declares an empty flow of " + declared;
        return false;
    }
    // The product of two 32-bit values fits in int64_t, so it cannot overflow before this test.
    // 8000x8000 is exactly at the limit and passes.
    if (width * height > MAX_FLO_PIXELS) {
        *error = path + ": declares " + declared + " vectors, above the limit of " +
                 std::to_string(MAX_FLO_PIXELS / 1000000) + " million";
        return false;
    }
    const uintmax_t pixels = static_cast<uintmax_t>(width * height);
    // Two floats per vector: 640x480 takes 12 + 307200 * 8 = 2457612 bytes.
    const uintmax_t expected = FLO_HEADER_BYTES + pixels * 8;
    if (fileBytes != expected) {
        *error = path + ": holds " + std::to_string(fileBytes) + " bytes, a " + declared + " flow takes " +
                 std::to_string(expected) + (fileBytes < expected ? " (the file is cut short)" : "");
        return false;
    }
    std::vector<uint8_t> body(pixels * 8);
    // The file may have shrunk since its size was taken, so the count read is checked too.
    if (std::fread(body.data(), 1, body.size(), file.get()) != body.size()) {
        *error = path + ": cut short while reading its vectors";
        return false;
    }
    // The caller's flow is first touched here, so every false return leaves it as it was.
    flow->width = static_cast<int>(width);
    flow->height = static_cast<int>(height);
    flow->planes.resize(2 * pixels);
    float *u = flow->planes.data();
    float *v = u + pixels;
    for (uintmax_t i = 0; i < pixels; ++i) {
        u[i] = FloatAt(&body[8 * i]);
        v[i] = FloatAt(&body[8 * i + 4]);
    }
    return true;
}

} // namespace mvtool
