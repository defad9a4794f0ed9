// Asking for the lines of a row ahead of its loads. The hardware's
// stream prefetch stops at page boundaries, and a row is three quarters of a
// page; after other work has emptied the caches a loop that reads a plane row
// by row waits on the start of nearly every row. Only targets whose tuning
// sets kPrefetchesRowsAhead ask: elsewhere PrefetchLine is empty, and the
// loops compile as they would without it.
//
// Compiled once per kernel target: include only from a kernels_*.cpp file.
namespace MotionVector {
namespace fast {
namespace MV_KERNEL_TARGET {

// Row y, or the last row where y lies past the plane's end (asking for a
// line that is in the cache costs little).
MV_HOT_INLINE int RowClamped(int y) { return y < kHeight ? y : kHeight - 1; }

// Asks for the line of `p` into every level of the cache, for reading.
MV_HOT_INLINE void PrefetchLine(const float *p)
{
    if constexpr (kPrefetchesRowsAhead) {
        __builtin_prefetch(p, 0, 3);
    }
}

} // namespace MV_KERNEL_TARGET
} // namespace fast
} // namespace MotionVector
