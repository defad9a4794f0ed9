#include "support/tool_run.h"

#include <sys/wait.h>

#include <cstdlib>

#include "support/files.h"

namespace mvtool_test {
namespace {

std::string Quote(const std::string &text)
{
    std::string quoted = "'";
    for (char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

} // namespace

ToolRun RunTool(const std::string &dir, const std::vector<std::string> &args,
                const std::vector<std::string> &environment)
{
    std::string command = "cd " + Quote(dir) + " && env";
    for (const std::string &variable : environment) {
        command += " " + Quote(variable);
    }
    command += " " + Quote(MV_TOOL_BINARY);
    for (const std::string &arg : args) {
        command += " " + Quote(arg);
    }
    command += " >" + Quote(dir + "/stdout.txt") + " 2>" + Quote(dir + "/stderr.txt") + " </dev/null";
    const int status = std::system(command.c_str());
    ToolRun run;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = ReadText(dir + "/stdout.txt");
    run.err = ReadText(dir + "/stderr.txt");
    return run;
}

} // namespace mvtool_test
