// The frame geometry of both models, defined once for every layer. The FOV
// frame is also the refinement's workspace: the SOR sweeps and the fused
// kernels are built for 768 x 576 planes, stride equal to the width.
#ifndef MV_COMMON_MV_GEOMETRY_H
#define MV_COMMON_MV_GEOMETRY_H

namespace MotionVector {

// FOV frames: three 8-bit samples per pixel.
constexpr int MV_IN_IMAGE_W = 768;
constexpr int MV_IN_IMAGE_H = 576;
// QBHD frames: one 8-bit sample per pixel, stride equal to the width.
constexpr int MV_QBHD_IMAGE_W = 1472;
constexpr int MV_QBHD_IMAGE_H = 1120;

} // namespace MotionVector

#endif
