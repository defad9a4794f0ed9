// Creation, start and release of an instance.
//
// There is no wait for a frame in progress when an instance is stopped: the
// host must not overlap StopMotionVector with a frame of the same instance,
// and a bounded wait could not make such an overlap safe anyway, because the
// frame's own call still uses the instance (timing lines, dumps) after it has
// marked the instance ready. Each instance therefore owns all its state and
// instances share no synchronisation object that one of them could tear down.
#include "algo/motion_vector_algo.h"

#include <new>

#include "algo/mv_model_constants.h"
#include "common/mv_clock.h"
#include "common/mv_geometry.h"
#include "common/mv_log.h"
#include "refine/post_process.h"

using OHOS::HiviewDFX::HiLog;

namespace MotionVector {
namespace {

// make_shared that reports memory exhaustion as an empty pointer. A member
// that throws part way through its construction has released what it already
// held by then, so nothing is left behind.
template <typename T, typename... Args>
std::shared_ptr<T> MakeSharedOrEmpty(Args &&...args)
{
    try {
        return std::make_shared<T>(std::forward<Args>(args)...);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

} // namespace

MotionVectorAlgo::MotionVectorAlgo()
    : algoState(MV_STATE_NOT_READY), modelPath(MV_FOV_MODEL_PATH), createdAlgoStat(-1)
{
}

MotionVectorAlgo::~MotionVectorAlgo()
{
    // A destructor must not throw, and the platform's logger may (a host's
    // stand-in allocates every line): a line it cannot take is dropped.
    try {
        HiLog::Info(MV_LOG_LABEL, "Enter::~MotionVectorAlgo");
    } catch (...) {
    }
    pPostProcess.reset();
    pPreProcess.reset();
}

int MotionVectorAlgo::OnCreate(const MVFovParamIn &paramIn)
{
    HiLog::Info(MV_LOG_LABEL, "Enter::OnCreate");
    const int32_t algoStat = paramIn.AlgoStat;
    if (algoStat != MV_ALGO_FOV && algoStat != MV_ALGO_QBHD) {
        HiLog::Error(MV_LOG_LABEL, "error algo stat.");
        HiLog::Error(MV_LOG_LABEL, "checkModelPath fail ret=%d", -1);
        return -1;
    }
    modelPath = (algoStat == MV_ALGO_FOV) ? MV_FOV_MODEL_PATH : MV_QBHD_MODEL_PATH;
    HiLog::Debug(MV_LOG_LABEL, "AlgoStat = %d, modelPath = %s.", algoStat, modelPath.c_str());

    // The manager keeps modelPath's characters: modelPath is not changed after this.
    pModelManager = MakeSharedOrEmpty<MvModelManager>(modelPath.c_str(), MV_MODEL_NAME, nullptr);
    if (pModelManager == nullptr) {
        HiLog::Error(MV_LOG_LABEL, "create MvModelManager failed.");
        return -2;
    }
    createdAlgoStat = algoStat;

    if (paramIn.AlgoStat == MV_ALGO_QBHD) {
        HiLog::Info(MV_LOG_LABEL, "QBHD model, no need to create Pre and Post Process");
        pPreProcess.reset();
        pPostProcess.reset();
        return 0;
    }
    return CreateFovMembers();
}

int MotionVectorAlgo::CreateFovMembers()
{
    pPreProcess = MakeSharedOrEmpty<PreProcess>();
    if (pPreProcess == nullptr || pPreProcess->Create() != 0) {
        HiLog::Error(MV_LOG_LABEL, "create pPrerocess failed.");
        return -1;
    }
    // The refinement workspace (24 planes of 768 x 576 floats) is allocated here, once.
    pPostProcess = MakeSharedOrEmpty<PostProcess>(MV_IN_IMAGE_W, MV_IN_IMAGE_H);
    if (pPostProcess == nullptr || pPostProcess->Create() != 0) {
        HiLog::Error(MV_LOG_LABEL, "create pPostProcess failed.");
        return -1;
    }
    return 0;
}

int MotionVectorAlgo::OnInit()
{
    HiLog::Info(MV_LOG_LABEL, "Enter::OnInit");
    const timespec start = MvNow();
    int ret = pModelManager->LoadModel();
    HiLog::Info(MV_LOG_LABEL, "MotionVectorAlgo:LoadModel Time_Cost(%lld)us.", MvElapsedUs(start));
    if (ret != 0) {
        HiLog::Error(MV_LOG_LABEL, "OnInit fail ret=%d", ret);
        return -1;
    }
    algoState.store(MV_STATE_READY);
    return 0;
}

void MotionVectorAlgo::OnDestory()
{
    HiLog::Info(MV_LOG_LABEL, "Enter::OnDestory");
    if (pPreProcess != nullptr) {
        pPreProcess->Destory();
        pPreProcess.reset();
    }
    if (pPostProcess != nullptr) {
        pPostProcess->Destroy();
        pPostProcess.reset();
    }
}

} // namespace MotionVector
