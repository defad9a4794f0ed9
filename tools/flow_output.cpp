#include "flow_output.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include <opencv2/imgcodecs.hpp>

#include "flo_writer.h"
#include "flow_color.h"

namespace mvtool {

std::string NumberedPrefix(const std::string &prefix, int index)
{
    char suffix[16];
    std::snprintf(suffix, sizeof(suffix), "_%04d", index);
    return prefix + suffix;
}

bool WriteFlowOutputs(const std::string &prefix, const Flow &flow, float maxFlow, std::string *error)
{
    const std::filesystem::path folder = std::filesystem::path(prefix).parent_path();
    if (!folder.empty()) {
        std::error_code failure;
        std::filesystem::create_directories(folder, failure);
        if (failure) {
            *error = "cannot create the folder " + folder.string() + ": " + failure.message();
            return false;
        }
    }
    if (!WriteFlo(prefix + ".flo", flow.U(), flow.V(), flow.width, flow.height, error)) {
        return false;
    }
    const cv::Mat picture = ColorizeFlow(flow.U(), flow.V(), flow.width, flow.height, maxFlow);
    const std::string pngPath = prefix + ".png";
    bool written = false;
    try {
        written = cv::imwrite(pngPath, picture);
    } catch (const cv::Exception &) {
        written = false;
    }
    if (!written) {
        *error = "cannot write " + pngPath;
        return false;
    }
    return true;
}

} // namespace mvtool
