// Whole files and folder listings: the inputs a test writes and the outputs
// it checks.
#ifndef MV_TESTS_TOOLS_FILES_H
#define MV_TESTS_TOOLS_FILES_H

#include <cstdint>
#include <string>
#include <vector>

namespace mvtool_test {

// The bytes of `path` as they are; empty when it cannot be read.
std::string ReadText(const std::string &path);
std::vector<uint8_t> ReadBytes(const std::string &path);

// Makes `bytes` the whole of `path`.
void WriteBytes(const std::string &path, const std::vector<uint8_t> &bytes);

// The names in `folder`, sorted, so that leftovers such as temporary files
// show too.
std::vector<std::string> NamesIn(const std::string &folder);

// The regular files anywhere below `dir`, relative to it, sorted.
std::vector<std::string> FilesBelow(const std::string &dir);

} // namespace mvtool_test

#endif
