// The one log label of the whole library: every line goes out under the tag
// "MotionVecotr" of domain 0xD002BA1, log type core.
#ifndef MV_COMMON_MV_LOG_H
#define MV_COMMON_MV_LOG_H

#include "hilog/log.h"

namespace MotionVector {

constexpr OHOS::HiviewDFX::HiLogLabel MV_LOG_LABEL = {OHOS::HiviewDFX::LOG_CORE, 0xD002BA1, "MotionVecotr"};

} // namespace MotionVector

#endif
