// An instance that cannot be allocated. The executable replaces the non-throwing
// operator new, which the library's allocation of the instance resolves to.
#include <atomic>
#include <cstdlib>
#include <new>

#include "api_fixture.h"

namespace {
std::atomic<bool> g_failNextNothrowNew {false};
// Set: the first throwing allocation after the next non-throwing one fails,
// which is the instance's constructor allocating its model path.
std::atomic<bool> g_failConstructorAllocation {false};
std::atomic<bool> g_failNextThrowingNew {false};
} // namespace

// The replaced allocation functions pair malloc with free on purpose.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void *operator new(std::size_t size)
{
    if (g_failNextThrowingNew.exchange(false)) {
        throw std::bad_alloc();
    }
    void *memory = std::malloc(size == 0 ? 1 : size);
    if (memory == nullptr) {
        throw std::bad_alloc();
    }
    return memory;
}

void operator delete(void *memory) noexcept { std::free(memory); }
void operator delete(void *memory, std::size_t) noexcept { std::free(memory); }

void *operator new(std::size_t size, const std::nothrow_t &) noexcept
{
    if (g_failNextNothrowNew.exchange(false)) {
        return nullptr;
    }
    void *memory = nullptr;
    try {
        memory = ::operator new(size);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
    if (g_failConstructorAllocation.exchange(false)) {
        g_failNextThrowingNew.store(true);
    }
    return memory;
}

void operator delete(void *memory, const std::nothrow_t &) noexcept { std::free(memory); }

namespace mv_test {
namespace {

TEST_F(ApiTest, InstanceThatCannotBeAllocatedIsMinusTwoAndTheHandleIsNotWritten)
{
    WriteQbhdModel();
    FramePair frames = QbhdFrames(1);
    MvHandle const sentinel = reinterpret_cast<MvHandle>(0x5A5A);
    MvHandle handle = sentinel;
    g_failNextNothrowNew.store(true);
    EXPECT_EQ(StartMotionVector(&handle, &frames.param), -2);
    EXPECT_FALSE(g_failNextNothrowNew.load()) << "the instance was not allocated with the non-throwing new";
    EXPECT_EQ(handle, sentinel);
    EXPECT_TRUE(LinesAre(log.Lines(), {{Level::Error, "failed to new MotionVector"}}));
    EXPECT_TRUE(npu_host::Journal().empty());

    // The next start allocates normally.
    handle = nullptr;
    EXPECT_EQ(StartMotionVector(&handle, &frames.param), 0);
    StopMotionVector(&handle);
}

TEST_F(ApiTest, InstanceWhoseConstructorCannotAllocateIsMinusTwoWithoutAnException)
{
    WriteQbhdModel();
    FramePair frames = QbhdFrames(1);
    MvHandle const sentinel = reinterpret_cast<MvHandle>(0x5A5A);
    MvHandle handle = sentinel;
    g_failConstructorAllocation.store(true);
    int result = 0;
    EXPECT_NO_THROW(result = StartMotionVector(&handle, &frames.param));
    EXPECT_EQ(result, -2);
    EXPECT_FALSE(g_failNextThrowingNew.load()) << "the constructor allocated nothing";
    EXPECT_EQ(handle, sentinel);
    EXPECT_TRUE(LinesAre(log.Lines(), {{Level::Error, "failed to new MotionVector"}}));
    EXPECT_TRUE(npu_host::Journal().empty());
}

} // namespace
} // namespace mv_test
