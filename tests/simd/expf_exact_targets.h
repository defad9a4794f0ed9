// The eight-lane exact expf of every kernel target over arrays, for the
// comparison with the C library in expf_exact_test.cpp. Each target has a
// translation unit of its own, compiled for its instruction set.
#ifndef MV_TESTS_SIMD_EXPF_EXACT_TARGETS_H
#define MV_TESTS_SIMD_EXPF_EXACT_TARGETS_H

#include <cstddef>
#include <cstdint>

namespace MotionVector {
namespace simd {
namespace test {

// out[i] = expf of in[i] through ExpOfRowExact, n a multiple of 8. Returns how many
// lanes the fast path (ExpOfLanesFast) left to the C library.
using ExpExactOverArray = uint64_t (*)(const float *in, float *out, size_t n);

uint64_t PairedExpExact(const float *in, float *out, size_t n);
#if MV_TEST_AVX2
uint64_t Avx2ExpExact(const float *in, float *out, size_t n);
// The same in rows of sixteen-lane groups, as the kernels take them.
uint64_t Avx2GroupExpExact(const float *in, float *out, size_t n);
#endif
#if MV_TEST_AVX512
// The AVX-512 target's groups of sixteen lanes.
uint64_t Avx512GroupExpExact(const float *in, float *out, size_t n);
#endif

} // namespace test
} // namespace simd
} // namespace MotionVector

#endif
