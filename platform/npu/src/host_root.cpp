#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>

#include "host_root_default.h"
#include "npu/npu_host.h"

// Where an installed prefix keeps its host root, relative to the folder this
// library is installed in; the build sets it from its install folders.
#ifndef NPU_HOST_ROOT_FROM_LIBRARY
#define NPU_HOST_ROOT_FROM_LIBRARY ""
#endif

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

// The environment's root; empty when NPU_HOST_ROOT is unset or empty.
const char *EnvironmentRoot()
{
    const char *value = std::getenv("NPU_HOST_ROOT");
    return value != nullptr && value[0] != '\0' ? value : nullptr;
}

} // namespace

std::filesystem::path LibraryFolder()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&LibraryFolder), &info) == 0 || info.dli_fname == nullptr) {
        return {};
    }
    std::error_code failure;
    std::filesystem::path library = std::filesystem::absolute(info.dli_fname, failure);
    return failure ? std::filesystem::path() : library.parent_path();
}

std::string RootBesideLibrary()
{
    // Looked up once: an installed prefix does not change under a running process.
    static const std::string root = [] {
        const std::string relative = NPU_HOST_ROOT_FROM_LIBRARY;
        const std::filesystem::path folder = LibraryFolder();
        if (relative.empty() || folder.empty()) {
            return std::string();
        }
        return WithoutTrailingSlashes((folder / relative).lexically_normal().string());
    }();
    return root;
}

std::string DefaultHostRoot()
{
    const std::string root = RootBesideLibrary();
    std::error_code failure;
    return !root.empty() && std::filesystem::is_directory(root, failure) ? root : std::string();
}

std::string MissingRootNote()
{
    {
        RootSetting &setting = Setting();
        std::lock_guard<std::mutex> lock(setting.mutex);
        if (setting.set) {
            return std::string();
        }
    }
    if (EnvironmentRoot() != nullptr || !DefaultHostRoot().empty()) {
        return std::string();
    }
    const std::string beside = RootBesideLibrary();
    return beside.empty() ? " (no host root: NPU_HOST_ROOT is not set)"
                          : " (no host root: NPU_HOST_ROOT is not set, and there is no " + beside + ")";
}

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
    {
        RootSetting &setting = Setting();
        std::lock_guard<std::mutex> lock(setting.mutex);
        if (setting.set) {
            return setting.root;
        }
    }
    const char *fromEnvironment = EnvironmentRoot();
    return fromEnvironment != nullptr ? WithoutTrailingSlashes(fromEnvironment) : DefaultHostRoot();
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
