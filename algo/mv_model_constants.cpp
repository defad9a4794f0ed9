/*
 * Defines the model paths and name; the header's extern declarations give these constants external
 * linkage.
 */
#include "algo/mv_model_constants.h"

const std::string MV_FOV_MODEL_PATH = "/vendor/etc/camera/cnnmodel/motionvector/MotionVector_fov.om";
const std::string MV_QBHD_MODEL_PATH = "/vendor/etc/camera/cnnmodel/motionvector/MotionVector_qbhd.om";

namespace MotionVector {
const char *const MV_MODEL_NAME = "MvModel";
} // namespace MotionVector
