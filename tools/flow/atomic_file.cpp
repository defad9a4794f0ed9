#include "flow/atomic_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>

namespace mvtool {
namespace {

// Names taken already: each try draws a fresh random part, so running out
// means something is wrong with the folder, not bad luck.
constexpr int NAME_TRIES = 100;
constexpr size_t RANDOM_CHARACTERS = 12;

// Fills `bytes` from the kernel; /dev/urandom where getrandom is missing.
bool RandomBytes(unsigned char *bytes, size_t count)
{
    size_t filled = 0;
    while (filled < count) {
        const ssize_t got = getrandom(bytes + filled, count - filled, 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        filled += static_cast<size_t>(got);
    }
    if (filled == count) {
        return true;
    }
    FILE *source = std::fopen("/dev/urandom", "rbe");
    if (source == nullptr) {
        return false;
    }
    const bool read = std::fread(bytes, 1, count, source) == count;
    std::fclose(source);
    return read;
}

// ".NAME.RANDOM.part" beside `path`; NAME is shortened when the whole would
// be longer than a file name may be.
std::string TemporaryNameFor(const std::string &path, const std::string &random)
{
    const std::filesystem::path whole(path);
    const std::string suffix = "." + random + ".part";
    std::string name = whole.filename().string();
    const size_t room = NAME_MAX - 1 - suffix.size();
    if (name.size() > room) {
        name.resize(room);
    }
    return (whole.parent_path() / ("." + name + suffix)).string();
}

bool WriteAll(int descriptor, const std::vector<uint8_t> &bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = write(descriptor, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        done += static_cast<size_t>(written);
    }
    return true;
}

} // namespace

std::string UnpredictableNamePart()
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    unsigned char bytes[RANDOM_CHARACTERS];
    if (!RandomBytes(bytes, sizeof(bytes))) {
        return "";
    }
    std::string part;
    for (unsigned char byte : bytes) {
        part += alphabet[byte & 63];
    }
    return part;
}

PendingFile::PendingFile(std::string path, RandomNamePart randomPart)
    : path_(std::move(path)), randomPart_(std::move(randomPart))
{
}

PendingFile::~PendingFile()
{
    Discard();
}

void PendingFile::Discard()
{
    if (!temporary_.empty()) {
        unlink(temporary_.c_str());
        temporary_.clear();
    }
}

bool PendingFile::Write(const std::vector<uint8_t> &bytes, std::string *error)
{
    Discard();
    int descriptor = -1;
    std::string temporary;
    for (int attempt = 0; attempt < NAME_TRIES; ++attempt) {
        const std::string random = randomPart_();
        if (random.empty()) {
            *error = "cannot create " + path_ + ": no random source for a temporary name";
            return false;
        }
        temporary = TemporaryNameFor(path_, random);
        // O_EXCL fails on any existing name, a symlink included, so nothing
        // planted there is followed; O_NOFOLLOW says so once more. The mode
        // is the one fopen gives, narrowed by the umask.
        descriptor = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (descriptor >= 0 || errno != EEXIST) {
            break;
        }
    }
    if (descriptor < 0) {
        *error = "cannot create " + path_ + ": " + std::strerror(errno);
        return false;
    }
    temporary_ = temporary;
    const bool written = WriteAll(descriptor, bytes);
    const int writeError = errno;
    const bool closed = close(descriptor) == 0;
    if (!written || !closed) {
        *error = "cannot write " + path_ + ": " + std::strerror(!written ? writeError : errno);
        Discard();
        return false;
    }
    return true;
}

bool PendingFile::Commit(std::string *error)
{
    if (temporary_.empty()) {
        *error = "internal error: " + path_ + " was not written before it was committed";
        return false;
    }
    if (std::rename(temporary_.c_str(), path_.c_str()) != 0) {
        *error = "cannot write " + path_ + ": " + std::strerror(errno);
        Discard();
        return false;
    }
    temporary_.clear();
    return true;
}

bool WriteFileAtomically(const std::string &path, const std::vector<uint8_t> &bytes, std::string *error)
{
    PendingFile file(path);
    return file.Write(bytes, error) && file.Commit(error);
}

} // namespace mvtool
