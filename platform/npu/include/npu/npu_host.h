// Host-only controls of the inference runtime stand-in: where device paths
// resolve, fault injection, the call journal and live-handle accounting.
// The library never includes this header; hosts and tests do.
#ifndef HOST_NPU_NPU_HOST_H
#define HOST_NPU_NPU_HOST_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace npu_host {

// Absolute device paths given to the runtime (model files) are resolved under
// this directory: "/vendor/x.om" opens ROOT/vendor/x.om. Empty: paths are used
// as they are. Until it is set, the environment variable NPU_HOST_ROOT is used,
// and without that (unset or empty) the host root of the prefix this library
// is installed in (PREFIX/share/motionvector/hostroot), if it exists.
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
// Operations returning nothing (destroy, release) do nothing when faulted: the
// handle stays live and counted (see ReclaimLive).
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
// A destroyed handle keeps its id while it is remembered (kTombstoneLimit). Reset restarts each kind's numbering after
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
// The journal records only while it is enabled, which it is not until a test
// asks: a long run of a host tool keeps no record of its calls. Reset keeps
// the switch as it is. At most kJournalLimit calls are kept, the newest.
void SetJournalEnabled(bool enabled);
bool JournalEnabled();
constexpr size_t kJournalLimit = 1000000;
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
constexpr int kRunBadHandle = -5;          // a null, unknown, destroyed or stale tensor (below)
constexpr int kRunWrongSize = -6;          // a tensor not of the shape or kind the model declares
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

// A tensor belongs to the loaded model it first runs with. Once that model is
// unloaded (or its manager destroyed), the tensor is stale: it can still be
// destroyed, but a run that passes it fails with kRunBadHandle and its raw
// buffer is null. Passing it to a run of another model is the same misuse.
//
// A released tensor info keeps its memory for a while (as a tombstone, see
// kTombstoneLimit), poisoned: both counts and every value of its shapes read
// kReleasedInfoValue. Loops over the counts run zero times; a shape value or
// count passed back to the runtime (a create or a run) is counted as misuse.
constexpr int32_t kReleasedInfoValue = -559038737;   // 0xDEADBEEF

// Destroyed handles stay known, per kind, up to this many (the newest), so
// that a long run keeps flat memory. An older one passed again counts as
// unknown, or, once its address is reused, as the new handle.
constexpr size_t kTombstoneLimit = 1024;

// Misuse seen since the last Reset. A null handle is not misuse.
struct Violations {
    int doubleDestroys;      // a second destroy or release of a handle
    int useAfterDestroy;     // any other use of a destroyed handle
    int unknownHandles;      // a pointer that never was a handle of its kind
    int staleTensors;        // a tensor used after its model was unloaded, or with another model
    int releasedInfoReads;   // a value read from a released tensor info passed to a call

    int Total() const
    {
        return doubleDestroys + useAfterDestroy + unknownHandles + staleTensors + releasedInfoReads;
    }
};
Violations Misuse();

// Destroys every live manager (unloading its model), tensor and tensor info,
// as their owners would have, and returns how many of each were live. For
// tests that make a destroy or release fail, leaving its handle behind.
LiveCounts ReclaimLive();

// Forgets faults, journal, misuse counts, the last description and the last
// load error (live objects stay live and counted). The host root and whether
// the journal records are kept.
void Reset();

} // namespace npu_host

#endif
