// A host root of its own for --init-flow: the FOV model file there replays
// the user's flow as the network's output, so the refinement starts from it
// while the library is still driven through its three functions alone.
#ifndef MV_TOOLS_INIT_FLOW_ROOT_H
#define MV_TOOLS_INIT_FLOW_ROOT_H

#include <string>
#include <vector>

#include "flow/flow_field.h"

namespace mvtool {

// The network's flow as the FOV model returns it: `width` x `height`. A flow
// of another size is resized bilinearly and its u and v scaled by the same
// factors as x and y; `*scaled` says whether that happened. False with
// `error` set when the flow holds an unknown or non-finite vector, which the
// refinement could not start from.
bool FitInitialFlow(const Flow &flow, int width, int height, Flow *fitted, bool *scaled, std::string *error);

// The folder and its files live as long as the object: the destructor
// removes them, on every way out of the tool's run. An interrupt ends the
// run through that way out too (TakeOverSignals), so the removal is never
// cut short by the signal itself. Only a kill (SIGKILL) or a crash leaves a
// root behind, which RemoveStaleInitFlowRoots removes at a later start.
//
// The folder is called motionvector_cli.<process id>.XXXXXX and holds a
// lock file, OWNER_LOCK_NAME, locked (flock) for the object's life: the
// kernel lets go of the lock when the process ends, however it ends.
class InitFlowRoot {
public:
    InitFlowRoot() = default;
    ~InitFlowRoot();
    InitFlowRoot(const InitFlowRoot &) = delete;
    InitFlowRoot &operator=(const InitFlowRoot &) = delete;

    // Makes a fresh folder in the system's temporary folder (TMPDIR) and
    // writes the FOV model file at the device path the library opens, with
    // the engine `replay`, and beside it the flow's two planes as raw floats.
    // `flow` must have the FOV model's size (FitInitialFlow).
    bool Create(const Flow &flow, std::string *error);

    // Replaces the flow the model replays from the next frame on, as each
    // pair of a sequence has its own; `flow` as for Create. False with
    // `error` set when it cannot be written; the root stays.
    bool SetFlow(const Flow &flow, std::string *error);

    // The root to hand to the runtime; empty until Create succeeds.
    const std::string &Path() const { return path_; }

private:
    void Remove();
    std::string path_;
    std::string replayPath_;
    int lock_ = -1;   // the open, locked owner lock file
};

// Removes the roots in `temporaryFolder` that runs killed outright left:
// folders (not symlinks) named as InitFlowRoot names them, owned by this
// user, whose owner lock file can be locked, so no live process holds it
// (a root still without one, caught between its folder and its lock, only
// when its process id names no process). Anything else is left alone.
void RemoveStaleInitFlowRoots(const std::string &temporaryFolder);

// The file in a root whose lock says the root is in use.
extern const char *const OWNER_LOCK_NAME;

// The device path of the FOV model file, which the library opens.
extern const char *const FOV_MODEL_DEVICE_PATH;

// The file the model replays, beside the model file.
extern const char *const INIT_FLOW_REPLAY_FILE;

} // namespace mvtool

#endif
