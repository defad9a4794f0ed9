// Bulk writes of buffers far larger than the caches that nothing reads back
// soon (a network's input tensors, a flow handed to the host). Their stores are
// non-temporal: they go to memory without the processor first reading every
// destination line and without displacing what the caches hold. SSE2 streaming
// stores on x86-64, STNP on AArch64.
//
// Each function has a plain scalar twin with the same result, byte for byte;
// the twins are the definition and the reference of the tests. Buffers may have
// any alignment and must not overlap. All stores are complete and ordered
// before other memory accesses of the calling thread when a function returns.
#ifndef MV_REFINE_SIMD_STREAM_COPY_H
#define MV_REFINE_SIMD_STREAM_COPY_H

#include <cstddef>
#include <cstdint>

namespace MotionVector {
namespace simd {

// dst[k] = src[k] for the first `bytes` bytes.
void StreamCopy(void *dst, const void *src, size_t bytes);
void StreamCopyScalar(void *dst, const void *src, size_t bytes);

// dst[k] = the unsigned value of src[k] as a float, for k below `count`.
void StreamBytesToFloats(float *dst, const uint8_t *src, size_t count);
void BytesToFloatsScalar(float *dst, const uint8_t *src, size_t count);

} // namespace simd
} // namespace MotionVector

#endif
