// Host-only controls of the inference runtime stand-in: where device paths
// resolve, fault injection, the call journal and live-handle accounting.
// The library never includes this header; hosts and tests do.
#ifndef HOST_NPU_NPU_HOST_H
#define HOST_NPU_NPU_HOST_H

#include <cstdint>
#include <string>
#include <vector>

namespace npu_host {

// Absolute device paths given to the runtime (model files) are resolved under
// this directory: "/vendor/x.om" opens ROOT/vendor/x.om. Empty: paths are used
// as they are. Until it is set, the environment variable NPU_HOST_ROOT is used.
void SetHostRoot(const std::string &root);
std::string HostRoot();
std::string ResolvePath(const std::string &devicePath);

// Every runtime entry point, for faults and the journal.
enum class Op {
    GetInstance,
    ModelManagerCreate,
    LoadFromModelDescriptions,
    UnloadModel,
    ModelManagerDestroy,
    GetModelTensorInfo,
    ReleaseModelTensorInfo,
    TensorBufferCreate,
    ImageBufferCreate,
    TensorBufferCreateFromTensorDesc,
    TensorBufferDestroy,
    TensorBufferGetRawBuffer,
    RunModel,
};
const char *OpName(Op op);

// A fault makes the next `count` calls of `op` (after letting `skip` calls
// through) fail: operations returning a pointer return null, operations
// returning int return `value`. A faulted call has no other effect, and is
// journalled with `faulted` set.
void InjectFault(Op op, int value = -1, int count = 1, int skip = 0);
void ClearFaults();

struct Call {
    Op op;
    std::vector<int64_t> args;   // integer arguments in order (handles as ids, see below)
    std::string text;            // string argument (model name, path), if any
    int64_t result;              // integer result, or the id of the returned handle (0: null)
    bool faulted;
};
// Handles are journalled as small ids: 1, 2, ... in creation order per kind
// (model managers, tensors, tensor infos), 0 for null, -1 for an unknown pointer.
std::vector<Call> Journal();
void ClearJournal();

struct LiveCounts {
    int modelManagers;   // created and not yet destroyed
    int loadedModels;    // loaded and not yet unloaded
    int tensors;         // tensor and image buffers not yet destroyed
    int tensorInfos;     // tensor infos not yet released
};
LiveCounts Live();

// Misuse seen since the last Reset: a second destroy or release of a handle,
// any use of a destroyed or unknown handle.
struct Violations {
    int doubleDestroys;
    int useAfterDestroy;
    int unknownHandles;
};
Violations Misuse();

// Forgets faults, journal and misuse counts (live objects stay live and counted).
void Reset();

} // namespace npu_host

#endif
