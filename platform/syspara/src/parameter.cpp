/*
 * Keeps string parameters in one in-process map, which the C functions read and change under its
 * mutex. Lookups copy the text out, so callers never hold a pointer into the table.
 */
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "syspara/parameter.h"
#include "syspara/parameter_host.h"

namespace {

// Failures are negative, so they cannot be mistaken for a text length, which may be 0.
constexpr int kInvalidArgument = -1;
constexpr int kNoRoom = -2;

struct Table {
    std::mutex mutex;
    std::map<std::string, std::string> values;
};

Table &TheTable()
{
    // Built on first use, so a call from another file's static initialiser finds it ready.
    static Table table;
    return table;
}

} // namespace

extern "C" int GetParameter(const char *key, const char *def, char *value, unsigned int len)
{
    if (key == nullptr || value == nullptr || len == 0) {
        return kInvalidArgument;
    }
    std::string text;
    {
        Table &table = TheTable();
        std::lock_guard<std::mutex> lock(table.mutex);
        auto found = table.values.find(key);
        if (found != table.values.end()) {
            // Copied under the lock, since another thread may overwrite or remove the entry once
            // it is released.
            text = found->second;
        } else if (def != nullptr) {
            text = def;
        } else {
            return kInvalidArgument;
        }
    }
    // The terminator needs a byte too: four characters fit when `len` is 5 but not 4. On failure
    // `value` is left untouched.
    if (text.size() >= len) {
        return kNoRoom;
    }
    std::memcpy(value, text.c_str(), text.size() + 1);
    return static_cast<int>(text.size());
}

extern "C" int SetParameter(const char *key, const char *value)
{
    if (key == nullptr || key[0] == '\0' || value == nullptr) {
        return kInvalidArgument;
    }
    Table &table = TheTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    table.values[key] = value;
    return 0;
}

extern "C" void RemoveParameter(const char *key)
{
    if (key == nullptr) {
        return;
    }
    Table &table = TheTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    table.values.erase(key);
}

extern "C" void ClearParameters(void)
{
    Table &table = TheTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    table.values.clear();
}
