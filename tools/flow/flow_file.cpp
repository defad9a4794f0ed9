/*
 * Picks the reader for a flow file from its name alone, without looking at the contents.
 */
#include "flow/flow_file.h"

#include <algorithm>
#include <cctype>

#include "flow/flo_reader.h"
#include "flow/kitti_flow.h"

namespace mvtool {

bool IsKittiFlowPath(const std::string &path)
{
    constexpr const char *EXTENSION = ".png";
    // For a shorter name, path.end() - 4 would lie before the beginning of the string.
    if (path.size() < 4) {
        return false;
    }
    return std::equal(path.end() - 4, path.end(), EXTENSION,
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

bool ReadFlowFile(const std::string &path, Flow *flow, std::string *error)
{
    return IsKittiFlowPath(path) ? ReadKittiFlow(path, flow, error) : ReadFlo(path, flow, error);
}

} // namespace mvtool
