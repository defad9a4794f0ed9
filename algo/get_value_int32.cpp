#include "algo/get_value_int32.h"

#include <cerrno>
#include <cinttypes>
#include <cstdint>

#include "syspara/parameter.h"

namespace {

// Room for any parameter value the dump switch can sensibly hold.
constexpr unsigned int VALUE_BUFFER_LEN = 92;

} // namespace

int GetValueInt32(const char *key, int defaultValue)
{
    char buffer[VALUE_BUFFER_LEN] = {0};
    if (GetParameter(key, "", buffer, VALUE_BUFFER_LEN) < 1) {
        return defaultValue;
    }

    // strtoimax reports overflow only through errno; the caller's errno must
    // survive the read, so it is saved around the parse.
    char *end = nullptr;
    const int savedErrno = errno;
    errno = 0;
    const intmax_t value = strtoimax(buffer, &end, 0);
    const int parseErrno = errno;
    errno = savedErrno;

    if (end == buffer || parseErrno == ERANGE || value < INT32_MIN || value > INT32_MAX) {
        return defaultValue;
    }
    return static_cast<int>(value);
}
