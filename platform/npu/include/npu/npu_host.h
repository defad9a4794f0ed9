// Host-only controls of the inference runtime stand-in: where device paths
// resolve, fault injection, the call journal and live-handle accounting.
// The library never includes this header; hosts and tests do.
#ifndef HOST_NPU_NPU_HOST_H
#define HOST_NPU_NPU_HOST_H

#include <array>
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
// Operations returning nothing (destroy, release) do nothing when faulted.
// One fault per operation: a new InjectFault replaces the pending one.
// `count` 0 removes the operation's fault; a negative `count` faults every
// call from then on, until ClearFaults or Reset.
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
// A destroyed handle keeps its id. Reset restarts each kind's numbering after
// the highest id still live of that kind (at 1 when none is live).
//
// Arguments and text per operation (result: see the right-hand column):
//   GetInstance                      -                                      1, 0 when null
//   ModelManagerCreate               listener (0 null, -1 any other)        manager id
//   LoadFromModelDescriptions        manager, count; text: the first        the int result
//                                    description's model path
//   UnloadModel                      manager                                the int result
//   ModelManagerDestroy              manager                                0
//   GetModelTensorInfo               manager; text: model name              info id
//   ReleaseModelTensorInfo           info                                   0
//   TensorBufferCreate               n, c, h, w                             tensor id
//   ImageBufferCreate                n, h, w, format                        tensor id
//   TensorBufferCreateFromTensorDesc n, c, h, w, dataType (none when null)  tensor id
//   TensorBufferDestroy              tensor                                 0
//   TensorBufferGetRawBuffer         tensor                                 tensor id, 0 when null
//   RunModel                         manager, inputCount, the input ids,    the int result
//                                    outputCount, the output ids, timeout;
//                                    text: model name
// Handle arrays of RunModel are listed only when non-null, with as many ids
// as their count says (none for a negative count).
std::vector<Call> Journal();
void ClearJournal();

// The last description record given to LoadFromModelDescriptions with a
// non-null array and a count of at least 1 (faulted calls included).
struct SeenModelDescription {
    bool seen = false;                  // false until such a call was made
    std::array<uint8_t, 72> raw{};      // the first record's bytes as passed
    int count = 0;                      // the count argument
    // The record's strings; *Set is false when the pointer was null.
    std::string modelName, modelPath, text0, text1, text2;
    bool modelNameSet = false, modelPathSet = false;
    bool text0Set = false, text1Set = false, text2Set = false;
};
SeenModelDescription LastModelDescription();

// Why the last failed load failed (also written to standard error), empty
// when no load has failed since the last Reset.
std::string LastLoadError();

// Results of the runtime calls on the host. Loading:
constexpr int kLoadOk = 0;
constexpr int kLoadNoManager = -1;         // null, unknown or destroyed manager
constexpr int kLoadBadArguments = -2;      // null array, count < 1, null name or path
constexpr int kLoadAlreadyLoaded = -3;     // the manager holds a model; it stays loaded
constexpr int kLoadUnreadableFile = -4;    // the model file cannot be opened or read
constexpr int kLoadMalformedFile = -5;     // the model file does not parse
constexpr int kLoadEngineUnavailable = -6; // the engine is not built in (dis without OpenCV)
// Unloading:
constexpr int kUnloadOk = 0;
constexpr int kUnloadNoManager = -1;       // null, unknown or destroyed manager
constexpr int kUnloadNotLoaded = -2;       // nothing loaded on this manager
// Running, checked in this order:
constexpr int kRunOk = 0;
constexpr int kRunNoManager = -1;          // null, unknown or destroyed manager
constexpr int kRunNotLoaded = -2;          // nothing loaded on this manager
constexpr int kRunWrongName = -3;          // null name, or not the loaded model's
constexpr int kRunWrongCounts = -4;        // a null array, or counts not the model's
constexpr int kRunBadHandle = -5;          // a null, unknown or destroyed tensor
constexpr int kRunWrongSize = -6;          // a tensor not of the size or kind the model needs
constexpr int kRunEngineFailed = -7;       // the engine could not compute (e.g. replay file short)

// Largest tensor or image buffer the runtime creates, in bytes.
constexpr int64_t kMaxTensorBytes = int64_t{1} << 30;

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

// Forgets faults, journal, misuse counts, the last description and the last
// load error (live objects stay live and counted). The host root is kept.
void Reset();

} // namespace npu_host

#endif
