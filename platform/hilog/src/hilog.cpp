/*
 * Formats each HiLog call into one line of text and hands it to up to three places: a capture
 * list, standard error and an observer callback. The HiLog level functions at the end funnel into
 * Emit, which reads its settings from the single state that the public setters change. That state
 * is guarded by one mutex, held for the list and the standard error output but released before the
 * observer runs.
 */
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "hilog/log.h"
#include "hilog/log_capture.h"

namespace OHOS {
namespace HiviewDFX {
namespace host {
namespace {

// The stderrLevel initialiser reads the environment once, when State() first builds this object;
// later changes of the variable have no effect, and SetStderrLevel replaces the value.
struct LoggerState {
    std::mutex mutex;
    bool capturing = false;
    std::vector<LogRecord> captured;
    Level stderrLevel = LevelFromEnvironment();
    LineObserver observer = nullptr;
    void *observerContext = nullptr;

    static Level LevelFromEnvironment()
    {
        const char *value = std::getenv("HILOG_HOST_LEVEL");
        if (value == nullptr) {
            return Level::Info;
        }
        static const struct { const char *name; Level level; } names[] = {
            {"debug", Level::Debug}, {"info", Level::Info}, {"warn", Level::Warn},
            {"error", Level::Error}, {"fatal", Level::Fatal}, {"none", Level::None},
        };
        // The match is exact and case-sensitive, so "WARN" falls through to Info, as an unset
        // variable does.
        for (const auto &entry : names) {
            if (std::strcmp(value, entry.name) == 0) {
                return entry.level;
            }
        }
        return Level::Info;
    }
};

// A function-local static is built on first use, once even when threads race, so logging also
// works from other static initialisers.
LoggerState &State()
{
    static LoggerState state;
    return state;
}

// Returns the length of the message without the level and tag prefix, or -1 when there is no
// format or formatting fails.
int Emit(Level level, const HiLogLabel &label, const char *fmt, va_list args)
{
    if (fmt == nullptr) {
        return -1;
    }
    va_list copy;
    // The measuring pass consumes its argument list, so it works on a copy and leaves args for the
    // second pass.
    va_copy(copy, args);
    int length = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    if (length < 0) {
        return -1;
    }
    std::string text(static_cast<size_t>(length), '\0');
    // For "%d" with 42 the length is 2 and the size passed is 3: the terminator lands on the
    // string's own closing NUL.
    std::vsnprintf(&text[0], text.size() + 1, fmt, args);

    LoggerState &state = State();
    LineObserver observer = nullptr;
    void *observerContext = nullptr;
    const LogRecord record{level, label.type, label.domain, label.tag != nullptr ? label.tag : "", text,
                           std::this_thread::get_id()};
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        if (state.capturing) {
            state.captured.push_back(record);
        }
        if (level >= state.stderrLevel) {
            std::fprintf(stderr, "%s %05X/%s: %s\n", LevelName(level), label.domain, record.tag.c_str(),
                         text.c_str());
        }
        // Callback and context are copied under one lock, so they come from the same
        // SetLineObserver call.
        observer = state.observer;
        observerContext = state.observerContext;
    }
    // Outside the lock: the observer may log itself.
    if (observer != nullptr) {
        observer(record, observerContext);
    }
    return length;
}

} // namespace

void SetStderrLevel(Level level)
{
    std::lock_guard<std::mutex> lock(State().mutex);
    State().stderrLevel = level;
}

Level StderrLevel()
{
    std::lock_guard<std::mutex> lock(State().mutex);
    return State().stderrLevel;
}

void StartCapture()
{
    std::lock_guard<std::mutex> lock(State().mutex);
    State().capturing = true;
    State().captured.clear();
}

std::vector<LogRecord> StopCapture()
{
    std::lock_guard<std::mutex> lock(State().mutex);
    State().capturing = false;
    std::vector<LogRecord> records;
    // Swapping moves the records out without copying them and leaves the shared list empty.
    records.swap(State().captured);
    return records;
}

std::vector<LogRecord> Captured()
{
    std::lock_guard<std::mutex> lock(State().mutex);
    return State().captured;
}

void SetLineObserver(LineObserver observer, void *context)
{
    std::lock_guard<std::mutex> lock(State().mutex);
    State().observer = observer;
    State().observerContext = context;
}

void ClearCaptured()
{
    std::lock_guard<std::mutex> lock(State().mutex);
    State().captured.clear();
}

const char *LevelName(Level level)
{
    switch (level) {
        case Level::Debug: return "D";
        case Level::Info: return "I";
        case Level::Warn: return "W";
        case Level::Error: return "E";
        case Level::Fatal: return "F";
        default: return "?";
    }
}

} // namespace host

// A variadic function cannot pass its "..." on, so each generated method wraps it in a va_list for
// Emit.
#define MV_HOST_HILOG_LEVEL_FN(name, level)                              \
    int HiLog::name(const HiLogLabel &label, const char *fmt, ...)       \
    {                                                                    \
        va_list args;                                                    \
        va_start(args, fmt);                                             \
        int result = host::Emit(host::Level::level, label, fmt, args);   \
        va_end(args);                                                    \
        return result;                                                   \
    }

MV_HOST_HILOG_LEVEL_FN(Debug, Debug)
MV_HOST_HILOG_LEVEL_FN(Info, Info)
MV_HOST_HILOG_LEVEL_FN(Warn, Warn)
MV_HOST_HILOG_LEVEL_FN(Error, Error)
MV_HOST_HILOG_LEVEL_FN(Fatal, Fatal)

} // namespace HiviewDFX
} // namespace OHOS
