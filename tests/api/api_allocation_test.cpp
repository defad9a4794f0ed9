// An instance that cannot be allocated. The executable replaces the non-throwing
// operator new, which the library's allocation of the instance resolves to.
#include <atomic>
#include <new>

#include "api_fixture.h"

namespace {
std::atomic<bool> g_failNextNothrowNew {false};
} // namespace

void *operator new(std::size_t size, const std::nothrow_t &) noexcept
{
    if (g_failNextNothrowNew.exchange(false)) {
        return nullptr;
    }
    try {
        return ::operator new(size);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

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

} // namespace
} // namespace mv_test
