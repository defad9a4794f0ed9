/*
 * Maps a pair to its .flo truth by name alone, without checking that a file in the folder exists.
 */
#include "cli/truth_file.h"

#include <filesystem>
#include <system_error>

namespace mvtool {

std::string TruthFileFor(const std::string &truth, const std::string &firstFrame)
{
    namespace fs = std::filesystem;
    std::error_code failure;
    if (!fs::is_directory(truth, failure)) {
        return truth;
    }
    return (fs::path(truth) / fs::path(firstFrame).filename().replace_extension(".flo")).string();
}

} // namespace mvtool
