#include "flow/atomic_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace mvtool {

std::string TemporaryName(const std::string &path)
{
    const std::filesystem::path whole(path);
    const std::string name = "." + whole.filename().string() + ".part" + std::to_string(getpid());
    return (whole.parent_path() / name).string();
}

bool WriteTemporary(const std::string &path, const std::vector<uint8_t> &bytes, std::string *error)
{
    const std::string temporary = TemporaryName(path);
    FILE *file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) {
        *error = "cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    const size_t written = std::fwrite(bytes.data(), 1, bytes.size(), file);
    const int writeError = errno;
    const bool closed = std::fclose(file) == 0;
    if (written != bytes.size() || !closed) {
        *error = "cannot write " + path + ": " + std::strerror(written != bytes.size() ? writeError : errno);
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

bool CommitTemporary(const std::string &path, std::string *error)
{
    const std::string temporary = TemporaryName(path);
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        *error = "cannot write " + path + ": " + std::strerror(errno);
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

bool WriteFileAtomically(const std::string &path, const std::vector<uint8_t> &bytes, std::string *error)
{
    return WriteTemporary(path, bytes, error) && CommitTemporary(path, error);
}

} // namespace mvtool
