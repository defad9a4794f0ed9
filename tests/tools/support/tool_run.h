// Running the built motionvector_cli from a test, as a user's shell would.
#ifndef MV_TESTS_TOOLS_TOOL_RUN_H
#define MV_TESTS_TOOLS_TOOL_RUN_H

#include <string>
#include <vector>

namespace mvtool_test {

struct ToolRun {
    int exitCode;
    std::string out;
    std::string err;
};

// Runs the tool in `dir` (its working folder) with the arguments, and the
// variables of `environment` ("NAME=value", quoted here) set; standard output
// and error go to files there.
ToolRun RunTool(const std::string &dir, const std::vector<std::string> &args,
                const std::vector<std::string> &environment = {});

} // namespace mvtool_test

#endif
