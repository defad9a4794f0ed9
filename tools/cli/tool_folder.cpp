/*
 * Anchors a relative path at the running executable's folder, or gives it back unchanged when that
 * folder cannot be read.
 */
#include "cli/tool_folder.h"

#include <filesystem>
#include <system_error>

namespace mvtool {

std::string FromToolFolder(const std::string &path)
{
    namespace fs = std::filesystem;
    if (path.empty() || fs::path(path).is_absolute()) {
        return path;
    }
    std::error_code failure;
    const fs::path tool = fs::read_symlink("/proc/self/exe", failure);
    if (failure) {
        return path;
    }
    // A tool at /opt/bin/tool turns ../share/x into /opt/share/x.
    return (tool.parent_path() / path).lexically_normal().string();
}

} // namespace mvtool
