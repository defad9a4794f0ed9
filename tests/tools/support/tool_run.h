// Running the built motionvector_cli from a test, as a user's shell would.
#ifndef MV_TESTS_TOOLS_TOOL_RUN_H
#define MV_TESTS_TOOLS_TOOL_RUN_H

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace mvtool_test {

struct ToolRun {
    int exitCode;   // -1 when a signal ended the run
    std::string out;
    std::string err;
    int signal = 0;   // the signal that ended the run, 0 when it exited
};

// Runs the tool in `dir` (its working folder) with the arguments, and the
// variables of `environment` ("NAME=value", quoted here) set; standard output
// and error go to files there.
ToolRun RunTool(const std::string &dir, const std::vector<std::string> &args,
                const std::vector<std::string> &environment = {});

// How RunningTool starts the tool.
struct ToolLaunch {
    std::vector<std::string> environment;   // "NAME=value", over the test's own
    rlim_t fileSizeLimit = RLIM_INFINITY;   // bytes any file of the run may have
    bool held = false;                      // the tool starts only at Release()
};

// The tool in a process of its own, for tests that signal it while it runs
// or prepare its folder knowing its process id: in `dir`, standard output and
// error going to files there as with RunTool.
class RunningTool {
public:
    RunningTool(const std::string &dir, const std::vector<std::string> &args, const ToolLaunch &launch = {});
    ~RunningTool();   // a run not waited for is killed
    RunningTool(const RunningTool &) = delete;
    RunningTool &operator=(const RunningTool &) = delete;

    pid_t Pid() const { return pid_; }
    void Release();   // lets a held run start the tool
    bool Signal(int signalNumber) const;
    // Whether the run is over; it is then reaped by Wait.
    bool Ended();
    ToolRun Wait();

private:
    std::string dir_;
    pid_t pid_ = -1;
    int gate_ = -1;   // the write end of the pipe a held run waits on
    bool reaped_ = false;
    int status_ = 0;
};

// Polls `condition` every two milliseconds for up to `seconds`; whether it
// came true.
template <typename Condition>
bool WaitFor(Condition condition, double seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

} // namespace mvtool_test

#endif
