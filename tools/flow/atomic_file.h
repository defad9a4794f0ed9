// Files that appear complete or not at all.
#ifndef MV_TOOLS_ATOMIC_FILE_H
#define MV_TOOLS_ATOMIC_FILE_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace mvtool {

// Gives the random part of a temporary name; tests replace it to play an
// attacker who guessed the name.
using RandomNamePart = std::function<std::string()>;

// Twelve letters and digits from the kernel's random source: about 71 bits,
// not to be guessed by another user of a shared output folder.
std::string UnpredictableNamePart();

// A file written under a temporary name beside its final path, then renamed
// into place. The temporary name is hidden (".NAME.RANDOM.part") and in the
// same folder, so the rename stays on one file system. It is created with
// O_CREAT | O_EXCL | O_NOFOLLOW: a file or symlink planted at that name is
// never written through, a fresh name is tried instead. The temporary file
// goes with the object unless it was committed.
class PendingFile {
public:
    explicit PendingFile(std::string path, RandomNamePart randomPart = UnpredictableNamePart);
    ~PendingFile();
    PendingFile(const PendingFile &) = delete;
    PendingFile &operator=(const PendingFile &) = delete;

    // Creates the temporary file and writes `bytes` to it. False with
    // `error` set, and the temporary file removed, when it cannot be written
    // completely (EFBIG above a file-size limit among the reasons).
    bool Write(const std::vector<uint8_t> &bytes, std::string *error);

    // Renames the written file to the path, replacing an older file (or a
    // symlink there, never its target). False with `error` set, and the
    // temporary file removed, when it cannot.
    bool Commit(std::string *error);

    // The temporary file's path while it exists, else empty.
    const std::string &TemporaryPath() const { return temporary_; }

private:
    void Discard();

    std::string path_;
    RandomNamePart randomPart_;
    std::string temporary_;
};

// Write and Commit for a single file.
bool WriteFileAtomically(const std::string &path, const std::vector<uint8_t> &bytes, std::string *error);

} // namespace mvtool

#endif
