/*
 * Dense motion vectors between two consecutive camera frames.
 *
 * The host creates an instance for one model with StartMotionVector, hands it
 * frame pairs with ProcessMotionVector and releases it with StopMotionVector.
 * Every call runs to completion on the calling thread.
 *
 * Threads. The library starts no thread. What a host may do:
 * - Use separate instances on separate threads at the same time.
 * - Order the calls on one instance itself: StartMotionVector returns before
 *   any ProcessMotionVector of the instance begins, and StopMotionVector
 *   begins only once every ProcessMotionVector of it has returned. A start or
 *   stop that overlaps a frame of the same instance is outside this contract
 *   (data races, use of freed memory).
 * - Send a frame while another frame of the same instance runs: it is
 *   skipped, returns MV_OK (0) and writes nothing to paramOut.
 *
 * Faults. No exception leaves the three functions, whichever layer throws
 * (the library, or the platform's logger, system parameters or inference
 * runtime): each logs it as one Error line and returns its failure code. A
 * frame that fails returns MV_FAILURE and leaves the instance ready for the
 * next frame; what it left in paramOut is not to be used. A refined frame
 * (FOV, flowMode 0) that returns MV_OK has written the whole refined flow:
 * memory running out in it fails the frame instead of leaving stale values.
 */
#ifndef MOTION_VECTOR_H
#define MOTION_VECTOR_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define MV_EXPORT __attribute__((visibility("default")))

/* The library's version, the same as the CMake project's and the package's. */
#define MV_VERSION_MAJOR 1
#define MV_VERSION_MINOR 0
#define MV_VERSION_PATCH 0

/* Result codes. */
#define MV_OK 0
#define MV_FAILURE (-1)
#define MV_NO_MEMORY (-2)

/* Model selectors for MVFovParamIn.AlgoStat. */
#define MV_ALGO_FOV 0
#define MV_ALGO_QBHD 1

/* Opaque instance handle: set by StartMotionVector, nulled by StopMotionVector. */
typedef void *MvHandle;

#pragma pack(push, 1)

/* One frame: `data` points at its first byte. 28 bytes. */
typedef struct MvImageBuffer {
    uint8_t *data;
    uint8_t reserved[20];
} MvImageBuffer;

/*
 * A frame pair, filled by the host and only read by the library. 84 bytes.
 * FOV (AlgoStat 0): 768 x 576 frames of three 8-bit samples per pixel (red,
 * green, blue), 1,327,104 contiguous bytes; frameStride >= frameWidth.
 * QBHD (AlgoStat 1): 1472 x 1120 frames of one 8-bit sample, stride 1472.
 */
typedef struct MVFovParamIn {
    int32_t frameWidth;
    int32_t frameHeight;
    int32_t frameStride;
    MvImageBuffer imageBuffer[2];
    int32_t reserved;
    int32_t format;    /* logged, otherwise ignored */
    int32_t AlgoStat;  /* MV_ALGO_FOV or MV_ALGO_QBHD */
    int32_t flowMode;  /* FOV only: 0 refined, 1 the network's flow, other: geometry only */
} MVFovParamIn;

/*
 * The flow: two planes of flowWidth x flowHeight floats (horizontal, then
 * vertical displacement), row-major without gaps. The host provides flowPtr
 * with room for 2 x 768 x 576 floats (FOV) or 2 x 1472 x 1120 floats (QBHD).
 */
typedef struct MvFlowImage {
    float *flowPtr;
    int32_t flowWidth;
    int32_t flowHeight;
    int32_t flowChannel;
} MvFlowImage;

typedef struct MVFovParamOut {
    MvFlowImage flowImg;
} MVFovParamOut;

#pragma pack(pop)

/*
 * Creates an instance for paramIn->AlgoStat and loads its model.
 * @return MV_OK (0) success; MV_FAILURE (-1) mvInstance null, paramIn null,
 * unknown AlgoStat, the model not loadable, or a failure (memory included)
 * after the handle was written; MV_NO_MEMORY (-2) the instance could not be
 * allocated. Whenever the handle was written (every result but a null
 * argument and MV_NO_MEMORY), the host owns an instance and releases it with
 * StopMotionVector, also after a failure.
 */
MV_EXPORT int StartMotionVector(MvHandle *mvInstance, const MVFovParamIn *paramIn);

/*
 * Computes the flow of one frame pair into paramOut->flowImg.
 * @return MV_OK (0) frame processed, or skipped (instance busy or not ready,
 * AlgoStat other than 0 and 1); MV_FAILURE (-1) null arguments, rejected input
 * or a failed step.
 */
MV_EXPORT int ProcessMotionVector(MvHandle mvInstance, const MVFovParamIn *paramIn, MVFovParamOut *paramOut);

/*
 * Unloads the model, frees the instance and sets *mvInstance to null, also
 * when a step of it fails. It must not run while a ProcessMotionVector of the
 * same instance is in progress (see Threads above).
 */
MV_EXPORT void StopMotionVector(MvHandle *mvInstance);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
static_assert(sizeof(MvImageBuffer) == 28, "MvImageBuffer is 28 bytes");
static_assert(sizeof(MVFovParamIn) == 84, "MVFovParamIn is 84 bytes");
static_assert(__builtin_offsetof(MVFovParamIn, frameWidth) == 0, "frameWidth offset");
static_assert(__builtin_offsetof(MVFovParamIn, frameHeight) == 4, "frameHeight offset");
static_assert(__builtin_offsetof(MVFovParamIn, frameStride) == 8, "frameStride offset");
static_assert(__builtin_offsetof(MVFovParamIn, imageBuffer) == 12, "imageBuffer[0] offset");
static_assert(__builtin_offsetof(MVFovParamIn, imageBuffer) + sizeof(MvImageBuffer) == 40, "imageBuffer[1] offset");
static_assert(__builtin_offsetof(MVFovParamIn, reserved) == 68, "reserved offset");
static_assert(__builtin_offsetof(MVFovParamIn, format) == 72, "format offset");
static_assert(__builtin_offsetof(MVFovParamIn, AlgoStat) == 76, "AlgoStat offset");
static_assert(__builtin_offsetof(MVFovParamIn, flowMode) == 80, "flowMode offset");
static_assert(sizeof(MvFlowImage) == 20, "MvFlowImage is 20 bytes");
static_assert(__builtin_offsetof(MvFlowImage, flowPtr) == 0, "flowPtr offset");
static_assert(__builtin_offsetof(MvFlowImage, flowWidth) == 8, "flowWidth offset");
static_assert(__builtin_offsetof(MvFlowImage, flowHeight) == 12, "flowHeight offset");
static_assert(__builtin_offsetof(MvFlowImage, flowChannel) == 16, "flowChannel offset");
static_assert(sizeof(MVFovParamOut) == 20, "MVFovParamOut is 20 bytes");
static_assert(sizeof(MvHandle) == 8, "MvHandle is a 64-bit pointer");
#else
_Static_assert(sizeof(MVFovParamIn) == 84, "MVFovParamIn is 84 bytes");
_Static_assert(sizeof(MVFovParamOut) == 20, "MVFovParamOut is 20 bytes");
#endif

#endif
