/*
 * Formats each log line once, then passes it on in a fixed order: to the calling thread's error
 * record, the capture buffer, standard error and finally the observer. The HiLog level functions
 * all funnel into Emit, which does this work. Capture buffer, stderr level and observer are shared
 * by all threads and guarded by one mutex, while the error record is thread_local and needs no
 * lock. The C functions at the end open and drain that record, so begin and end must run on the
 * thread whose lines are wanted.
 */
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "hilog/log.h"
#include "hilog/log_capture.h"
#include "hilog/thread_errors.h"

namespace OHOS {
namespace HiviewDFX {
namespace host {
namespace {

// The cap counts the newline added to each line, so the longest text an empty record takes is
// 16383 bytes.
constexpr size_t kMaxThreadErrorBytes = 16384;

// The Error lines of one thread between HiLogHostBeginThreadErrors and
// HiLogHostEndThreadErrors.
struct ThreadErrors {
    bool recording = false;
    std::string text;
};
thread_local ThreadErrors t_threadErrors;

void RecordThreadError(Level level, const std::string &text)
{
    ThreadErrors &errors = t_threadErrors;
    // Relies on the numeric order of Level: Error (3) and Fatal (4) pass, Warn (2) does not.
    if (!errors.recording || level < Level::Error) {
        return;
    }
    // One newline ends each line, also one logged with newlines of its own.
    size_t length = text.size();
    while (length > 0 && text[length - 1] == '\n') {
        --length;
    }
    // Whole lines only: a line that would pass the cap ends the record.
    if (errors.text.size() + length + 1 > kMaxThreadErrorBytes) {
        // Stopping here also drops later, shorter lines, so the record is an unbroken run from its
        // start. The text already held stays until it is fetched.
        errors.recording = false;
        return;
    }
    errors.text.append(text, 0, length);
    errors.text += '\n';
}

Level ParseEnvironmentLevel()
{
    const char *value = std::getenv("HILOG_HOST_LEVEL");
    if (value == nullptr || value[0] == '\0') {
        return Level::Info;
    }
    static const struct { const char *name; Level level; } names[] = {
        {"debug", Level::Debug}, {"info", Level::Info}, {"warn", Level::Warn},
        {"error", Level::Error}, {"fatal", Level::Fatal}, {"none", Level::None},
    };
    // The match is exact and case-sensitive: "Debug" is reported as unknown and gives Info.
    for (const auto &entry : names) {
        if (std::strcmp(value, entry.name) == 0) {
            return entry.level;
        }
    }
    // Said once, since the value is read once: a typo would otherwise pass for info.
    std::fprintf(stderr, "hilog: HILOG_HOST_LEVEL '%s' is none of debug, info, warn, error, fatal, none; using info\n",
                 value);
    return Level::Info;
}

struct LoggerState {
    std::mutex mutex;
    bool capturing = false;
    std::vector<LogRecord> captured;
    Level stderrLevel = EnvironmentLevel();
    LineObserver observer = nullptr;
    void *observerContext = nullptr;
};

LoggerState &State()
{
    // Built on the first call, so code that logs during static initialisation finds it ready.
    static LoggerState state;
    return state;
}

int Emit(Level level, const HiLogLabel &label, const char *fmt, va_list args)
{
    if (fmt == nullptr) {
        return -1;
    }
    // The measuring pass consumes its argument list, so it works on a copy and leaves args for the
    // second pass.
    va_list copy;
    va_copy(copy, args);
    int length = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    if (length < 0) {
        return -1;
    }
    std::string text(static_cast<size_t>(length), '\0');
    // The extra byte is the string's own terminator: "ret=%d" with -1 measures 6, and 7 bytes are
    // written.
    std::vsnprintf(&text[0], text.size() + 1, fmt, args);

    LoggerState &state = State();
    LineObserver observer = nullptr;
    void *observerContext = nullptr;
    const LogRecord record{level, label.type, label.domain, label.tag != nullptr ? label.tag : "", text,
                           std::this_thread::get_id()};
    RecordThreadError(level, text);
    {
        // One lock spans capture and printing, so both see concurrent lines in the same order.
        std::lock_guard<std::mutex> lock(state.mutex);
        if (state.capturing) {
            state.captured.push_back(record);
        }
        // None (5) lies above Fatal (4), so that setting prints nothing.
        if (level >= state.stderrLevel) {
            std::fprintf(stderr, "%s %05X/%s: %s\n", LevelName(level), label.domain, record.tag.c_str(),
                         text.c_str());
        }
        // Copied as a pair under the lock. A line already past this point still calls the old
        // observer after SetLineObserver returns, so its context must outlive such calls.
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

Level EnvironmentLevel()
{
    static const Level level = ParseEnvironmentLevel();
    return level;
}

void NoteThreadError(const std::string &text)
{
    RecordThreadError(Level::Error, text);
}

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
    // The swap hands the records over without copying and leaves the shared buffer empty.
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

extern "C" void HiLogHostBeginThreadErrors(void)
{
    OHOS::HiviewDFX::host::t_threadErrors.recording = true;
    OHOS::HiviewDFX::host::t_threadErrors.text.clear();
}

extern "C" size_t HiLogHostEndThreadErrors(char *buffer, size_t size)
{
    OHOS::HiviewDFX::host::ThreadErrors &errors = OHOS::HiviewDFX::host::t_threadErrors;
    errors.recording = false;
    std::string text;
    // Taking the text empties the record, so a call with a null buffer to learn the length loses
    // the lines.
    text.swap(errors.text);
    if (buffer != nullptr && size > 0) {
        // One byte is kept for the NUL: a 10-byte text with size 4 copies 3 bytes and returns 10,
        // so a result of size or more means it was cut.
        const size_t copied = text.size() < size - 1 ? text.size() : size - 1;
        std::memcpy(buffer, text.data(), copied);
        buffer[copied] = '\0';
    }
    return text.size();
}
