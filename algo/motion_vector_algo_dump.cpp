// The dump step of a frame and the instance's dump operations.
#include "algo/get_value_int32.h"
#include "algo/motion_vector_algo.h"
#include "algo/mv_dump_writer.h"

namespace MotionVector {
namespace {

const char *const DUMP_SWITCH = "vendor.camera.motionvector.fov.dump";

} // namespace

int MotionVectorAlgo::CreateDir(const char *path) const
{
    return MvCreateDir(path);
}

void MotionVectorAlgo::DumpPreProcess(long long timestamp) const
{
    // An instance whose creation failed has no model, and so no inputs to save.
    MvDumpPreProcess(pModelManager.get(), timestamp);
}

void MotionVectorAlgo::DumpFlow(const MVFovParamOut &paramOut, long long timestamp) const
{
    MvDumpFlow(paramOut, timestamp);
}

// The switch is read afresh on every frame; any value but 0 dumps. A frame
// that did not claim the instance (another frame of it is in progress, or it
// never became ready) saves no inputs: they are not its own. Its dump still
// counts, so that input and flow files keep the same numbers.
void MotionVectorAlgo::DumpFrame(const MVFovParamOut &paramOut, bool claimed) const
{
    if (GetValueInt32(DUMP_SWITCH, 0) == 0) {
        return;
    }
    const long long timestamp = MvDumpTimestamp();
    if (claimed) {
        DumpPreProcess(timestamp);
    } else {
        MvDumpPreProcess(nullptr, timestamp);
    }
    DumpFlow(paramOut, timestamp);
}

} // namespace MotionVector
