// Paths the build gives the tool: absolute in the build tree, relative to
// the tool's own folder once installed (PREFIX/bin), so that the prefix may
// move.
#ifndef MV_TOOLS_CLI_TOOL_FOLDER_H
#define MV_TOOLS_CLI_TOOL_FOLDER_H

#include <string>

namespace mvtool {

// `path` as it is when absolute or empty; otherwise resolved from the folder
// of the running executable (/proc/self/exe).
std::string FromToolFolder(const std::string &path);

} // namespace mvtool

#endif
