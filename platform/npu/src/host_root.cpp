/*
 * Maps absolute device paths to host paths by putting a root directory in front. A root set in
 * code wins over the NPU_HOST_ROOT environment variable, which is read afresh on each lookup until
 * then; with neither, paths pass through unchanged. One mutex guards the setting.
 */
#include <cstdlib>
#include <mutex>
#include <string>

#include "npu/npu_host.h"

namespace npu_host {
namespace {

struct RootSetting {
    std::mutex mutex;
    bool set = false;
    std::string root;
};

RootSetting &Setting()
{
    static RootSetting setting;
    return setting;
}

// "/a/b/" and "/a/b" name the same root; trailing slashes would double up.
std::string WithoutTrailingSlashes(std::string path)
{
    while (!path.empty() && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

} // namespace

// An empty root, or "/", which is stripped to empty, still counts as set and so switches the
// environment variable off.
void SetHostRoot(const std::string &root)
{
    RootSetting &setting = Setting();
    std::lock_guard<std::mutex> lock(setting.mutex);
    setting.set = true;
    setting.root = WithoutTrailingSlashes(root);
}

std::string HostRoot()
{
    RootSetting &setting = Setting();
    std::lock_guard<std::mutex> lock(setting.mutex);
    if (setting.set) {
        return setting.root;
    }
    const char *fromEnvironment = std::getenv("NPU_HOST_ROOT");
    return fromEnvironment != nullptr ? WithoutTrailingSlashes(fromEnvironment) : std::string();
}

std::string ResolvePath(const std::string &devicePath)
{
    std::string root = HostRoot();
    // With root "/srv/dev", "/data/m" becomes "/srv/dev/data/m"; a relative path such as "data/m"
    // stays as it is.
    if (root.empty() || devicePath.empty() || devicePath[0] != '/') {
        return devicePath;
    }
    return root + devicePath;
}

} // namespace npu_host
