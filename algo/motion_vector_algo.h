// MotionVectorAlgo: the object behind every handle. It chooses and loads the
// model, runs frames through it and is taken apart by StopMotionVector.
#ifndef MV_MOTION_VECTOR_ALGO_H
#define MV_MOTION_VECTOR_ALGO_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "algo/pre_process.h"
#include "include/motion_vector.h"
#include "model/mv_model_manager.h"

namespace MotionVector {

class PostProcess;

constexpr int32_t MV_STATE_NOT_READY = 0;
constexpr int32_t MV_STATE_READY = 1;
constexpr int32_t MV_STATE_BUSY = 2;

// A frame's hold on its instance: taken by turning READY into BUSY in one
// atomic step, so that two frames handed to one instance at once cannot both
// run, and given back (READY) when the frame's work ends, however it ends: a
// failed step, an exception from any layer or a failed dump cannot leave the
// instance busy for good.
class FrameClaim {
public:
    explicit FrameClaim(std::atomic<int32_t> &state) : state_(state) {}
    ~FrameClaim()
    {
        if (held_) {
            state_.store(MV_STATE_READY);
        }
    }
    FrameClaim(const FrameClaim &) = delete;
    FrameClaim &operator=(const FrameClaim &) = delete;

    // Whether the frame got the instance; a frame asks once.
    bool Take()
    {
        int32_t expected = MV_STATE_READY;
        held_ = state_.compare_exchange_strong(expected, MV_STATE_BUSY);
        return held_;
    }
    bool Held() const { return held_; }

private:
    std::atomic<int32_t> &state_;
    bool held_ = false;
};

class MotionVectorAlgo {
public:
    MotionVectorAlgo();
    ~MotionVectorAlgo();
    MotionVectorAlgo(const MotionVectorAlgo &) = delete;
    MotionVectorAlgo &operator=(const MotionVectorAlgo &) = delete;

    // 0; -1 AlgoStat neither 0 nor 1, or an FOV member not made; -2 no model manager.
    int OnCreate(const MVFovParamIn &paramIn);
    // Loads the model and makes the instance ready: 0 or -1.
    int OnInit();
    // Releases the FOV members; the model manager stays until destruction.
    void OnDestory();

    // Checks the record and runs one frame: 0 processed or skipped, -1 failure.
    int OnProcess(const MVFovParamIn &paramIn, MVFovParamOut &paramOut);
    int MainAlgoProcess(const MVFovParamIn &paramIn, MVFovParamOut &paramOut);
    // QBHD bytes to the input tensors as floats: 0, -1 wrong geometry or more
    // inputs than frames, -2 no usable tensor buffer.
    int PreProcessCoreQBHD(const MVFovParamIn &paramIn);
    // The network's flow to the host's buffer, unchanged.
    void PostProcessCoreQBHD(const MVFovParamIn &paramIn, MVFovParamOut &paramOut);

    // Diagnostic dumps into the dump directory, while the system parameter
    // "vendor.camera.motionvector.fov.dump" is set. 0 when `path` exists as a
    // directory or was created, -1 otherwise.
    int CreateDir(const char *path) const;
    // Every input tensor of the model, one file each.
    void DumpPreProcess(long long timestamp) const;
    // The flow handed to the host.
    void DumpFlow(const MVFovParamOut &paramOut, long long timestamp) const;

    // A frame passes the busy guard only through a FrameClaim.
    std::atomic<int32_t> algoState;
    std::shared_ptr<MvModelManager> pModelManager;
    std::shared_ptr<PreProcess> pPreProcess;
    std::shared_ptr<PostProcess> pPostProcess;
    std::string modelPath;

private:
    // MainAlgoProcess without its last step: the caller's claim gives the
    // instance back when the caller is done with the frame's tensors.
    int RunFrame(const MVFovParamIn &paramIn, MVFovParamOut &paramOut, FrameClaim &claim);
    // The dump step; a frame that did not claim the instance has no input
    // tensors of its own to save.
    void DumpFrame(const MVFovParamOut &paramOut, bool claimed) const;
    int RunQbhdSteps(const MVFovParamIn &paramIn, MVFovParamOut &paramOut, const timespec &frameStart);
    int RunFovSteps(const MVFovParamIn &paramIn, MVFovParamOut &paramOut, const timespec &frameStart);
    int FillFovInputs(const MVFovParamIn &paramIn);
    // Whether the model has no more inputs than a record has frames; logs when it has more.
    bool InputsFitFramePair();
    // Input tensor `index`'s buffer when the size asked of the runtime for it
    // is at least `neededBytes`; nullptr after logging why not.
    void *InputBuffer(int index, size_t neededBytes);
    int MakeOutputsAndRun();
    int PostProcessFov(const MVFovParamIn &paramIn, MVFovParamOut &paramOut);
    int CreateFovMembers();

    // The AlgoStat the instance was created with, -1 before a successful OnCreate.
    int32_t createdAlgoStat;
};

static_assert(std::atomic<int32_t>::is_always_lock_free, "the state word must be lock-free");

} // namespace MotionVector

#endif
