// The engines that compute a host model's outputs from its inputs.
#ifndef HOST_NPU_ENGINES_H
#define HOST_NPU_ENGINES_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "npu/host_model_file.h"

namespace npu_host {

// One tensor of a run, in the model's shape. Float tensors hold n*c*h*w
// floats, planar; image buffers n*h*w pixels of c interleaved 8-bit samples.
struct TensorView {
    bool image = false;
    int32_t format = 0;          // image buffers: the ORNU_ImageFormat
    ORNU_TensorShape shape{};
    unsigned char *data = nullptr;
    size_t bytes = 0;
};

// Fills every output. False, with the reason in `error`, when the engine
// cannot compute; the outputs' contents are then unspecified.
bool RunEngine(const EngineConfig &engine, const std::string &modelDirectory,
               const std::vector<TensorView> &inputs, const std::vector<TensorView> &outputs,
               std::string &error);

// The dis engine exists only in builds with OpenCV, as a plugin beside this
// library (dis_plugin.h) that is loaded when a model first names it, so that
// a program whose models do not pulls no OpenCV. False with the reason in
// `why` when it cannot be had.
bool DisEngineAvailable(std::string *why);
bool RunDisEngine(const std::string &preset, const std::vector<TensorView> &inputs,
                  const std::vector<TensorView> &outputs, std::string &error);

} // namespace npu_host

#endif
