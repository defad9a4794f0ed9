// The paired target's exact expf over arrays: SSE2 on x86_64, NEON on
// AArch64, with the includes of the paired kernel translation unit.
#include <cstddef>
#include <cstdint>

#include "expf_exact_targets.h"
#include "mv_expf.h"
#include "simd/exp8_constants.h"
#include "simd/simd_config.h"
#include "simd/vec8_paired-inl.h"
#include "simd/exp8_paired-inl.h"

namespace MotionVector {
namespace simd {
namespace test {

uint64_t PairedExpExact(const float *in, float *out, size_t n)
{
    uint64_t libraryLanes = 0;
    for (size_t i = 0; i < n; i += paired::kLanes) {
        const paired::Vec8 x = paired::Load(in + i);
        paired::Store(out + i, paired::ExpOfLanesExact(x));
        unsigned lanes = 0;
        paired::ExpOfLanesFast(x, &lanes);
        libraryLanes += static_cast<uint64_t>(__builtin_popcount(lanes));
    }
    return libraryLanes;
}

} // namespace test
} // namespace simd
} // namespace MotionVector
