// The exponential of the refinement (Gaussian taps and edge weights). Every
// call goes through here, so that both architectures can be switched to one
// implementation in a single place.
#ifndef MV_REFINE_SIMD_MV_EXPF_H
#define MV_REFINE_SIMD_MV_EXPF_H

#include <cmath>

namespace MotionVector {

inline float MvExpf(float x) { return std::exp(x); }

} // namespace MotionVector

#endif
