// The dump writer: the network's inputs and the flow handed back, written
// frame by frame as raw files (no header) into the dump directory.
// MotionVectorAlgo's CreateDir, DumpPreProcess and DumpFlow delegate here
// (motion_vector_algo_dump.cpp). The only code that knows the directory, so
// the build compiles it once for each dump root it needs (algo/CMakeLists.txt).
#ifndef MV_DUMP_WRITER_H
#define MV_DUMP_WRITER_H

#include <cstddef>
#include <cstdint>

#include "common/mv_geometry.h"
#include "include/motion_vector.h"
#include "model/mv_model_manager.h"

namespace MotionVector {

// Bytes of every input file: one 768 x 576 frame of three 8-bit samples,
// whichever model the instance runs.
constexpr size_t MV_DUMP_INPUT_BYTES = static_cast<size_t>(MV_IN_IMAGE_W) * MV_IN_IMAGE_H * 3;
// Floats of every flow file: two planes of 768 x 576.
constexpr size_t MV_DUMP_FLOW_FLOATS = static_cast<size_t>(MV_IN_IMAGE_W) * MV_IN_IMAGE_H * 2;

// The dump directory, ending in '/': "/data/vendor/camera/motionvector/" on
// the device, with the build's host root (MV_DUMP_ROOT) in front on a host.
const char *MvDumpDirectory();

// Makes sure `path` exists as a directory, creating its last component with
// mode 0755: 0 when it exists or was created, -1 otherwise (also for null).
int MvCreateDir(const char *path);

// Writes the first MV_DUMP_INPUT_BYTES of every input tensor of `manager` to
// "yuv<count>_<index>_WHS768x576x768_<timestamp>.yuv". A tensor without
// memory, or with less memory than that, is skipped. The input counter
// advances once when every tensor was gone through; a file that cannot be
// named or opened ends the call with the counter unchanged.
void MvDumpPreProcess(MvModelManager &manager, long long timestamp);
// The same with no tensors to save when `manager` is null: the directory is
// still made and the counter still advances, so that the input and flow
// numbers stay in step.
void MvDumpPreProcess(MvModelManager *manager, long long timestamp);

// Writes the first MV_DUMP_FLOW_FLOATS of paramOut's flow buffer to
// "flow_<count>_<timestamp>.flo". The flow counter advances once the name is
// made, also when the file cannot be opened or the buffer is null (no file).
void MvDumpFlow(const MVFovParamOut &paramOut, long long timestamp);

// Nanoseconds of CLOCK_MONOTONIC: the number every file of one frame carries.
long long MvDumpTimestamp();

// Test support only; the library never calls these. The counters are
// process-wide and otherwise only ever advance.
struct MvDumpCounterValues {
    int32_t input;
    int32_t flow;
};
MvDumpCounterValues MvDumpCounters();
void MvResetDumpCountersForTest(int32_t input = 0, int32_t flow = 0);

} // namespace MotionVector

#endif
