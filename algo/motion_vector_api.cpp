// The three exported entry points. Each checks its arguments, delegates to
// the instance behind the handle and logs its own duration.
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

int StartMotionVector(MvHandle *mvInstance, const MVFovParamIn *paramIn)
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
    // No exception may reach the host: the instance's constructor allocates its
    // model path, which can throw even under a non-throwing new.
    MotionVectorAlgo *algo = nullptr;
    try {
        algo = new (std::nothrow) MotionVectorAlgo();
    } catch (const std::bad_alloc &) {
        algo = nullptr;
    }
    if (algo == nullptr) {
        HiLog::Error(MV_LOG_LABEL, "failed to new MotionVector");
        return MV_NO_MEMORY;
    }
    // From here on the host owns an instance, also when the start fails.
    *mvInstance = algo;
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

int ProcessMotionVector(MvHandle mvInstance, const MVFovParamIn *paramIn, MVFovParamOut *paramOut)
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

void StopMotionVector(MvHandle *mvInstance)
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
        HiLog::Info(MV_LOG_LABEL, "enter destory process");
        HiLog::Info(MV_LOG_LABEL, "Enter::OnDeInit");
        // An instance whose creation failed early has no model manager and nothing to unload.
        if (algo->pModelManager != nullptr) {
            const timespec unloadStart = MvNow();
            algo->pModelManager->UnloadModel();
            HiLog::Info(MV_LOG_LABEL, "MotionVectorAlgo:UnLoadModel Time_Cost(%lld)us.", MvElapsedUs(unloadStart));
        }
        algo->algoState.store(MotionVector::MV_STATE_NOT_READY);
        algo->OnDestory();
        delete algo;
        *mvInstance = nullptr;
    }
    HiLog::Info(MV_LOG_LABEL, "MotionVectorAlgo: stopMotionVector(%lld)us.", MvElapsedUs(start));
}
