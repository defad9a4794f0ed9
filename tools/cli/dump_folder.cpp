/*
 * Builds the library's dump path below a host prefix and tests whether the folder directly above
 * it is there.
 */
#include "cli/dump_folder.h"

#include <filesystem>
#include <system_error>

namespace mvtool {

std::string DumpFolder(const std::string &hostPrefix)
{
    return hostPrefix + "/data/vendor/camera/motionvector/";
}

bool PrepareDumpFolder(const std::string &hostPrefix, std::string *note)
{
    const std::filesystem::path parent = std::filesystem::path(hostPrefix + "/data/vendor/camera");
    std::error_code failure;
    if (!hostPrefix.empty()) {
        std::filesystem::create_directories(parent, failure);
    }
    // An error from creating the folders is not reported by itself; this test reuses the code and
    // alone decides the result.
    if (!std::filesystem::is_directory(parent, failure)) {
        *note = parent.string() + " is missing: the library cannot create its dump folder below it";
        return false;
    }
    return true;
}

} // namespace mvtool
