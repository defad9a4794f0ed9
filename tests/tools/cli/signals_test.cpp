#include "cli/signals.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/scratch_dir.h"

namespace mvtool {
namespace {

// Runs `body` in a child process, whose exit status it returns (-1 when a
// signal ended it), so the handlers stay out of the test's own process.
template <typename Body>
int InChild(Body body)
{
    const pid_t child = fork();
    if (child == 0) {
        _exit(body());
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) {
        return -2;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Signals, InterruptsAreNotedTheFirstKept)
{
    struct Case {
        std::vector<int> sent;
        int noted;
    };
    const Case cases[] = {
        {{SIGINT}, SIGINT},
        {{SIGTERM}, SIGTERM},
        {{SIGHUP}, SIGHUP},
        {{SIGTERM, SIGINT, SIGINT}, SIGTERM},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(SignalName(c.sent.front()));
        const int status = InChild([&c] {
            TakeOverSignals();
            if (ReceivedInterrupt() != 0) {
                return 1;
            }
            for (int signalNumber : c.sent) {
                raise(signalNumber);
            }
            // Still running, and it knows which one came first.
            return ReceivedInterrupt() == c.noted ? 0 : 2;
        });
        EXPECT_EQ(status, 0);
    }
}

TEST(Signals, ExitStatusAndNames)
{
    EXPECT_EQ(InterruptExitStatus(SIGINT), 130);
    EXPECT_EQ(InterruptExitStatus(SIGTERM), 143);
    EXPECT_EQ(InterruptExitStatus(SIGHUP), 129);
    EXPECT_EQ(SignalName(SIGINT), "SIGINT");
    EXPECT_EQ(SignalName(SIGTERM), "SIGTERM");
    EXPECT_EQ(SignalName(SIGHUP), "SIGHUP");
    EXPECT_EQ(SignalName(SIGUSR1), "signal " + std::to_string(SIGUSR1));
}

// Above the file-size limit a write fails with EFBIG instead of the
// process being killed by SIGXFSZ.
TEST(Signals, WriteAboveTheFileSizeLimitFailsInsteadOfKilling)
{
    const std::string path = mvtool_test::FreshScratchDir() + "/big";
    const int status = InChild([&path] {
        TakeOverSignals();
        const struct rlimit limit = {1024, 1024};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            return 1;
        }
        const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const std::vector<char> bytes(4096, 'x');
        const ssize_t first = write(file, bytes.data(), bytes.size());   // up to the limit
        const ssize_t second = write(file, bytes.data(), bytes.size());
        return first == 1024 && second < 0 && errno == EFBIG ? 0 : 2;
    });
    EXPECT_EQ(status, 0);
}

} // namespace
} // namespace mvtool
