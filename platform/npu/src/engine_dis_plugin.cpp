// The dis engine in builds with OpenCV: its plugin, opened from this
// library's own folder the first time a model names the engine and kept open.
#include <dlfcn.h>

#include <mutex>

#include "dis_plugin.h"
#include "host_root_default.h"

namespace npu_host {
namespace {

// Forwards dis runs through a C function pointer, so this code calls OpenCV only by way of the
// plugin. Both entry points share one record, filled on first use: either `run` is set or `error`
// says why not.
struct DisPlugin {
    NpuHostDisRunFunction run = nullptr;
    std::string error;   // why `run` is null
};

const DisPlugin &ThePlugin()
{
    static DisPlugin plugin;
    static std::once_flag opened;
    // A failed open is remembered too, so a plugin added later is not found until the process
    // restarts.
    std::call_once(opened, [] {
        const std::string path = (LibraryFolder() / NPU_HOST_DIS_PLUGIN_FILE).string();
        // RTLD_NOW makes unresolved functions fail here, with a reason, instead of during a run.
        void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            const char *why = dlerror();
            plugin.error = "cannot open its plugin: " + std::string(why != nullptr ? why : path);
            return;
        }
        plugin.run = reinterpret_cast<NpuHostDisRunFunction>(dlsym(handle, NPU_HOST_DIS_PLUGIN_ENTRY));
        if (plugin.run == nullptr) {
            plugin.error = path + " has no " NPU_HOST_DIS_PLUGIN_ENTRY;
        }
    });
    return plugin;
}

} // namespace

bool DisEngineAvailable(std::string *why)
{
    const DisPlugin &plugin = ThePlugin();
    // `why` is written only on failure and must not be null then.
    if (plugin.run == nullptr) {
        *why = plugin.error;
        return false;
    }
    return true;
}

bool RunDisEngine(const std::string &preset, const std::vector<TensorView> &inputs,
                  const std::vector<TensorView> &outputs, std::string &error)
{
    const DisPlugin &plugin = ThePlugin();
    if (plugin.run == nullptr) {
        error = "dis: " + plugin.error;
        return false;
    }
    char reason[512] = "";
    // The plugin cuts a longer reason to 511 bytes plus the NUL.
    if (plugin.run(preset.c_str(), inputs.data(), inputs.size(), outputs.data(), outputs.size(), reason,
                   sizeof(reason)) == 0) {
        error = reason;
        return false;
    }
    return true;
}

} // namespace npu_host
