// The two copies of a refined FOV frame's flow that guard its values: the
// network's planes into the refinement's workspace, and the refined planes out
// to the host.
//
// Each copy has a plain scalar twin with the same result, bit for bit; the
// twins are the definition and the reference of the tests. Buffers must not
// overlap; any alignment and any count will do.
#ifndef MV_REFINE_FLOW_COPY_H
#define MV_REFINE_FLOW_COPY_H

#include <cstddef>
#include <cstdint>

namespace MotionVector {

// Largest network flow magnitude, in pixels, that the refinement takes as a
// displacement. It is well above any frame's size (768 x 576 for FOV), so no
// real displacement reaches it; a value beyond it, or not finite, is a fault
// of the network's output, and the SOR would spread it over the whole frame.
constexpr int MV_NETWORK_FLOW_LIMIT_PX = 4096;

// The one NaN the host receives, a positive quiet NaN without payload: the two
// architectures make NaNs of different signs and payloads.
constexpr uint32_t MV_CANONICAL_NAN_BITS = 0x7FC00000u;

// dst[k] = src[k] for k below `count`, except that a value that is not finite
// or whose magnitude is above MV_NETWORK_FLOW_LIMIT_PX becomes +0. Returns how
// many values were replaced.
size_t CopyNetworkFlow(float *dst, const float *src, size_t count);
size_t CopyNetworkFlowScalar(float *dst, const float *src, size_t count);

// dst[k] = src[k] for k below `count`, except that every NaN becomes the float
// of MV_CANONICAL_NAN_BITS.
void CopyCanonicalNan(float *dst, const float *src, size_t count);
void CopyCanonicalNanScalar(float *dst, const float *src, size_t count);

} // namespace MotionVector

#endif
