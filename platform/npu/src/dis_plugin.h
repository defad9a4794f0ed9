// The dis engine's plugin, libnpu_dis.so: the one part of the runtime
// stand-in that links OpenCV. The runtime opens it from its own folder with
// dlopen the first time a model names the engine.
#ifndef HOST_NPU_DIS_PLUGIN_H
#define HOST_NPU_DIS_PLUGIN_H

#include <cstddef>

#include "engines.h"

#define NPU_HOST_DIS_PLUGIN_FILE "libnpu_dis.so"
#define NPU_HOST_DIS_PLUGIN_ENTRY "NpuHostDisRun"

extern "C" {
// Computes the flow from input 0 to input 1 into output 0 (planar, resized
// and scaled to its size) and zeroes the other outputs. Returns 1, or 0 with
// the reason in `error` (NUL-terminated, cut to `errorSize` bytes).
using NpuHostDisRunFunction = int (*)(const char *preset, const npu_host::TensorView *inputs, size_t inputCount,
                                      const npu_host::TensorView *outputs, size_t outputCount, char *error,
                                      size_t errorSize);
}

#endif
