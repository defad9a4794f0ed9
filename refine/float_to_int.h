// Float to 32-bit integer conversion by truncation toward zero, defined for
// every input: NaN gives 0 and values beyond the int range saturate to its
// nearest limit. That is what the AArch64 conversion instruction does; the
// C++ cast leaves those inputs undefined and x86 gives INT_MIN for all of
// them, so the refinement converts data values through here on every build.
#ifndef MV_REFINE_FLOAT_TO_INT_H
#define MV_REFINE_FLOAT_TO_INT_H

#include <cstdint>
#include <limits>

namespace MotionVector {

inline int32_t TruncToInt32Saturated(float x)
{
    // 2^31 is exact in single precision; the float below -2^31 is -2^31 - 256,
    // so these two tests split the line exactly at the int range.
    constexpr float kTwoTo31 = 2147483648.0f;
    if (x != x) {
        return 0;
    }
    if (x >= kTwoTo31) {
        return std::numeric_limits<int32_t>::max();
    }
    if (x < -kTwoTo31) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(x);
}

} // namespace MotionVector

#endif
