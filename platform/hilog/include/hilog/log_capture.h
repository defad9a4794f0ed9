// Host-only controls of the logger stand-in: the level that reaches standard
// error, and a capture sink so tests can assert exact texts in order.
// The library never includes this header.
#ifndef HOST_HILOG_LOG_CAPTURE_H
#define HOST_HILOG_LOG_CAPTURE_H

#include <string>
#include <thread>
#include <vector>

#include "hilog/log.h"

namespace OHOS {
namespace HiviewDFX {
namespace host {

enum class Level { Debug = 0, Info = 1, Warn = 2, Error = 3, Fatal = 4, None = 5 };

struct LogRecord {
    Level level;
    LogType type;
    unsigned int domain;
    std::string tag;
    std::string text;          // the formatted message, exactly as logged
    std::thread::id thread;    // the thread that logged it
};

// The level the environment variable HILOG_HOST_LEVEL names (debug, info,
// warn, error, fatal, none), read once: Info when it is unset or empty, and
// Info for any other value, which is then reported once on standard error.
// What the other stand-ins write to standard error follows it too.
Level EnvironmentLevel();

// Lines below this level are not written to standard error (default:
// EnvironmentLevel()). Capture is independent of this level.
void SetStderrLevel(Level level);
Level StderrLevel();

// While capturing, every line of every level is appended to the capture buffer.
void StartCapture();
std::vector<LogRecord> StopCapture();
// The records captured so far; capture goes on.
std::vector<LogRecord> Captured();
void ClearCaptured();

// Called with every line once it is written and captured, on the thread that
// logged it and outside the logger's lock, so that a test can act at a given
// point of the code under test. Null removes it.
using LineObserver = void (*)(const LogRecord &record, void *context);
void SetLineObserver(LineObserver observer, void *context);

// Adds `text` to the calling thread's record of Error lines (thread_errors.h),
// for the other stand-ins' own error lines, which do not go through HiLog.
void NoteThreadError(const std::string &text);

const char *LevelName(Level level);

} // namespace host
} // namespace HiviewDFX
} // namespace OHOS

#endif
