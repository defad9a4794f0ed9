#include "caller_allocations.h"

#include <dlfcn.h>
#include <execinfo.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace mv_test {
namespace callers {

const char *const LIBRARY = "/libmotionvector.so";
const char *const RUNTIME = "/libnpu.so";
const char *const LOGGER = "/libhilog.so";
const char *const PARAMETERS = "/libsyspara.so";

} // namespace callers
} // namespace mv_test

namespace {

std::atomic<const char *> g_armedFor {nullptr};
std::atomic<long> g_counted {0};
// The counted allocation with this number (counting from 1) fails; 0 fails none.
std::atomic<long> g_failAt {0};
// backtrace and dladdr may allocate themselves (the unwinder is loaded on
// first use): those allocations are not classified.
thread_local bool t_inClassifier = false;

bool EndsWith(const char *text, const char *suffix)
{
    const size_t length = std::strlen(text);
    const size_t suffixLength = std::strlen(suffix);
    return length >= suffixLength && std::strcmp(text + length - suffixLength, suffix) == 0;
}

bool AskedForBy(const char *fileSuffix)
{
    void *frames[24];
    const int depth = backtrace(frames, 24);
    Dl_info self {};
    dladdr(reinterpret_cast<void *>(&AskedForBy), &self);
    for (int i = 1; i < depth; i++) {
        Dl_info info {};
        if (dladdr(frames[i], &info) == 0 || info.dli_fname == nullptr) {
            return false;
        }
        if (info.dli_fbase == self.dli_fbase || std::strstr(info.dli_fname, "libstdc++") != nullptr) {
            continue;
        }
        return EndsWith(info.dli_fname, fileSuffix);
    }
    return false;
}

bool ShouldFail()
{
    const char *armedFor = g_armedFor.load();
    if (armedFor == nullptr || t_inClassifier) {
        return false;
    }
    t_inClassifier = true;
    const bool counted = AskedForBy(armedFor);
    t_inClassifier = false;
    return counted && g_counted.fetch_add(1) + 1 == g_failAt.load();
}

} // namespace

namespace mv_test {
namespace callers {

void Arm(const char *fileSuffix, long failAt)
{
    g_armedFor.store(nullptr);
    g_counted.store(0);
    g_failAt.store(failAt);
    g_armedFor.store(fileSuffix);
}

long Disarm()
{
    g_armedFor.store(nullptr);
    return g_counted.load();
}

} // namespace callers
} // namespace mv_test

// The replaced allocation functions pair malloc with free on purpose.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

// Every form is replaced, so that all of them allocate with malloc and free
// with free (a sanitizer's own forms would not pair with these).
void *operator new(std::size_t size)
{
    if (ShouldFail()) {
        throw std::bad_alloc();
    }
    void *memory = std::malloc(size == 0 ? 1 : size);
    if (memory == nullptr) {
        throw std::bad_alloc();
    }
    return memory;
}
void *operator new[](std::size_t size) { return ::operator new(size); }
void *operator new(std::size_t size, const std::nothrow_t &) noexcept
{
    try {
        return ::operator new(size);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}
void *operator new[](std::size_t size, const std::nothrow_t &) noexcept
{
    return ::operator new(size, std::nothrow);
}
void *operator new(std::size_t size, std::align_val_t alignment)
{
    if (ShouldFail()) {
        throw std::bad_alloc();
    }
    const std::size_t align = static_cast<std::size_t>(alignment);
    void *memory = std::aligned_alloc(align, (size + align - 1) / align * align);
    if (memory == nullptr) {
        throw std::bad_alloc();
    }
    return memory;
}
void *operator new[](std::size_t size, std::align_val_t alignment) { return ::operator new(size, alignment); }
void operator delete(void *memory) noexcept { std::free(memory); }
void operator delete(void *memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void *memory) noexcept { std::free(memory); }
void operator delete[](void *memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void *memory, const std::nothrow_t &) noexcept { std::free(memory); }
void operator delete[](void *memory, const std::nothrow_t &) noexcept { std::free(memory); }
void operator delete(void *memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void *memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete(void *memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void *memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }
