/*
 * Encodes one flow twice in memory, as .flo bytes and as a coloured PNG, then puts both on disk as
 * a pair. The order is folder, encoding, two temporary files, two renames, and a failing step
 * removes what the earlier ones wrote, except the folder, which stays.
 */
#include "flow_output.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "atomic_file.h"
#include "color_key.h"
#include "flo_writer.h"
#include "flow_color.h"

namespace mvtool {

std::string NumberedPrefix(const std::string &prefix, int index)
{
    // Four digits are a minimum: 7 gives _0007 and 12345 gives _12345. The longest int,
    // -2147483648, needs 13 bytes with the terminator.
    char suffix[16];
    std::snprintf(suffix, sizeof(suffix), "_%04d", index);
    return prefix + suffix;
}

bool WriteFlowOutputs(const std::string &prefix, const Flow &flow, float maxFlow, bool drawKey, std::string *error)
{
    const std::filesystem::path folder = std::filesystem::path(prefix).parent_path();
    // A bare prefix such as "out" has no parent path, so there is no folder to create.
    if (!folder.empty()) {
        std::error_code failure;
        std::filesystem::create_directories(folder, failure);
        if (failure) {
            *error = "cannot create the folder " + folder.string() + ": " + failure.message();
            return false;
        }
    }
    const std::string floPath = prefix + ".flo";
    const std::string pngPath = prefix + ".png";
    const std::vector<uint8_t> flo = EncodeFlo(flow.U(), flow.V(), flow.width, flow.height);
    std::vector<uint8_t> png;
    bool encoded = false;
    try {
        cv::Mat picture = ColorizeFlow(flow.U(), flow.V(), flow.width, flow.height, maxFlow);
        if (drawKey) {
            DrawColorKey(&picture);
        }
        encoded = cv::imencode(".png", picture, png);
    } catch (const cv::Exception &) {
        encoded = false;
    }
    if (!encoded) {
        *error = "cannot encode " + pngPath;
        return false;
    }
    // Both temporaries must be complete before the first rename, so a write that fails here leaves
    // files already under the final names untouched.
    if (!WriteTemporary(floPath, flo, error)) {
        return false;
    }
    if (!WriteTemporary(pngPath, png, error)) {
        std::remove(TemporaryName(floPath).c_str());
        return false;
    }
    if (!CommitTemporary(floPath, error)) {
        std::remove(TemporaryName(pngPath).c_str());
        return false;
    }
    if (!CommitTemporary(pngPath, error)) {
        // The .flo already bears its final name here, so that name is removed and not the
        // temporary one.
        std::remove(floPath.c_str());   // a flow file without its picture would look like a result
        return false;
    }
    return true;
}

} // namespace mvtool
