/*
 * Checks a frame's dimensions, then copies its bytes into the caller's tensor memory without
 * scaling or conversion.
 */
#include "algo/pre_process.h"

#include "common/mv_geometry.h"
#include "common/mv_log.h"
#include "securec.h"

using OHOS::HiviewDFX::HiLog;

namespace MotionVector {

int PreProcess::PreProcessMain(const MVFovParamIn &paramIn, unsigned char *destination, int index)
{
    // The copy length is fixed, so a frame of another size is refused before its buffer is read.
    if (paramIn.frameWidth != MV_IN_IMAGE_W || paramIn.frameHeight != MV_IN_IMAGE_H) {
        HiLog::Error(MV_LOG_LABEL,
                     "Error Preprocess paramIn, paramIn.frameWidth=%d, paramIn.frameHeight=%d, "
                     "MV_IN_IMAGE_W=%d,MV_IN_IMAGE_H=%d",
                     paramIn.frameWidth, paramIn.frameHeight, MV_IN_IMAGE_W, MV_IN_IMAGE_H);
        HiLog::Error(MV_LOG_LABEL, "NormalizeImage isValidArgs error.");
        return -1;
    }
    // 768 * 576 * 3 = 1327104 bytes, rows taken as contiguous: frameStride is not consulted.
    constexpr size_t frameBytes = static_cast<size_t>(MV_IN_IMAGE_W) * MV_IN_IMAGE_H * 3;
    if (memcpy_s(destination, frameBytes, paramIn.imageBuffer[index].data, frameBytes) != EOK) {
        HiLog::Error(MV_LOG_LABEL, "%s(%d), memcopy  error", "PreProcessMain", 52);
    }
    return 0;
}

} // namespace MotionVector
