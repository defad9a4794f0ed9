// Durations on the monotonic clock, in truncated microseconds.
#ifndef MV_TIMING_H
#define MV_TIMING_H

#include <cstdint>
#include <ctime>

namespace MotionVector {

inline timespec MvClockNow()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now;
}

// Microseconds from `start` to now; the division truncates toward zero.
inline long long MvElapsedUs(const timespec &start)
{
    const timespec end = MvClockNow();
    const int64_t nanoseconds = static_cast<int64_t>(end.tv_sec - start.tv_sec) * 1000000000LL +
                                static_cast<int64_t>(end.tv_nsec - start.tv_nsec);
    return static_cast<long long>(nanoseconds / 1000);
}

} // namespace MotionVector

#endif
