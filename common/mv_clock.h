// Durations on the monotonic clock for the timing lines: the entry points and
// the pipeline log truncated microseconds, the refinement passes truncated
// whole milliseconds, both from the same signed nanosecond count.
#ifndef MV_COMMON_MV_CLOCK_H
#define MV_COMMON_MV_CLOCK_H

#include <cstdint>
#include <ctime>

namespace MotionVector {

inline timespec MvNow()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now;
}

// (seconds difference) x 1,000,000,000 + (nanoseconds difference).
inline int64_t MvElapsedNs(const timespec &start)
{
    const timespec end = MvNow();
    return static_cast<int64_t>(end.tv_sec - start.tv_sec) * 1000000000LL +
           static_cast<int64_t>(end.tv_nsec - start.tv_nsec);
}

// Integer division truncates toward zero, as the timing lines require.
inline long long MvElapsedUs(const timespec &start) { return static_cast<long long>(MvElapsedNs(start) / 1000); }

inline long long MvElapsedMs(const timespec &start) { return static_cast<long long>(MvElapsedNs(start) / 1000000); }

} // namespace MotionVector

#endif
