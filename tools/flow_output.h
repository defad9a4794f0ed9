// The tool's output files of one flow: PREFIX.flo and PREFIX.png.
#ifndef MV_TOOLS_FLOW_OUTPUT_H
#define MV_TOOLS_FLOW_OUTPUT_H

#include <string>

#include "flow_field.h"

namespace mvtool {

// PREFIX_0000, PREFIX_0001, ... for the pairs of a sequence.
std::string NumberedPrefix(const std::string &prefix, int index);

// Creates the folder of `prefix` when needed, then writes the .flo file and
// the colour picture (normalised by `maxFlow`, or by the flow's own maximum
// when it is 0), with the colour key in its corner when `drawKey` is set.
// Both or neither: each is written under a temporary name and
// renamed when both are complete; on a failure neither file is left.
bool WriteFlowOutputs(const std::string &prefix, const Flow &flow, float maxFlow, bool drawKey, std::string *error);

} // namespace mvtool

#endif
