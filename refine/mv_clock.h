// Elapsed time of a refinement pass on the monotonic clock, in whole
// milliseconds truncated toward zero, for the "Time_Cost" lines.
#ifndef MV_REFINE_MV_CLOCK_H
#define MV_REFINE_MV_CLOCK_H

#include <ctime>

namespace MotionVector {

inline timespec MvNow()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now;
}

inline long long MvElapsedMs(const timespec &start)
{
    timespec end = MvNow();
    long long nanoseconds = static_cast<long long>(end.tv_sec - start.tv_sec) * 1000000000LL +
                            static_cast<long long>(end.tv_nsec - start.tv_nsec);
    return nanoseconds / 1000000LL;
}

} // namespace MotionVector

#endif
