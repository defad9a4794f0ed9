/*
 * Computes a run's outputs with the engine that the model file named: zeros, constant planes, the
 * bytes of a recorded file, or optical flow. RunEngine picks the branch and writes straight into
 * the buffers behind the TensorViews, which it does not own. Replay and dis compute only the first
 * output and zero the others.
 */
#include "engines.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "npu/npu_host.h"

namespace npu_host {
namespace {

void FillZero(const TensorView &tensor)
{
    std::memset(tensor.data, 0, tensor.bytes);
}

void FillPlane(float *plane, size_t count, float value)
{
    for (size_t i = 0; i < count; ++i) {
        plane[i] = value;
    }
}

// Channel 0 of every item is u, channel 1 is v, further channels 0.
void FillConstant(const TensorView &tensor, float u, float v)
{
    // Clearing first covers the channels after the second. With shape 2x3x4x5 a plane is 20 floats
    // and item 1 starts at float 60: u fills 60 to 79, v fills 80 to 99, and 100 to 119 stay zero.
    FillZero(tensor);
    const ORNU_TensorShape &shape = tensor.shape;
    size_t plane = static_cast<size_t>(shape.h) * static_cast<size_t>(shape.w);
    float *data = reinterpret_cast<float *>(tensor.data);
    for (int32_t item = 0; item < shape.n; ++item) {
        float *first = data + static_cast<size_t>(item) * static_cast<size_t>(shape.c) * plane;
        FillPlane(first, plane, u);
        // With a single channel there is no second plane, and writing v would run into the next
        // item or past the buffer.
        if (shape.c > 1) {
            FillPlane(first + plane, plane, v);
        }
    }
}

// An absolute path is a device path and resolves under the host root; a relative one is taken from
// the model's directory, so "flow.bin" with "/m" gives "/m/flow.bin".
std::string ReplayPath(const std::string &file, const std::string &modelDirectory)
{
    if (!file.empty() && file[0] == '/') {
        return ResolvePath(file);
    }
    return modelDirectory.empty() ? file : modelDirectory + "/" + file;
}

bool Replay(const std::string &file, const std::string &modelDirectory, const TensorView &output,
            std::string &error)
{
    std::string path = ReplayPath(file, modelDirectory);
    std::unique_ptr<FILE, int (*)(FILE *)> stream(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!stream) {
        error = "replay: cannot open " + path;
        return false;
    }
    size_t got = std::fread(output.data, 1, output.bytes, stream.get());
    // A short file fails, with part of the output already overwritten; bytes beyond the output's
    // size are ignored.
    if (got != output.bytes) {
        error = "replay: " + path + " holds " + std::to_string(got) + " bytes, the output needs " +
                std::to_string(output.bytes);
        return false;
    }
    return true;
}

} // namespace

bool RunEngine(const EngineConfig &engine, const std::string &modelDirectory,
               const std::vector<TensorView> &inputs, const std::vector<TensorView> &outputs,
               std::string &error)
{
    switch (engine.kind) {
        case EngineKind::Zero:
            for (const TensorView &output : outputs) {
                FillZero(output);
            }
            return true;
        case EngineKind::Constant:
            for (const TensorView &output : outputs) {
                FillConstant(output, engine.u, engine.v);
            }
            return true;
        case EngineKind::Replay:
            for (size_t i = 1; i < outputs.size(); ++i) {
                FillZero(outputs[i]);
            }
            // Without outputs this succeeds before the file is opened.
            return outputs.empty() || Replay(engine.file, modelDirectory, outputs[0], error);
        case EngineKind::Dis:
            return RunDisEngine(engine.preset, inputs, outputs, error);
    }
    error = "unknown engine";
    return false;
}

} // namespace npu_host
