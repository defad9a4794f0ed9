// The three exported entry points. Each checks its arguments, delegates to
// the instance behind the handle and logs its own duration.
//
// They are a C interface: no exception may unwind through them, whichever
// layer throws it (ours, or the platform's: on a host its stand-ins are C++
// and allocate, in every log line too). Each catches everything, logs one
// Error line and returns its failure code; a frame's claim and a stop's
// release are objects whose destructors run however the work ends, so an
// exception can neither leave an instance busy nor keep a stopped one alive.
#include <exception>
#include <new>

#include "algo/motion_vector_algo.h"
#include "common/mv_clock.h"
#include "common/mv_log.h"
#include "include/motion_vector.h"

using OHOS::HiviewDFX::HiLog;
using MotionVector::MotionVectorAlgo;
using MotionVector::MV_LOG_LABEL;
using MotionVector::MvNow;
using MotionVector::MvElapsedUs;

namespace {

// One Error line for the exception being handled: "<function> failed: <what>".
// The logger may throw again (out of memory still); then the line is lost.
void LogCaughtException(const char *function) noexcept
{
    const char *what = "unknown exception";
    try {
        throw;
    } catch (const std::exception &error) {
        what = error.what();
    } catch (...) {
    }
    try {
        HiLog::Error(MV_LOG_LABEL, "%s failed: %s", function, what);
    } catch (...) {
    }
}

// How far a start has come, for the result of one that throws.
enum class StartStage {
    Checking,      // the arguments
    NoInstance,    // the instance could not be allocated: MV_NO_MEMORY
    HandleWritten  // the host owns an instance to stop: MV_FAILURE, never -2
};

int StartInstance(MvHandle *mvInstance, const MVFovParamIn *paramIn, StartStage &stage)
{
    const timespec start = MvNow();
    if (mvInstance == nullptr) {
        HiLog::Error(MV_LOG_LABEL, "mvInstance is nullptr");
        return MV_FAILURE;
    }
    if (paramIn == nullptr) {
        HiLog::Error(MV_LOG_LABEL, "paramIn is nullptr");
        return MV_FAILURE;
    }
    // The instance's constructor allocates its model path, which can throw
    // even under a non-throwing new.
    MotionVectorAlgo *algo = nullptr;
    try {
        algo = new (std::nothrow) MotionVectorAlgo();
    } catch (const std::bad_alloc &) {
        algo = nullptr;
    }
    if (algo == nullptr) {
        stage = StartStage::NoInstance;
        HiLog::Error(MV_LOG_LABEL, "failed to new MotionVector");
        return MV_NO_MEMORY;
    }
    // From here on the host owns an instance, also when the start fails.
    *mvInstance = algo;
    stage = StartStage::HandleWritten;
    int created = -1;
    try {
        created = algo->OnCreate(*paramIn);
    } catch (const std::bad_alloc &) {
        created = -1;
    }
    if (created != 0) {
        HiLog::Error(MV_LOG_LABEL, "failed to create MotionVector");
        return MV_FAILURE;
    }
    if (algo->OnInit() != 0) {
        HiLog::Error(MV_LOG_LABEL, "failed to init MotionVector");
        return MV_FAILURE;
    }
    HiLog::Info(MV_LOG_LABEL, "MotionVectorAlgo:startMotionVector cost(%lld)us.", MvElapsedUs(start));
    return MV_OK;
}

int ProcessFrame(MvHandle mvInstance, const MVFovParamIn *paramIn, MVFovParamOut *paramOut)
{
    const timespec start = MvNow();
    int result = MV_FAILURE;
    if (mvInstance != nullptr) {
        if (paramIn == nullptr) {
            HiLog::Error(MV_LOG_LABEL, "paramIn is nullptr");
        } else if (paramOut == nullptr) {
            HiLog::Error(MV_LOG_LABEL, "paramOut is nullptr");
        } else {
            result = static_cast<MotionVectorAlgo *>(mvInstance)->OnProcess(*paramIn, *paramOut);
            HiLog::Info(MV_LOG_LABEL, "MotionVectorAlgo: OnProcess(%lld)us.", MvElapsedUs(start));
        }
    }
    HiLog::Info(MV_LOG_LABEL, "MotionVectorAlgo: processMotionVector(%lld)us.", MvElapsedUs(start));
    return result;
}

// The end of a stop, however the steps before it ended: the model unloaded
// (if that had not been tried yet), the instance not ready, its FOV members
// released, the instance freed and the host's handle nulled. The host cannot
// retry a stop, so a step that throws must not keep the rest from happening.
class InstanceRelease {
public:
    InstanceRelease(MvHandle *handle, MotionVectorAlgo *algo) : handle_(handle), algo_(algo) {}
    ~InstanceRelease()
    {
        if (algo_ == nullptr) {
            return;
        }
        if (!unloadTried_ && algo_->pModelManager != nullptr) {
            unloadTried_ = true;
            try {
                algo_->pModelManager->UnloadModel();
            } catch (...) {
            }
        }
        algo_->algoState.store(MotionVector::MV_STATE_NOT_READY);
        try {
            algo_->OnDestory();
        } catch (...) {
        }
        Free();
    }
    InstanceRelease(const InstanceRelease &) = delete;
    InstanceRelease &operator=(const InstanceRelease &) = delete;

    // Tried once: a failed unload is not repeated, its handles may be gone.
    void Unload()
    {
        unloadTried_ = true;
        algo_->pModelManager->UnloadModel();
    }
    // The destructor's last step, taken at its place in a stop that went well.
    void Free()
    {
        delete algo_;
        algo_ = nullptr;
        *handle_ = nullptr;
    }

private:
    MvHandle *handle_;
    MotionVectorAlgo *algo_;
    bool unloadTried_ = false;
};

void StopInstance(MvHandle *mvInstance)
{
    const timespec start = MvNow();
    if (mvInstance == nullptr) {
        HiLog::Error(MV_LOG_LABEL, "the input mvInstance is nullptr!");
        return;
    }
    if (*mvInstance == nullptr) {
        HiLog::Error(MV_LOG_LABEL, "motionVector is nullptr");
    } else {
        MotionVectorAlgo *algo = static_cast<MotionVectorAlgo *>(*mvInstance);
        InstanceRelease release(mvInstance, algo);
        HiLog::Info(MV_LOG_LABEL, "enter destory process");
        HiLog::Info(MV_LOG_LABEL, "Enter::OnDeInit");
        // An instance whose creation failed early has no model manager and nothing to unload.
        if (algo->pModelManager != nullptr) {
            const timespec unloadStart = MvNow();
            release.Unload();
            HiLog::Info(MV_LOG_LABEL, "MotionVectorAlgo:UnLoadModel Time_Cost(%lld)us.", MvElapsedUs(unloadStart));
        }
        algo->algoState.store(MotionVector::MV_STATE_NOT_READY);
        algo->OnDestory();
        release.Free();
    }
    HiLog::Info(MV_LOG_LABEL, "MotionVectorAlgo: stopMotionVector(%lld)us.", MvElapsedUs(start));
}

} // namespace

int StartMotionVector(MvHandle *mvInstance, const MVFovParamIn *paramIn)
{
    StartStage stage = StartStage::Checking;
    try {
        return StartInstance(mvInstance, paramIn, stage);
    } catch (...) {
        LogCaughtException("StartMotionVector");
    }
    return stage == StartStage::NoInstance ? MV_NO_MEMORY : MV_FAILURE;
}

int ProcessMotionVector(MvHandle mvInstance, const MVFovParamIn *paramIn, MVFovParamOut *paramOut)
{
    try {
        return ProcessFrame(mvInstance, paramIn, paramOut);
    } catch (...) {
        LogCaughtException("ProcessMotionVector");
    }
    return MV_FAILURE;
}

void StopMotionVector(MvHandle *mvInstance)
{
    try {
        StopInstance(mvInstance);
    } catch (...) {
        LogCaughtException("StopMotionVector");
    }
}
