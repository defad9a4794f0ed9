// Host stand-in of the NPU inference runtime's client interface: the process-
// wide proxy and the ORNU_ operations the library calls, with the records they
// exchange. Record layouts follow the runtime's calling interface (LP64,
// little-endian, natural alignment) and are checked below.
#ifndef HOST_NPU_AI_MODEL_MANAGER_H
#define HOST_NPU_AI_MODEL_MANAGER_H

#include <cstddef>
#include <cstdint>

// Opaque handles: callers only store and pass them.
struct ORNU_ModelManagerListener_struct;
struct ORNU_ModelManager;
struct ORNU_TensorBuffer;
struct ORNU_ImageBuffer;

// Which model to load. Only the name and the path mean something to callers;
// the other fields are the runtime's own settings.
struct ORNU_ModelDescription {
    const char *modelName;
    const char *modelPath;
    bool flag0;
    const char *text0;
    const char *text1;
    bool flag1;
    const char *text2;
    int32_t value0;
    int32_t value1;
    int32_t value2;
    int32_t reserved;
};

// One tensor shape: number, channels, height, width.
struct ORNU_TensorShape {
    int32_t n;
    int32_t c;
    int32_t h;
    int32_t w;
};

// The loaded model's tensors, valid until released.
struct ORNU_ModelTensorInfo {
    int32_t inputCount;
    int32_t outputCount;
    ORNU_TensorShape *inputShapes;
    ORNU_TensorShape *outputShapes;
};

// A tensor to create: shape, then the element type (1: 32-bit float).
struct ORNU_TensorDescription {
    int32_t n;
    int32_t c;
    int32_t h;
    int32_t w;
    int32_t dataType;
};

// Image formats of image buffers. On the host, 7 is three interleaved 8-bit
// samples per pixel (h x w x 3 bytes), red first.
enum ORNU_ImageFormat : int32_t {
    ORNU_IMAGE_FORMAT_GRAY8 = 0,
    ORNU_IMAGE_FORMAT_RGB888 = 7,
};

static_assert(sizeof(ORNU_ModelDescription) == 72, "ORNU_ModelDescription layout");
static_assert(offsetof(ORNU_ModelDescription, modelName) == 0, "ORNU_ModelDescription layout");
static_assert(offsetof(ORNU_ModelDescription, modelPath) == 8, "ORNU_ModelDescription layout");
static_assert(offsetof(ORNU_ModelDescription, flag0) == 16, "ORNU_ModelDescription layout");
static_assert(offsetof(ORNU_ModelDescription, text0) == 24, "ORNU_ModelDescription layout");
static_assert(offsetof(ORNU_ModelDescription, text1) == 32, "ORNU_ModelDescription layout");
static_assert(offsetof(ORNU_ModelDescription, flag1) == 40, "ORNU_ModelDescription layout");
static_assert(offsetof(ORNU_ModelDescription, text2) == 48, "ORNU_ModelDescription layout");
static_assert(offsetof(ORNU_ModelDescription, value0) == 56, "ORNU_ModelDescription layout");
static_assert(offsetof(ORNU_ModelDescription, value1) == 60, "ORNU_ModelDescription layout");
static_assert(offsetof(ORNU_ModelDescription, value2) == 64, "ORNU_ModelDescription layout");
static_assert(offsetof(ORNU_ModelDescription, reserved) == 68, "ORNU_ModelDescription layout");
static_assert(sizeof(ORNU_TensorShape) == 16, "ORNU_TensorShape layout");
static_assert(offsetof(ORNU_ModelTensorInfo, inputCount) == 0, "ORNU_ModelTensorInfo layout");
static_assert(offsetof(ORNU_ModelTensorInfo, outputCount) == 4, "ORNU_ModelTensorInfo layout");
static_assert(offsetof(ORNU_ModelTensorInfo, inputShapes) == 8, "ORNU_ModelTensorInfo layout");
static_assert(offsetof(ORNU_ModelTensorInfo, outputShapes) == 16, "ORNU_ModelTensorInfo layout");
static_assert(sizeof(ORNU_TensorDescription) == 20, "ORNU_TensorDescription layout");

// The process-wide proxy; every operation but GetInstance is called on it.
class AiModelManagerProxy {
public:
    static AiModelManagerProxy *GetInstance();

    ORNU_ModelManager *ORNU_ModelManager_create(ORNU_ModelManagerListener_struct *listener);
    int ORNU_ModelManager_loadFromModelDescriptions(ORNU_ModelManager *manager,
                                                    ORNU_ModelDescription *descriptions, int count);
    int ORNU_ModelManager_unloadModel(ORNU_ModelManager *manager);
    void ORNU_ModelManager_destroy(ORNU_ModelManager *manager);
    ORNU_ModelTensorInfo *ORNU_ModelManager_getModelTensorInfo(ORNU_ModelManager *manager,
                                                               const char *modelName);
    void ORNU_ModelManager_releaseModelTensorInfo(ORNU_ModelTensorInfo *info);
    ORNU_TensorBuffer *ORNU_TensorBuffer_create(int n, int c, int h, int w);
    ORNU_ImageBuffer *ORNU_ImageBuffer_create(int n, int h, int w, ORNU_ImageFormat format);
    ORNU_TensorBuffer *ORNU_TensorBuffer_createFromTensorDesc(ORNU_TensorDescription *description);
    void ORNU_TensorBuffer_destroy(ORNU_TensorBuffer *tensor);
    void *ORNU_TensorBuffer_getRawBuffer(ORNU_TensorBuffer *tensor);
    int ORNU_ModelManager_runModel(ORNU_ModelManager *manager, ORNU_TensorBuffer **inputs, int inputCount,
                                   ORNU_TensorBuffer **outputs, int outputCount, int timeout,
                                   const char *modelName);

private:
    AiModelManagerProxy() = default;
};

#endif
