// MvModelManager: the library's only user of the NPU inference runtime. It
// loads one offline model, creates the model's input and output tensors once,
// runs the model and hands out the tensors' memory.
#ifndef MV_MODEL_MANAGER_H
#define MV_MODEL_MANAGER_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "npu/ai_model_manager.h"

namespace MotionVector {

class MvModelManager {
public:
    // Keeps the two string pointers (not copies): the caller keeps them alive
    // and unchanged up to the last load, tensor query or run. A listener, when
    // given, passes into the manager's ownership.
    MvModelManager(const char *modelPath, const char *modelName, ORNU_ModelManagerListener_struct *listener);
    ~MvModelManager();
    MvModelManager(const MvModelManager &) = delete;
    MvModelManager &operator=(const MvModelManager &) = delete;

    // 0 loaded (or already loaded); -1 bad arguments or load failed; -2 the
    // runtime created no model manager.
    int LoadModel();
    // Releases input tensors, output tensors, the model and the runtime's
    // model manager, in this order. Back to the constructed state.
    void UnloadModel();

    // Make the model's input tensors (plain float tensors, or image buffers in
    // `format`) of height x width, or reuse them once their count matches the
    // model's. 0 or -2, also when there is no memory to hold them. `channels`
    // is the caller's samples per pixel; the buffers' sizes follow the model
    // (plain tensors) or `format` (image buffers).
    int CreateInputTensor(int width, int height, int channels);
    int CreateInputTensorAipp(int width, int height, int channels, ORNU_ImageFormat format);
    // 0 the outputs exist; -1 an output has another channel count; -2 failure.
    int CreateOutputTensor(int channels);
    // Runs the model synchronously on the current tensors: 0, or -1 after an
    // Error line, also for a run that throws. These operations throw nothing
    // of their own; the platform's logger may (a host stand-in allocates).
    int RunModelAipp();

    uint64_t GetInputTensorsSize() const;
    // Raw memory of a tensor; null for an index outside the tensors held.
    void *GetNthInputTensorBuffer(int index);
    void *GetNthOuputTensorBuffer(int index);
    // Bytes of a tensor's memory as created; 0 for an index outside the tensors held.
    size_t GetNthInputTensorSize(int index) const;
    size_t GetNthOutputTensorSize(int index) const;

private:
    // One tensor handle with the byte size its creation asked for.
    struct Tensor {
        ORNU_TensorBuffer *handle;
        size_t bytes;
    };
    enum class InputKind { Plain, Image };

    int CreateInputs(int width, int height, InputKind kind, ORNU_ImageFormat format);
    void ReleaseTensors(std::vector<Tensor> &tensors);
    void *RawBuffer(const std::vector<Tensor> &tensors, int index);

    AiModelManagerProxy *proxy;
    const char *modelName;
    const char *modelPath;
    ORNU_ModelManagerListener_struct *listener;
    bool isLoaded;
    ORNU_ModelManager *modelManager;
    std::vector<Tensor> inputTensors;
    std::vector<Tensor> outputTensors;
};

} // namespace MotionVector

#endif
