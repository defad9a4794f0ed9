#include "model/mv_model_manager.h"

#include <array>
#include <initializer_list>
#include <new>

#include "common/mv_log.h"
#include "securec.h"

using OHOS::HiviewDFX::HiLog;

namespace MotionVector {
namespace {

// Product of the shape values times the element size, in bytes; 0 when a value
// is not positive or the product does not fit, so that such a tensor is never
// taken for a usable one.
size_t ShapeBytes(std::initializer_list<int> dims, size_t elementBytes)
{
    // Starts from the element size and multiplies in one dimension at a time: {1, 2, 576, 768}
    // with 4-byte floats gives 4, 8, 4,608 and finally 3,538,944 bytes.
    size_t bytes = elementBytes;
    for (int dim : dims) {
        // The builtin stores the wrapped product even when it reports an overflow, so `bytes` must
        // not be returned on this path.
        if (dim <= 0 || __builtin_mul_overflow(bytes, static_cast<size_t>(dim), &bytes)) {
            return 0;
        }
    }
    return bytes;
}

// Bytes per pixel of an image buffer in `format`; 0 for a format this library
// does not know, whose buffers are then never taken for usable ones.
size_t ImageSampleBytes(ORNU_ImageFormat format)
{
    switch (format) {
        case ORNU_IMAGE_FORMAT_GRAY8:
            return 1;
        case ORNU_IMAGE_FORMAT_RGB888:
            return 3;
        default:
            return 0;
    }
}

// Room for `count` tensors, made before the first handle is created: once a
// handle exists, storing it must not fail, or the handle would be lost.
template <typename Tensor>
bool ReserveTensors(std::vector<Tensor> &tensors, int count)
{
    try {
        // A negative count reserves nothing, as the cast would otherwise turn it into a huge size.
        // The creation loops then run zero times for it.
        tensors.reserve(count > 0 ? static_cast<size_t>(count) : 0);
    } catch (const std::exception &) {
        return false;
    }
    return true;
}

// A tensor info of the runtime, given back once: where the code says so, or
// when the scope ends before that (a log line or a runtime call that throws),
// so that an exception cannot keep it from the runtime.
class TensorInfoHold {
public:
    TensorInfoHold(AiModelManagerProxy *proxy, ORNU_ModelTensorInfo *info) : proxy_(proxy), info_(info) {}
    ~TensorInfoHold()
    {
        try {
            Release();
        } catch (...) {
        }
    }
    TensorInfoHold(const TensorInfoHold &) = delete;
    TensorInfoHold &operator=(const TensorInfoHold &) = delete;
    void Release()
    {
        if (info_ != nullptr) {
            ORNU_ModelTensorInfo *info = info_;
            info_ = nullptr;
            proxy_->ORNU_ModelManager_releaseModelTensorInfo(info);
        }
    }

private:
    AiModelManagerProxy *proxy_;
    ORNU_ModelTensorInfo *info_;
};

// Runs stay off the heap for models with up to this many inputs or outputs.
constexpr size_t MAX_STACK_TENSORS = 8;

// A handle array on the stack, or on the heap for models with more tensors.
class HandleArray {
public:
    // Whether there is room for `count` handles.
    bool Allocate(size_t count)
    {
        count_ = count;
        if (count > MAX_STACK_TENSORS) {
            try {
                heap_.resize(count);
            } catch (const std::exception &) {
                return false;
            }
        }
        return true;
    }
    ORNU_TensorBuffer **data() { return count_ > MAX_STACK_TENSORS ? heap_.data() : stack_.data(); }

private:
    size_t count_ = 0;
    std::array<ORNU_TensorBuffer *, MAX_STACK_TENSORS> stack_ {};
    std::vector<ORNU_TensorBuffer *> heap_;
};

// A run that throws (a host runtime out of memory) has no value of its own;
// it is logged and handled as a run that returned this.
constexpr int RUN_THREW = -1;

} // namespace

MvModelManager::MvModelManager(const char *modelPath, const char *modelName,
                               ORNU_ModelManagerListener_struct *listener)
    : proxy(nullptr), modelName(modelName), modelPath(modelPath), listener(listener), isLoaded(false),
      modelManager(nullptr)
{
    HiLog::Info(MV_LOG_LABEL, "Enter::MvModelManager");
    // The result is not checked here because a constructor has no return code; LoadModel and the
    // other operations test `proxy` themselves.
    proxy = AiModelManagerProxy::GetInstance();
}

MvModelManager::~MvModelManager()
{
    // A destructor must not throw, and the platform's logger and runtime may
    // (a host's stand-ins allocate): a line the logger cannot take is
    // dropped, a destroy that fails leaves the handle to the runtime.
    try {
        HiLog::Info(MV_LOG_LABEL, "Enter::~MvModelManager");
    } catch (...) {
    }
    // The owner unloads first; tensor handles still held are not released here.
    if (modelManager != nullptr && proxy != nullptr) {
        try {
            proxy->ORNU_ModelManager_destroy(modelManager);
        } catch (...) {
        }
    }
    modelManager = nullptr;
    modelName = nullptr;
    modelPath = nullptr;
    proxy = nullptr;
    if (listener != nullptr) {
        // The listener is opaque here: plain deallocation of a single object.
        ::operator delete(static_cast<void *>(listener));
        listener = nullptr;
    }
}

int MvModelManager::LoadModel()
{
    if (modelPath == nullptr || modelName == nullptr || modelPath[0] == '\0' || modelName[0] == '\0' ||
        proxy == nullptr) {
        HiLog::Error(MV_LOG_LABEL, "Mvmodel path or name is empty");
        return -1;
    }
    if (isLoaded) {
        HiLog::Info(MV_LOG_LABEL, "Mvmodel has already load");
        return 0;
    }
    modelManager = proxy->ORNU_ModelManager_create(listener);
    if (modelManager == nullptr) {
        HiLog::Error(MV_LOG_LABEL, "%s ModelManager_create fail!", "LoadModel");
        return -2;
    }

    ORNU_ModelDescription descriptions[1] = {};
    if (memset_s(&descriptions[0], sizeof(descriptions[0]), 0, sizeof(descriptions[0])) != EOK) {
        HiLog::Error(MV_LOG_LABEL, "%s(%d), memset  error", "LoadModel", 61);
    }
    ORNU_ModelDescription &description = descriptions[0];
    description.modelName = modelName;
    description.modelPath = modelPath;
    description.flag0 = false;
    description.text0 = "";
    description.text1 = "";
    description.flag1 = false;
    description.text2 = "";
    description.value0 = 1;
    description.value1 = 1;
    description.value2 = 3;

    int ret = proxy->ORNU_ModelManager_loadFromModelDescriptions(modelManager, descriptions, 1);
    if (ret >= 0) {
        isLoaded = true;
        return 0;
    }
    // Given back before the line: a logger that throws must not keep it.
    ORNU_ModelManager *refused = modelManager;
    modelManager = nullptr;
    proxy->ORNU_ModelManager_destroy(refused);
    HiLog::Error(MV_LOG_LABEL, "%s ModelManager_loadFromModelDescriptions failed! ret=%d\n", "LoadModel", ret);
    return -1;
}

// Destroys each held handle and empties the vector. The length drops to 0, so the next create call
// no longer takes the set for complete and builds new tensors. Image buffers are stored as tensor
// handles and take the same path as plain ones.
void MvModelManager::ReleaseTensors(std::vector<Tensor> &tensors)
{
    for (Tensor &tensor : tensors) {
        if (tensor.handle != nullptr) {
            if (proxy != nullptr) {
                proxy->ORNU_TensorBuffer_destroy(tensor.handle);
            }
            tensor.handle = nullptr;
        }
    }
    tensors.clear();
}

// May be called repeatedly or without a loaded model: the vectors are then empty and the manager
// is null, so nothing is released twice. Raw pointers obtained from the tensors must not be used
// after this call.
void MvModelManager::UnloadModel()
{
    ReleaseTensors(inputTensors);
    ReleaseTensors(outputTensors);
    if (modelManager != nullptr && proxy != nullptr) {
        proxy->ORNU_ModelManager_unloadModel(modelManager);
        proxy->ORNU_ModelManager_destroy(modelManager);
        modelManager = nullptr;
        isLoaded = false;
    }
}

int MvModelManager::CreateInputTensor(int width, int height, int channels)
{
    (void)channels;
    // The format is only a filler argument, since CreateInputs reads it for image buffers alone.
    return CreateInputs(width, height, InputKind::Plain, ORNU_IMAGE_FORMAT_GRAY8);
}

int MvModelManager::CreateInputTensorAipp(int width, int height, int channels, ORNU_ImageFormat format)
{
    (void)channels;
    return CreateInputs(width, height, InputKind::Image, format);
}

int MvModelManager::CreateInputs(int width, int height, InputKind kind, ORNU_ImageFormat format)
{
    if (modelManager == nullptr || proxy == nullptr) {
        HiLog::Error(MV_LOG_LABEL, "CreateInputTensor Mvmodel manager is nullptr!");
        return -2;
    }
    ORNU_ModelTensorInfo *info = proxy->ORNU_ModelManager_getModelTensorInfo(modelManager, modelName);
    if (info == nullptr) {
        HiLog::Error(MV_LOG_LABEL, "get Mvmodel tensor info is nullptr");
        return -2;
    }
    TensorInfoHold hold(proxy, info);
    // A complete set is reused as it is: tensors are made once per loaded model.
    if (info->inputCount >= 0 && static_cast<size_t>(info->inputCount) == inputTensors.size()) {
        hold.Release();
        return 0;
    }
    ReleaseTensors(inputTensors);
    if (!ReserveTensors(inputTensors, info->inputCount)) {
        const int count = info->inputCount;
        hold.Release();
        HiLog::Error(MV_LOG_LABEL, "CreateInputTensor no memory to hold %d input tensors", count);
        return -2;
    }

    for (int index = 0; index < info->inputCount; index++) {
        const ORNU_TensorShape shape = info->inputShapes[index];
        if (shape.w != width || shape.h != height) {
            hold.Release();
            HiLog::Error(MV_LOG_LABEL, "Intensor=[%d %d] error", shape.h, shape.w);
            return -2;
        }
        Tensor tensor {nullptr, 0};
        if (kind == InputKind::Plain) {
            HiLog::Info(MV_LOG_LABEL, "inputTensor: index:[%d], N[%d], C[%d], h[%d], w[%d]", index, shape.n, shape.c,
                        height, width);
            tensor.handle = proxy->ORNU_TensorBuffer_create(shape.n, shape.c, height, width);
            tensor.bytes = ShapeBytes({shape.n, shape.c, height, width}, sizeof(float));
        } else {
            HiLog::Info(MV_LOG_LABEL, "inputTensor: index:[%d], h[%d], w[%d]", index, height, width);
            // The runtime hands image buffers out as tensor handles. Their size
            // follows the format the runtime was given, whatever the caller's
            // own samples per pixel are.
            tensor.handle = reinterpret_cast<ORNU_TensorBuffer *>(
                proxy->ORNU_ImageBuffer_create(1, height, width, format));
            tensor.bytes = ShapeBytes({1, height, width}, ImageSampleBytes(format));
        }
        if (tensor.handle == nullptr) {
            hold.Release();
            HiLog::Error(MV_LOG_LABEL, "CreateInputTensor create input tensor %d failed", index);
            return -2;
        }
        inputTensors.push_back(tensor);
    }
    hold.Release();
    if (kind == InputKind::Plain) {
        HiLog::Info(MV_LOG_LABEL, "Create tensor succ.");
    }
    return 0;
}

int MvModelManager::CreateOutputTensor(int channels)
{
    if (modelManager == nullptr || proxy == nullptr) {
        HiLog::Error(MV_LOG_LABEL, "Mvmodel manager is nullptr!");
        return -2;
    }
    ORNU_ModelTensorInfo *info = proxy->ORNU_ModelManager_getModelTensorInfo(modelManager, modelName);
    if (info == nullptr) {
        HiLog::Error(MV_LOG_LABEL, "get Mvmodel tensor info  is nullptr");
        return -2;
    }
    TensorInfoHold hold(proxy, info);
    if (info->outputCount >= 0 && static_cast<size_t>(info->outputCount) == outputTensors.size()) {
        hold.Release();
        return 0;
    }
    ReleaseTensors(outputTensors);
    if (!ReserveTensors(outputTensors, info->outputCount)) {
        const int count = info->outputCount;
        hold.Release();
        HiLog::Error(MV_LOG_LABEL, "CreateOutputTensor no memory to hold %d output tensors", count);
        return -2;
    }

    ORNU_TensorDescription description = {};
    description.dataType = 1;
    for (int index = 0; index < info->outputCount; index++) {
        const ORNU_TensorShape shape = info->outputShapes[index];
        description.n = shape.n;
        description.c = shape.c;
        description.h = shape.h;
        description.w = shape.w;
        if (shape.c != channels) {
            hold.Release();
            HiLog::Error(MV_LOG_LABEL, "outputChannel=%d is error", shape.c);
            return -1;
        }
        ORNU_TensorBuffer *handle = proxy->ORNU_TensorBuffer_createFromTensorDesc(&description);
        if (handle == nullptr) {
            hold.Release();
            HiLog::Error(MV_LOG_LABEL, "CreateOutputTensor create output tensor %d failed", index);
            return -2;
        }
        // Stored before the line (the room is reserved): a logger that throws
        // must not lose the handle.
        outputTensors.push_back(Tensor {handle, ShapeBytes({shape.n, shape.c, shape.h, shape.w}, sizeof(float))});
        HiLog::Info(MV_LOG_LABEL, "outputtensor: tensor index:[%d], n[%d], c[%d], h[%d], w[%d]", index, shape.n,
                    shape.c, shape.h, shape.w);
    }
    hold.Release();
    return 0;
}

int MvModelManager::RunModelAipp()
{
    if (inputTensors.empty() || outputTensors.empty() || proxy == nullptr) {
        HiLog::Error(MV_LOG_LABEL, "input or output tensor is nullptr");
        return -1;
    }
    // Only models with many tensors put their handle arrays on the heap.
    HandleArray inputs;
    HandleArray outputs;
    if (!inputs.Allocate(inputTensors.size()) || !outputs.Allocate(outputTensors.size())) {
        HiLog::Error(MV_LOG_LABEL, "runAippModel no memory for the handles of %zu inputs and %zu outputs",
                     inputTensors.size(), outputTensors.size());
        return -1;
    }
    for (size_t i = 0; i < inputTensors.size(); i++) {
        inputs.data()[i] = inputTensors[i].handle;
    }
    for (size_t i = 0; i < outputTensors.size(); i++) {
        outputs.data()[i] = outputTensors[i].handle;
    }
    int result = RUN_THREW;
    try {
        result = proxy->ORNU_ModelManager_runModel(modelManager, inputs.data(), static_cast<int>(inputTensors.size()),
                                                   outputs.data(), static_cast<int>(outputTensors.size()), 200,
                                                   modelName);
    } catch (...) {
        result = RUN_THREW;
    }
    if (result == 0) {
        HiLog::Info(MV_LOG_LABEL, "runAippModel return value:[%d], run Mvmodel success", result);
        return 0;
    }
    HiLog::Error(MV_LOG_LABEL, "runAippModel return value:[%d], run Mvmodel failed", result);
    return -1;
}

// The number of input tensors, not their size in bytes; GetNthInputTensorSize gives the latter.
uint64_t MvModelManager::GetInputTensorsSize() const
{
    return inputTensors.size();
}

// Common lookup for inputs and outputs. The memory belongs to the tensor, so the caller must not
// free it.
void *MvModelManager::RawBuffer(const std::vector<Tensor> &tensors, int index)
{
    if (proxy == nullptr || index < 0 || static_cast<size_t>(index) >= tensors.size()) {
        return nullptr;
    }
    return proxy->ORNU_TensorBuffer_getRawBuffer(tensors[index].handle);
}

void *MvModelManager::GetNthInputTensorBuffer(int index)
{
    return RawBuffer(inputTensors, index);
}

void *MvModelManager::GetNthOuputTensorBuffer(int index)
{
    return RawBuffer(outputTensors, index);
}

// A result of 0 also arises for a held tensor whose size could not be computed, so comparing the
// needed bytes with this value rejects both cases.
size_t MvModelManager::GetNthInputTensorSize(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= inputTensors.size()) {
        return 0;
    }
    return inputTensors[index].bytes;
}

size_t MvModelManager::GetNthOutputTensorSize(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= outputTensors.size()) {
        return 0;
    }
    return outputTensors[index].bytes;
}

} // namespace MotionVector
