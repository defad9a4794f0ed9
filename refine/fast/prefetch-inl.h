// Asking for the lines of the next row ahead of its loads. The hardware's
// stream prefetch stops at page boundaries, and a row is three quarters of a
// page; after other work has emptied the caches a loop that reads a plane row
// by row waits on the start of nearly every row. Only targets whose tuning
// sets kPrefetchesNextRow ask: elsewhere these functions are empty, and the
// loops compile as they would without them.
//
// Compiled once per kernel target: include only from a kernels_*.cpp file.
namespace MotionVector {
namespace fast {
namespace MV_KERNEL_TARGET {

// The row after y, or the last row at the end of the plane (asking for a
// line in the cache costs little).
MV_HOT_INLINE int NextRowClamped(int y) { return y + 1 < kHeight ? y + 1 : kHeight - 1; }

// Asks for the line of `p` into every level of the cache, for reading.
MV_HOT_INLINE void PrefetchLine(const float *p)
{
    if constexpr (kPrefetchesNextRow) {
        __builtin_prefetch(p, 0, 3);
    }
}

} // namespace MV_KERNEL_TARGET
} // namespace fast
} // namespace MotionVector
