#include "array_allocations.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

// Each array is preceded by a header that tells its release whether it was
// counted; its size keeps the arrays at the default new alignment.
struct alignas(__STDCPP_DEFAULT_NEW_ALIGNMENT__) Header {
    bool counted;
};

std::atomic<size_t> g_least{0};
std::atomic<size_t> g_most{SIZE_MAX};
std::atomic<long> g_live{0};
std::atomic<long> g_allocations{0};
// Counts down on every counted allocation; the one that takes it to 0 fails.
std::atomic<long> g_failCountdown{0};

void *AllocateArray(std::size_t size)
{
    const bool counted = size >= g_least.load() && size <= g_most.load();
    if (counted && g_failCountdown.load() > 0 && g_failCountdown.fetch_sub(1) == 1) {
        return nullptr;
    }
    void *block = std::malloc(sizeof(Header) + size);
    if (block == nullptr) {
        return nullptr;
    }
    static_cast<Header *>(block)->counted = counted;
    if (counted) {
        ++g_live;
        ++g_allocations;
    }
    return static_cast<Header *>(block) + 1;
}

void ReleaseArray(void *p)
{
    if (p == nullptr) {
        return;
    }
    Header *header = static_cast<Header *>(p) - 1;
    if (header->counted) {
        --g_live;
    }
    std::free(header);
}

} // namespace

namespace mv_test {
namespace arrays {

void CountSizes(size_t least, size_t most)
{
    g_least.store(least);
    g_most.store(most);
}

long Live() { return g_live.load(); }

long Allocations() { return g_allocations.load(); }

FailNth::FailNth(long n) { g_failCountdown.store(n); }

FailNth::~FailNth() { g_failCountdown.store(0); }

bool FailNth::Reached() const { return g_failCountdown.load() == 0; }

} // namespace arrays
} // namespace mv_test

void *operator new[](std::size_t size)
{
    void *p = AllocateArray(size);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return p;
}
void *operator new[](std::size_t size, const std::nothrow_t &) noexcept { return AllocateArray(size); }
void operator delete[](void *p) noexcept { ReleaseArray(p); }
void operator delete[](void *p, std::size_t) noexcept { ReleaseArray(p); }
void operator delete[](void *p, const std::nothrow_t &) noexcept { ReleaseArray(p); }
