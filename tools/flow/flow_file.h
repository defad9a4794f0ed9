// Flow files of either kind the tool reads: Middlebury .flo and KITTI's
// 16-bit PNG, told apart by the name's extension.
#ifndef MV_TOOLS_FLOW_FILE_H
#define MV_TOOLS_FLOW_FILE_H

#include <string>

#include "flow/flow_field.h"

namespace mvtool {

// Whether `path` names a KITTI flow: it ends in .png, in any case.
bool IsKittiFlowPath(const std::string &path);

// ReadKittiFlow for a KITTI flow, else ReadFlo.
bool ReadFlowFile(const std::string &path, Flow *flow, std::string *error);

} // namespace mvtool

#endif
