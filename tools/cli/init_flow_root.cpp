/*
 * Keeps a temporary host root in which a model file replays a given flow, and clears away such
 * roots when their process is gone. A flow first passes FitInitialFlow, which brings it to the
 * model's size; Create then makes the folder, locks it, and writes the model file and the flow,
 * and SetFlow replaces that flow for later pairs. The folder's name and its lock file tie the two
 * halves together: Create writes them, and RemoveStaleInitFlowRoots reads them to tell an
 * abandoned root from one in use.
 */
#include "cli/init_flow_root.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "flow/atomic_file.h"
#include "flow/flow_color.h"
#include "flow/flow_resize.h"
#include "frames/frame_loader.h"

namespace mvtool {

const char *const FOV_MODEL_DEVICE_PATH = "/vendor/etc/camera/cnnmodel/motionvector/MotionVector_fov.om";
const char *const INIT_FLOW_REPLAY_FILE = "init_flow.raw";
const char *const OWNER_LOCK_NAME = "owner.lock";

namespace fs = std::filesystem;

namespace {

// Create builds names from this prefix and ProcessOfRoot parses them, so roots made under a
// different prefix are no longer recognised.
constexpr const char *ROOT_PREFIX = "motionvector_cli.";
// Must equal the number of X's in the template Create hands to mkdtemp.
constexpr size_t RANDOM_SUFFIX = 6;   // mkdtemp's XXXXXX

// The process id in a root's name, "motionvector_cli.<pid>.XXXXXX"; 0 when
// the name is not one a root of ours has.
pid_t ProcessOfRoot(const std::string &name)
{
    const size_t prefix = std::strlen(ROOT_PREFIX);
    // The shortest valid name has one digit, a dot and the suffix after the prefix: 17 + 2 + 6 =
    // 25 characters. The length is tested before the dot is indexed.
    if (name.compare(0, prefix, ROOT_PREFIX) != 0 || name.size() < prefix + 2 + RANDOM_SUFFIX ||
        name[name.size() - RANDOM_SUFFIX - 1] != '.') {
        return 0;
    }
    // For "motionvector_cli.123.aB3xYz", 27 characters long, this takes 27 - 6 - 1 - 17 = 3
    // characters from position 17: "123".
    const std::string digits = name.substr(prefix, name.size() - RANDOM_SUFFIX - 1 - prefix);
    const std::string suffix = name.substr(name.size() - RANDOM_SUFFIX);
    const auto isAlphanumeric = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
    // At most nine digits keep the number below 10^9, so stol cannot overflow and the value fits
    // pid_t. A leading zero is refused because to_string writes none.
    if (digits.empty() || digits.size() > 9 || digits[0] == '0' ||
        digits.find_first_not_of("0123456789") != std::string::npos ||
        !std::all_of(suffix.begin(), suffix.end(), isAlphanumeric)) {
        return 0;
    }
    return static_cast<pid_t>(std::stol(digits));
}

// Whether the root at `path` is one of ours that no live run holds. A lock
// taken here is let go when `lock` closes, after the removal.
bool IsStaleRoot(const std::string &path, pid_t process, int *lock)
{
    struct stat info;
    // lstat describes a symlink itself rather than its target, so a link to a folder fails the
    // directory test.
    if (lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid()) {
        return false;
    }
    *lock = open((path + "/" + OWNER_LOCK_NAME).c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (*lock >= 0) {
        // LOCK_NB makes a held lock fail at once instead of waiting for the other run. The
        // descriptor stays in *lock either way, and the caller closes it.
        return flock(*lock, LOCK_EX | LOCK_NB) == 0;
    }
    // No lock file: a root between its folder and its lock, alive only if
    // its process is. kill with signal 0 sends nothing; EPERM means the id
    // is taken by another user's process, so it counts as alive.
    return errno == ENOENT && kill(process, 0) != 0 && errno == ESRCH;
}

} // namespace

void RemoveStaleInitFlowRoots(const std::string &temporaryFolder)
{
    std::error_code failure;
    // When the folder cannot be opened, the iterator equals the end and the loop does nothing.
    for (const fs::directory_entry &entry : fs::directory_iterator(temporaryFolder, failure)) {
        const pid_t process = ProcessOfRoot(entry.path().filename().string());
        // 0 marks a foreign name and must not reach kill, where it would mean the whole process
        // group. Roots of this very process are passed over as well.
        if (process <= 1 || process == getpid()) {
            continue;
        }
        int lock = -1;
        if (IsStaleRoot(entry.path().string(), process, &lock)) {
            std::error_code ignored;
            fs::remove_all(entry.path(), ignored);
        }
        if (lock >= 0) {
            close(lock);
        }
    }
}

bool FitInitialFlow(const Flow &flow, int width, int height, Flow *fitted, bool *scaled, std::string *error)
{
    // Checked before resizing, since bilinear blending would spread a bad vector into its
    // neighbours. The index turns into a pixel by rows: 9 in a flow 4 wide is (1, 2).
    for (size_t i = 0; i < flow.Pixels(); ++i) {
        if (!IsKnownFlow(flow.U()[i], flow.V()[i])) {
            *error = "holds an unknown or non-finite vector at pixel (" + std::to_string(i % flow.width) + ", " +
                     std::to_string(i / flow.width) + "); the refinement needs a flow everywhere";
            return false;
        }
    }
    *scaled = flow.width != width || flow.height != height;
    *fitted = ResizeFlowToInput(flow, width, height);
    return true;
}

InitFlowRoot::~InitFlowRoot()
{
    Remove();
}

void InitFlowRoot::Remove()
{
    // Both members are reset once released, so a failed Create can call this and the destructor
    // can call it again without effect.
    if (!path_.empty()) {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
        path_.clear();
        replayPath_.clear();
    }
    if (lock_ >= 0) {
        close(lock_);   // only now: the lock kept other runs off the root
        lock_ = -1;
    }
}

bool InitFlowRoot::Create(const Flow &flow, std::string *error)
{
    const ModelGeometry geometry = GeometryOf(Model::Fov);
    if (flow.width != geometry.width || flow.height != geometry.height) {
        *error = "internal error: the initial flow is not at the FOV model's size";
        return false;
    }
    std::error_code failure;
    const fs::path temporary = fs::temp_directory_path(failure);
    if (failure) {
        *error = "no temporary folder for the initial flow's host root: " + failure.message();
        return false;
    }
    std::string folder = (temporary / (ROOT_PREFIX + std::to_string(getpid()) + ".XXXXXX")).string();
    // mkdtemp replaces the X's in place, so afterwards `folder` holds the real name.
    if (mkdtemp(folder.data()) == nullptr) {
        *error = "cannot create a host root in " + temporary.string() + ": " + std::strerror(errno);
        return false;
    }
    // Set as soon as the folder exists: from here on Remove can find it, and each later failure
    // calls Remove.
    path_ = folder;
    const std::string lockPath = path_ + "/" + OWNER_LOCK_NAME;
    // O_EXCL insists on a new file. O_CLOEXEC keeps the descriptor out of programs the process
    // executes, which would otherwise go on holding the lock.
    lock_ = open(lockPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (lock_ < 0 || flock(lock_, LOCK_EX | LOCK_NB) != 0) {
        *error = "cannot create " + lockPath + ": " + std::strerror(errno);
        Remove();
        return false;
    }

    // Joined as strings because the device path is absolute: path's own / operator would drop the
    // root in front of it.
    const fs::path model = fs::path(path_ + FOV_MODEL_DEVICE_PATH);
    const fs::path raw = model.parent_path() / INIT_FLOW_REPLAY_FILE;
    fs::create_directories(model.parent_path(), failure);
    if (failure) {
        *error = "cannot create " + model.parent_path().string() + ": " + failure.message();
        Remove();
        return false;
    }
    // Height comes before width here and in the output line below.
    const std::string shape = "1 3 " + std::to_string(geometry.height) + " " + std::to_string(geometry.width);
    const std::string text = "# FOV model of motionvector_cli --init-flow: the network's flow is the user's\n"
                             "input image " + shape + " 7\n"
                             "input image " + shape + " 7\n"
                             "output 1 2 " + std::to_string(geometry.height) + " " +
                             std::to_string(geometry.width) + "\n"
                             "engine replay " + INIT_FLOW_REPLAY_FILE + "\n";
    // Has to be set before SetFlow, which refuses to write while it is empty.
    replayPath_ = raw.string();
    if (!WriteFileAtomically(model.string(), std::vector<uint8_t>(text.begin(), text.end()), error) ||
        !SetFlow(flow, error)) {
        Remove();
        return false;
    }
    return true;
}

bool InitFlowRoot::SetFlow(const Flow &flow, std::string *error)
{
    const ModelGeometry geometry = GeometryOf(Model::Fov);
    // The path is empty before Create and again after Remove, so a flow can only be replaced while
    // the root exists.
    if (replayPath_.empty() || flow.width != geometry.width || flow.height != geometry.height) {
        *error = "internal error: no host root, or the initial flow is not at the FOV model's size";
        return false;
    }
    // The runtime reads the output's bytes as they are: the host's floats,
    // the u plane, then the v plane. It reads them on every frame.
    const auto *planes = reinterpret_cast<const uint8_t *>(flow.planes.data());
    // Replacing the file whole means a frame reads either the previous flow or the new one, not a
    // mixture.
    return WriteFileAtomically(replayPath_, std::vector<uint8_t>(planes, planes + flow.planes.size() * sizeof(float)),
                               error);
}

} // namespace mvtool
