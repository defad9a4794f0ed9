/*
 * Finds a pair's flow file by looking on disk: a .flo wins over both KITTI names, and its path is
 * also the answer when none of them exists.
 */
#include "cli/pair_flow_file.h"

#include <filesystem>
#include <system_error>

namespace mvtool {

std::string PairFlowFile(const std::string &given, const std::string &firstFrame)
{
    namespace fs = std::filesystem;
    std::error_code failure;
    // With an error_code, a path that cannot be examined counts as no folder and comes back
    // unchanged instead of throwing.
    if (!fs::is_directory(given, failure)) {
        return given;
    }
    const fs::path name = fs::path(given) / fs::path(firstFrame).filename();
    const std::string flo = fs::path(name).replace_extension(".flo").string();
    const std::string stem = fs::path(name).replace_extension("").string();
    for (const std::string &kitti : {stem + ".png", stem + "_kitti.png"}) {
        if (!fs::exists(flo, failure) && fs::exists(kitti, failure)) {
            return kitti;
        }
    }
    return flo;
}

} // namespace mvtool
