// Reads and checks the host model file a load call names.
#ifndef HOST_NPU_MODEL_LOADER_H
#define HOST_NPU_MODEL_LOADER_H

#include <memory>
#include <string>

#include "runtime_state.h"

namespace npu_host {

struct LoadOutcome {
    int result = kLoadOk;                        // kLoad* of npu_host.h
    std::shared_ptr<const LoadedModel> model;    // set when result is kLoadOk
    std::string error;                           // why not, otherwise
};

// Resolves `devicePath` under the host root, reads and parses the file.
LoadOutcome LoadHostModelFile(const std::string &devicePath, const std::string &modelName);

} // namespace npu_host

#endif
