// The parser seeds are named for their verdict: a file called accept_* must
// parse and a file called reject_* must not, so a seed keeps pinning the case
// its name gives even where the fuzz harness's invariants cannot tell.
// Files with other names (inputs a fuzzer found) carry no verdict.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "npu/host_model_file.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path &path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

bool StartsWith(const std::string &text, const std::string &prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

TEST(HostModelParserSeeds, VerdictMatchesName)
{
    int accepted = 0;
    int rejected = 0;
    for (const fs::directory_entry &entry : fs::directory_iterator(MV_FUZZ_PARSER_CORPUS)) {
        const std::string name = entry.path().filename().string();
        const npu_host::ParseResult result = npu_host::ParseHostModel(ReadAll(entry.path()));
        if (StartsWith(name, "accept_")) {
            EXPECT_TRUE(result.ok) << name << ": line " << result.line << ": " << result.error;
            ++accepted;
        } else if (StartsWith(name, "reject_")) {
            EXPECT_FALSE(result.ok) << name << " was accepted";
            ++rejected;
        }
    }
    // Guards against a wrong corpus path, which would pass vacuously.
    EXPECT_GT(accepted, 0);
    EXPECT_GT(rejected, 0);
}

} // namespace
