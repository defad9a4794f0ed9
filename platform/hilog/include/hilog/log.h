// Host stand-in of the device logger: the C++ interface the library logs through.
#ifndef HOST_HILOG_LOG_H
#define HOST_HILOG_LOG_H

namespace OHOS {
namespace HiviewDFX {

enum LogType {
    LOG_TYPE_MIN = 0,
    LOG_INIT = 1,
    LOG_CORE = 3,
    LOG_TYPE_MAX
};

struct HiLogLabel {
    LogType type;
    unsigned int domain;
    const char *tag;
};

class HiLog {
public:
    static int Debug(const HiLogLabel &label, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
    static int Info(const HiLogLabel &label, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
    static int Warn(const HiLogLabel &label, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
    static int Error(const HiLogLabel &label, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
    static int Fatal(const HiLogLabel &label, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
};

} // namespace HiviewDFX
} // namespace OHOS

#endif
