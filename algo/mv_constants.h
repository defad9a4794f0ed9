// Model files, the model name and the frame geometry of both models.
#ifndef MV_CONSTANTS_H
#define MV_CONSTANTS_H

#include <cstdint>
#include <string>

// Model files on the vendor partition, read only by the runtime.
extern const std::string MV_FOV_MODEL_PATH;
extern const std::string MV_QBHD_MODEL_PATH;

namespace MotionVector {

// The name the model is loaded under and queried and run by.
extern const char *const MV_MODEL_NAME;

// FOV frames: three 8-bit samples per pixel.
constexpr int MV_IN_IMAGE_W = 768;
constexpr int MV_IN_IMAGE_H = 576;
// QBHD frames: one 8-bit sample per pixel, stride equal to the width.
constexpr int MV_QBHD_IMAGE_W = 1472;
constexpr int MV_QBHD_IMAGE_H = 1120;

} // namespace MotionVector

#endif
