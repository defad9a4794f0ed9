// Model files and the model name.
#ifndef MV_MODEL_CONSTANTS_H
#define MV_MODEL_CONSTANTS_H

#include <cstdint>
#include <string>

// Model files on the vendor partition, read only by the runtime.
extern const std::string MV_FOV_MODEL_PATH;
extern const std::string MV_QBHD_MODEL_PATH;

namespace MotionVector {

// The name the model is loaded under and queried and run by.
extern const char *const MV_MODEL_NAME;

} // namespace MotionVector

#endif
