/*
 * Runs the tool from a test in two ways. RunTool goes through the shell and blocks until the run
 * is over; RunningTool forks and execs by itself, so that a test can hold or signal the process
 * meanwhile. Both send standard output and error to files in the run's folder and read them back
 * into a ToolRun. RunningTool's methods share pid_, gate_ and reaped_, which tell whether there is
 * a child, whether it is still held and whether its status has been collected.
 */
#include "support/tool_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <set>

#include "support/files.h"

namespace mvtool_test {
namespace {

// Single quotes keep the shell from expanding the text; a quote inside closes them, adds an
// escaped one and reopens them: it's becomes 'it'\''s'.
std::string Quote(const std::string &text)
{
    std::string quoted = "'";
    for (char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

} // namespace

ToolRun RunTool(const std::string &dir, const std::vector<std::string> &args,
                const std::vector<std::string> &environment)
{
    std::string command = "cd " + Quote(dir) + " && env";
    for (const std::string &variable : environment) {
        command += " " + Quote(variable);
    }
    command += " " + Quote(MV_TOOL_BINARY);
    for (const std::string &arg : args) {
        command += " " + Quote(arg);
    }
    // The shell opens these files after the cd, so `dir` has to be absolute.
    command += " >" + Quote(dir + "/stdout.txt") + " 2>" + Quote(dir + "/stderr.txt") + " </dev/null";
    const int status = std::system(command.c_str());
    ToolRun run;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = ReadText(dir + "/stdout.txt");
    run.err = ReadText(dir + "/stderr.txt");
    return run;
}

RunningTool::RunningTool(const std::string &dir, const std::vector<std::string> &args, const ToolLaunch &launch)
    : dir_(dir)
{
    // Everything the child needs is made before the fork: after it, only
    // calls that are safe in a forked child.
    std::vector<std::string> arguments = {MV_TOOL_BINARY};
    arguments.insert(arguments.end(), args.begin(), args.end());
    const auto nameOf = [](const std::string &variable) { return variable.substr(0, variable.find('=')); };
    std::set<std::string> given;
    for (const std::string &variable : launch.environment) {
        given.insert(nameOf(variable));
    }
    std::vector<std::string> variables;
    for (char **variable = environ; *variable != nullptr; ++variable) {
        // Leaves out the inherited variables that the launch sets, so that the child does not get
        // both values.
        if (given.count(nameOf(*variable)) == 0) {
            variables.push_back(*variable);
        }
    }
    variables.insert(variables.end(), launch.environment.begin(), launch.environment.end());
    std::vector<char *> argv;
    for (std::string &argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    std::vector<char *> envp;
    for (std::string &variable : variables) {
        envp.push_back(variable.data());
    }
    envp.push_back(nullptr);
    const std::string out = dir + "/stdout.txt";
    const std::string err = dir + "/stderr.txt";
    int gate[2] = {-1, -1};
    if (launch.held && pipe2(gate, O_CLOEXEC) != 0) {
        return;
    }
    pid_ = fork();
    if (pid_ == 0) {
        if (launch.held) {
            // The read below sees the end of the pipe only when no write end is open, the child's
            // own copy included.
            close(gate[1]);
            char byte;
            while (read(gate[0], &byte, 1) > 0) {
            }
        }
        const int in = open("/dev/null", O_RDONLY);
        const int outFile = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int errFile = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const struct rlimit limit = {launch.fileSizeLimit, launch.fileSizeLimit};
        if (chdir(dir.c_str()) != 0 || in < 0 || outFile < 0 || errFile < 0 || dup2(in, 0) < 0 ||
            dup2(outFile, 1) < 0 || dup2(errFile, 2) < 0 || setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            _exit(126);
        }
        execve(argv[0], argv.data(), envp.data());
        // Reached only when execve fails; 126 above marks a failed setup.
        _exit(127);
    }
    if (launch.held) {
        close(gate[0]);
        gate_ = gate[1];
    }
}

RunningTool::~RunningTool()
{
    Release();
    if (pid_ > 0 && !reaped_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status_, 0);
    }
}

void RunningTool::Release()
{
    if (gate_ >= 0) {
        close(gate_);
        gate_ = -1;
    }
}

bool RunningTool::Signal(int signalNumber) const
{
    // Once the child is reaped its id may belong to another process, so nothing is sent.
    return pid_ > 0 && !reaped_ && kill(pid_, signalNumber) == 0;
}

bool RunningTool::Ended()
{
    // Collects the status without blocking; Wait then finds it in status_ and skips its own
    // waitpid.
    if (pid_ > 0 && !reaped_ && waitpid(pid_, &status_, WNOHANG) == pid_) {
        reaped_ = true;
    }
    return reaped_;
}

ToolRun RunningTool::Wait()
{
    // A child still held would wait on the pipe for ever, and waitpid with it.
    Release();
    if (pid_ > 0 && !reaped_ && waitpid(pid_, &status_, 0) == pid_) {
        reaped_ = true;
    }
    ToolRun run;
    run.exitCode = reaped_ && WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
    run.signal = reaped_ && WIFSIGNALED(status_) ? WTERMSIG(status_) : 0;
    run.out = ReadText(dir_ + "/stdout.txt");
    run.err = ReadText(dir_ + "/stderr.txt");
    return run;
}

} // namespace mvtool_test
