// The shared library exports the three entry points and nothing else of its own.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>

namespace {

// Symbols every shared object may define, put there by the linker.
const std::set<std::string> LINKER_SYMBOLS = {"_init", "_fini", "_edata", "_end", "__bss_start"};

// Reads the names from nm's listing and adds its raw text to output for the failure message. An
// empty set stands for failure and cannot equal the expected names, so a broken nm run fails the
// test.
std::set<std::string> DefinedDynamicSymbols(std::string &output)
{
    // Standard error is merged in, so nm's own complaint reaches the message as well.
    const std::string command = std::string("'") + MV_NM + "' -D --defined-only '" + MV_LIBRARY + "' 2>&1";
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return {};
    }
    char line[1024];
    std::set<std::string> names;
    while (std::fgets(line, sizeof(line), pipe) != nullptr) {
        output += line;
        std::istringstream fields(line);
        std::string address;
        std::string type;
        std::string name;
        // A line such as "00001139 T StartMotionVector" yields its third field. Lines with fewer
        // than three fields are passed over.
        if (fields >> address >> type >> name) {
            names.insert(name);
        }
    }
    const int status = pclose(pipe);
    if (status != 0) {
        output += "nm exited with " + std::to_string(status);
        return {};
    }
    return names;
}

TEST(LibrarySymbols, OnlyTheThreeEntryPointsAreExported)
{
    std::string output;
    std::set<std::string> names = DefinedDynamicSymbols(output);
    for (const std::string &linkerSymbol : LINKER_SYMBOLS) {
        // Erasing a name that is absent does nothing, so a toolchain may define just some of
        // these.
        names.erase(linkerSymbol);
    }
    EXPECT_EQ(names, (std::set<std::string> {"ProcessMotionVector", "StartMotionVector", "StopMotionVector"}))
        << output;
}

} // namespace
