// Files that appear complete or not at all.
#ifndef MV_TOOLS_ATOMIC_FILE_H
#define MV_TOOLS_ATOMIC_FILE_H

#include <cstdint>
#include <string>
#include <vector>

namespace mvtool {

// The name a file is written under until it is complete: hidden, in the same
// folder, so the final rename stays on one file system.
std::string TemporaryName(const std::string &path);

// Writes `bytes` to TemporaryName(path). False with `error` set, and the
// temporary file removed, when it cannot be written completely.
bool WriteTemporary(const std::string &path, const std::vector<uint8_t> &bytes, std::string *error);

// Renames TemporaryName(path) to `path`, replacing an older file. False with
// `error` set, and the temporary file removed, when it cannot.
bool CommitTemporary(const std::string &path, std::string *error);

// Both steps for a single file.
bool WriteFileAtomically(const std::string &path, const std::vector<uint8_t> &bytes, std::string *error);

} // namespace mvtool

#endif
