#include "cli/init_flow_root.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "flow/atomic_file.h"
#include "flow/flow_color.h"
#include "flow/flow_resize.h"
#include "frames/frame_loader.h"

namespace mvtool {

const char *const FOV_MODEL_DEVICE_PATH = "/vendor/etc/camera/cnnmodel/motionvector/MotionVector_fov.om";
const char *const INIT_FLOW_REPLAY_FILE = "init_flow.raw";

namespace fs = std::filesystem;

bool FitInitialFlow(const Flow &flow, int width, int height, Flow *fitted, bool *scaled, std::string *error)
{
    for (size_t i = 0; i < flow.Pixels(); ++i) {
        if (!IsKnownFlow(flow.U()[i], flow.V()[i])) {
            *error = "holds an unknown or non-finite vector at pixel (" + std::to_string(i % flow.width) + ", " +
                     std::to_string(i / flow.width) + "); the refinement needs a flow everywhere";
            return false;
        }
    }
    *scaled = flow.width != width || flow.height != height;
    *fitted = ResizeFlowToInput(flow, width, height);
    return true;
}

InitFlowRoot::~InitFlowRoot()
{
    Remove();
}

void InitFlowRoot::Remove()
{
    if (!path_.empty()) {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
        path_.clear();
    }
}

bool InitFlowRoot::Create(const Flow &flow, std::string *error)
{
    const ModelGeometry geometry = GeometryOf(Model::Fov);
    if (flow.width != geometry.width || flow.height != geometry.height) {
        *error = "internal error: the initial flow is not at the FOV model's size";
        return false;
    }
    std::error_code failure;
    const fs::path temporary = fs::temp_directory_path(failure);
    if (failure) {
        *error = "no temporary folder for the initial flow's host root: " + failure.message();
        return false;
    }
    std::string folder = (temporary / "motionvector_cli.XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) {
        *error = "cannot create a host root in " + temporary.string() + ": " + std::strerror(errno);
        return false;
    }
    path_ = folder;

    const fs::path model = fs::path(path_ + FOV_MODEL_DEVICE_PATH);
    const fs::path raw = model.parent_path() / INIT_FLOW_REPLAY_FILE;
    fs::create_directories(model.parent_path(), failure);
    if (failure) {
        *error = "cannot create " + model.parent_path().string() + ": " + failure.message();
        Remove();
        return false;
    }
    const std::string shape = "1 3 " + std::to_string(geometry.height) + " " + std::to_string(geometry.width);
    const std::string text = "# FOV model of motionvector_cli --init-flow: the network's flow is the user's\n"
                             "input image " + shape + " 7\n"
                             "input image " + shape + " 7\n"
                             "output 1 2 " + std::to_string(geometry.height) + " " +
                             std::to_string(geometry.width) + "\n"
                             "engine replay " + INIT_FLOW_REPLAY_FILE + "\n";
    // The runtime reads the output's bytes as they are: the host's floats,
    // the u plane, then the v plane.
    const auto *planes = reinterpret_cast<const uint8_t *>(flow.planes.data());
    if (!WriteFileAtomically(model.string(), std::vector<uint8_t>(text.begin(), text.end()), error) ||
        !WriteFileAtomically(raw.string(),
                             std::vector<uint8_t>(planes, planes + flow.planes.size() * sizeof(float)), error)) {
        Remove();
        return false;
    }
    return true;
}

} // namespace mvtool
