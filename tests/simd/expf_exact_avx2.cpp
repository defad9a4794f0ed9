// The AVX2 target's exact expf over arrays, with the includes and the target
// region of the AVX2 kernel translation unit. Called only where the
// processor has AVX2.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "expf_exact_targets.h"
#include "mv_expf.h"
#include "simd/arm_estimate.h"
#include "simd/arm_estimate_table.h"
#include "simd/exp8_constants.h"

#pragma GCC push_options
#pragma GCC target("avx2")

#include "simd/vec8_avx2-inl.h"
#include "simd/exp8_avx2-inl.h"

namespace MotionVector {
namespace simd {
namespace test {

uint64_t Avx2ExpExact(const float *in, float *out, size_t n)
{
    uint64_t libraryLanes = 0;
    for (size_t i = 0; i < n; i += avx2::kLanes) {
        const avx2::Vec8 x = avx2::Load(in + i);
        avx2::Store(out + i, avx2::ExpOfLanesExact(x));
        unsigned lanes = 0;
        avx2::ExpOfLanesFast(x, &lanes);
        libraryLanes += static_cast<uint64_t>(__builtin_popcount(lanes));
    }
    return libraryLanes;
}

} // namespace test
} // namespace simd
} // namespace MotionVector

#pragma GCC pop_options
