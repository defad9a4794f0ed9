// The host model file: a small line-based text that declares a model's input
// and output shapes and the engine that computes its outputs (see README.md
// beside the sources). Host-only, like npu_host.h.
#ifndef HOST_NPU_HOST_MODEL_FILE_H
#define HOST_NPU_HOST_MODEL_FILE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "npu/ai_model_manager.h"

namespace npu_host {

enum class EngineKind { Zero, Constant, Replay, Dis };

struct EngineConfig {
    EngineKind kind = EngineKind::Zero;
    float u = 0.0f;         // constant: value of channel 0
    float v = 0.0f;         // constant: value of channel 1
    std::string file;       // replay: the raw file, as written in the model file
    std::string preset;     // dis: ultrafast, fast or medium
};

// Which tensors an input takes: `input N C H W` either kind, `input float
// N C H W` float tensors only, `input image N C H W FORMAT` image buffers of
// that format only.
enum class InputKind { Any, Float, Image };

struct InputType {
    InputKind kind = InputKind::Any;
    int32_t format = 0;     // Image: the ORNU_ImageFormat, whose samples per pixel are C
};

struct HostModel {
    std::vector<ORNU_TensorShape> inputs;    // in declaration order
    std::vector<InputType> inputTypes;       // one per input, in the same order
    std::vector<ORNU_TensorShape> outputs;   // in declaration order
    EngineConfig engine;
};

struct ParseResult {
    bool ok = false;
    HostModel model;        // meaningful only when ok
    int line = 0;           // 1-based line of the first error (0: the file as a whole)
    std::string error;      // what is wrong, empty when ok
};

// Largest model file text accepted, in bytes.
constexpr size_t kMaxModelFileBytes = 64 * 1024;

// Parses a model file's text. Never throws on malformed input; safe on any bytes.
ParseResult ParseHostModel(const std::string &text);

// Bytes a float tensor of this shape takes (n*c*h*w 32-bit floats), or -1 when
// a value is not positive or the size exceeds kMaxTensorBytes (npu_host.h).
int64_t TensorBytes(const ORNU_TensorShape &shape);

// Samples per pixel of an image format: 3 for RGB888, 1 for GRAY8, 0 for
// formats the host does not know.
int32_t SamplesPerPixel(int32_t format);

} // namespace npu_host

#endif
